// Each kind's header, as its format lays it out; nothing past the header is read.
#include <algorithm>
#include <cstring>

#include "mydecks/ImageCodec.h"

namespace memoria::mydecks {
namespace {

// The caller must have checked that four bytes exist at `at`. Going through uint8_t keeps a byte
// such as 0xFF from being sign-extended over the others.
std::uint32_t Big32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint32_t Big16(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint32_t(std::uint8_t(b[at + 1]));
}
std::uint32_t Little(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + static_cast<std::size_t>(i)]);
  return v;
}
// Keeps huge sizes positive as an int: a declared 0xFFFFFFFF becomes 1073741824, which the import
// refuses as too large, where a plain cast would give -1 and look damaged.
int Clamp(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 1u << 30)); }

std::optional<PictureHeader> Png(std::string_view b) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return std::nullopt;
  PictureHeader h{PictureFormat::Png, 0, 0};
  // The signature alone settles the kind. If the IHDR chunk is missing or cut short, the size
  // stays 0 and the import calls the picture damaged, not unknown; the JPEG and WebP readers do
  // the same.
  if (b.size() >= 24 && b.substr(12, 4) == "IHDR") {
    h.width = Clamp(Big32(b, 16));
    h.height = Clamp(Big32(b, 20));
  }
  return h;
}

std::optional<PictureHeader> Jpeg(std::string_view b) {
  if (b.size() < 3 || std::uint8_t(b[0]) != 0xFF || std::uint8_t(b[1]) != 0xD8 || std::uint8_t(b[2]) != 0xFF) return std::nullopt;
  PictureHeader h{PictureFormat::Jpeg, 0, 0};
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (std::uint8_t(b[at]) != 0xFF) break;
    const std::uint8_t marker = std::uint8_t(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker's. A segment at 2 with length 16
    // therefore ends at 2 + 2 + 16 = 20, where the next marker is expected.
    const std::uint32_t length = Big16(b, at + 2);
    // C4, C8 and CC lie in the frame range but are not frame headers, so reading a size from them
    // would give nonsense.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 <= b.size()) {
        h.height = Clamp(Big16(b, at + 5));
        h.width = Clamp(Big16(b, at + 7));
      }
      break;
    }
    if (marker == 0xDA || length < 2) break;  // the scan came before any frame header
    at += 2 + length;
  }
  return h;
}

std::optional<PictureHeader> Webp(std::string_view b) {
  if (b.size() < 16 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WEBP") return std::nullopt;
  PictureHeader h{PictureFormat::Webp, 0, 0};
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8X" && b.size() >= 30) {
    // Stored as one less than the real size, so 799 means 800 pixels.
    h.width = Clamp(Little(b, 24, 3) + 1);
    h.height = Clamp(Little(b, 27, 3) + 1);
  } else if (chunk == "VP8L" && b.size() >= 25 && std::uint8_t(b[20]) == 0x2F) {
    // Two 14-bit fields share these four bytes, width in the low bits, each again one less than
    // the size.
    const std::uint32_t bits = Little(b, 21, 4);
    h.width = Clamp((bits & 0x3FFF) + 1);
    h.height = Clamp(((bits >> 14) & 0x3FFF) + 1);
  } else if (chunk == "VP8 " && b.size() >= 30 && b.substr(23, 3) == "\x9d\x01\x2a") {
    // The top two bits of each field are a scaling hint, not part of the size.
    h.width = Clamp(Little(b, 26, 2) & 0x3FFF);
    h.height = Clamp(Little(b, 28, 2) & 0x3FFF);
  }
  return h;
}

std::optional<PictureHeader> Svg(std::string_view b) {
  if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  const auto start = b.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || b[start] != '<') return std::nullopt;
  // A loose test on the first 4096 bytes; whether the text really draws is left to the decoder.
  if (b.substr(0, 4096).find("<svg") == std::string_view::npos) return std::nullopt;
  return PictureHeader{PictureFormat::Svg, 0, 0};
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::string_view bytes) {
  if (auto h = Png(bytes)) return h;
  if (auto h = Jpeg(bytes)) return h;
  if (auto h = Webp(bytes)) return h;
  return Svg(bytes);
}

}  // namespace memoria::mydecks
