#pragma once
// The image library as the deck import sees it: a picture's kind and size read from its first
// bytes (before anything is decoded, so a picture too large is refused without allocating it),
// decoding to RGBA, scaling and cropping, and PNG encoding. The import never touches the
// library itself, so tests and other platforms can put another one behind it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memoria::mydecks {

enum class PictureFormat { Png, Jpeg, Webp, Svg };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  // Pixels the picture declares; 0 for SVG, which is drawn at the size asked for.
  int width = 0;
  int height = 0;
};

// The kind and declared size from the first bytes; nullopt when they are none of the four
// kinds (whatever the file's name says).
std::optional<PictureHeader> ReadPictureHeader(std::string_view bytes);

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom
};

class IImageCodec {
 public:
  virtual ~IImageCodec() = default;
  // The decoded picture; nullopt when it is damaged. SVG is drawn to fit `svgSide` square.
  virtual std::optional<Pixels> Decode(std::string_view bytes, PictureFormat format, int svgSide) = 0;
  // The centre of the picture, cropped to a square and scaled to `side` pixels.
  virtual std::optional<Pixels> CropToSquare(const Pixels& picture, int side) = 0;
  // PNG bytes of the pixels; empty when encoding failed.
  virtual std::string EncodePng(const Pixels& picture) = 0;
};

}  // namespace memoria::mydecks
