/*
 * Reads picture sizes and sound lengths from file headers without decoding the content. The PNG
 * reader checks a fixed 24-byte prefix, while the WAV reader walks the chunk list until it meets
 * the audio data. Both build integers byte by byte, so the result does not depend on the host's
 * byte order, and both return nullopt on a short read or a failed check.
 */
#include "engine/MediaInfo.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace memoria {
namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
std::uint32_t LittleEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t LittleEndian16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::optional<PictureSize> ReadPngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(header.data(), kSignature, 8) != 0 || std::memcmp(header.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  // Width and height follow the 8-byte signature, a 4-byte chunk length and the 4-byte IHDR tag,
  // hence bytes 16 and 20.
  const auto w = BigEndian32(header.data() + 16), h = BigEndian32(header.data() + 20);
  // The upper limit also keeps both values within int for the casts below.
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return std::nullopt;
  return PictureSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<float> ReadWavLength(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12)) return std::nullopt;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return std::nullopt;
  std::uint32_t byteRate = 0;
  // The cap bounds the walk through a file with a long run of other chunks.
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return std::nullopt;
    const std::uint32_t size = LittleEndian32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return std::nullopt;
      byteRate = LittleEndian32(fmt + 8);
      if (LittleEndian16(fmt + 2) == 0) return std::nullopt;  // no channels
      // Skips what is left of the chunk plus the pad byte after an odd size: 18 skips 2, 17 skips
      // 1 + 1.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(head, "data", 4) == 0) {
      // The format chunk has to come before the data; this also rules out a division by zero.
      if (byteRate == 0) return std::nullopt;
      // Uses the size declared in the chunk header: 176400 bytes at 88200 bytes per second give 2
      // seconds.
      return static_cast<float>(size) / static_cast<float>(byteRate);
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return std::nullopt;
}

}  // namespace memoria
