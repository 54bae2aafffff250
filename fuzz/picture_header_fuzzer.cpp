// Any bytes as the first bytes of a picture a player imports: never read past them, and a size
// that is a size (the import checks it before anything is decoded).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mydecks/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria::mydecks;
  const auto header = ReadPictureHeader(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!header) return 0;
  if (header->width < 0 || header->height < 0 || header->width > (1 << 30) || header->height > (1 << 30)) std::abort();
  if (header->format == PictureFormat::Svg && (header->width != 0 || header->height != 0)) std::abort();
  return 0;
}
