#pragma once
// Decodes a binary-formatter stream into a Document. The input is treated as hostile: every
// count is checked against what is left before anything is allocated, nesting is bounded,
// and every reference must name an object of the stream.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data/nrbf/Model.h"

namespace memoria::nrbf {

struct DecodeLimits {
  int maxDepth = 64;                      // inline records inside inline records
  std::size_t maxSlots = std::size_t{1} << 20;  // objects, member values and array elements, whole stream
  std::size_t maxMembers = 4096;          // members of one class
  int maxRank = 8;                        // dimensions of one array
};

struct DecodeResult {
  std::optional<Document> document;
  std::string error;        // empty on success
  std::size_t errorOffset = 0;

  explicit operator bool() const { return document.has_value(); }
};

DecodeResult Decode(std::string_view bytes, const DecodeLimits& limits = {});

}  // namespace memoria::nrbf
