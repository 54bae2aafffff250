#pragma once
// Reads just enough of picture and sound files to know their size and length.
#include <filesystem>
#include <optional>

namespace memoria {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// Width and height from a PNG header; nullopt when the file is not a readable PNG.
std::optional<PictureSize> ReadPngSize(const std::filesystem::path& file);
// Seconds of a PCM WAV file; nullopt when it is not a readable WAV.
std::optional<float> ReadWavLength(const std::filesystem::path& file);

}  // namespace memoria
