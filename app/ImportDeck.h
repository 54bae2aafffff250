#pragma once
// memoria --import-deck DIR: the player's own deck from a folder of pictures, without a window.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace memoria {

namespace mydecks {
class IImageCodec;
}

// The image library the game decodes imported pictures with; null when built without one.
std::shared_ptr<mydecks::IImageCodec> MakeImageCodec();

// Imports `dir` into `dataFolder` as a deck named `name` (the folder's name when empty) and
// says what became of each picture. 0: the deck was made; 1: it was refused.
int ImportDeckFolder(const std::filesystem::path& dataFolder, const std::filesystem::path& dir, std::string name,
                     std::ostream& out, std::ostream& err);

}  // namespace memoria
