#pragma once
// What a player is told about an import: the text table's key for the game's screens, and
// English for the command line.
#include <string>

#include "mydecks/OwnDecks.h"

namespace memoria::mydecks {

std::string VerdictKey(Verdict verdict);
std::string ErrorKey(ImportError error);
const char* VerdictText(Verdict verdict);
std::string ErrorText(ImportError error, const std::string& existing = {});

}  // namespace memoria::mydecks
