// Any bytes: the decoder must refuse them cleanly or give a document that encodes, and whose
// encoding decodes and encodes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "data/nrbf/Decoder.h"
#include "data/nrbf/Encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria::nrbf;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodeResult decoded = Decode(bytes);
  if (!decoded) {
    if (decoded.error.empty()) std::abort();
    return 0;
  }
  std::string first;
  try {
    first = Encode(*decoded.document);
  } catch (const std::invalid_argument&) {
    return 0;  // a document our encoder refuses (value types that contain each other)
  }
  const DecodeResult again = Decode(first);
  if (!again) std::abort();
  if (Encode(*again.document) != first) std::abort();
  return 0;
}
