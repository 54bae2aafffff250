#pragma once
// The deck import's image library: SDL2_image decodes and encodes, SDL scales.
#include "mydecks/ImageCodec.h"

namespace memoria::mydecks {

class SdlImageCodec : public IImageCodec {
 public:
  std::optional<Pixels> Decode(std::string_view bytes, PictureFormat format, int svgSide) override;
  std::optional<Pixels> CropToSquare(const Pixels& picture, int side) override;
  std::string EncodePng(const Pixels& picture) override;
};

}  // namespace memoria::mydecks
