#pragma once
// A log that writes nowhere, for the decoders of files: what they say about a bad file is not
// what is fuzzed.
#include "engine/Log.h"

namespace memoria::fuzz {

inline Logger& QuietLog() {
  static Logger& log = []() -> Logger& {
    static Logger quiet;
    quiet.SetSink(nullptr);
    return quiet;
  }();
  return log;
}

}  // namespace memoria::fuzz
