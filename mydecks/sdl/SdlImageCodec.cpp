/*
 * Turns picture files into plain RGBA pixels, cuts them to a square, and writes pixels back as
 * PNG. SDL surfaces are the working form in between: Rgba and ToPixels bring a loaded surface into
 * the tightly packed Pixels layout, and View goes the other way without copying. A failed step
 * shows as a null surface, which ends in nullopt or, for the PNG, an empty string. No state is
 * kept between calls.
 */
#include "mydecks/sdl/SdlImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace memoria::mydecks {
namespace {

struct FreeSurface {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, FreeSurface>;

Surface Rgba(Surface s) {
  if (!s) return nullptr;
  if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  return Surface(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

std::optional<Pixels> ToPixels(SDL_Surface* s) {
  if (!s || s->w <= 0 || s->h <= 0) return std::nullopt;
  Pixels p{s->w, s->h, {}};
  p.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
  // Rows are copied one by one because SDL may pad them: s->pitch can be larger than the width
  // times 4, while Pixels has no gaps.
  const std::size_t row = static_cast<std::size_t>(s->w) * 4;
  for (int y = 0; y < s->h; ++y)
    std::memcpy(p.rgba.data() + static_cast<std::size_t>(y) * row, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch, row);
  return p;
}

// A surface over the pixels, which must outlive it.
Surface View(const Pixels& p) {
  // SDL will read straight from the vector, so a size that does not match width * height * 4 is
  // refused here; a short buffer would be read past its end.
  if (p.width <= 0 || p.height <= 0 || p.rgba.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4)
    return nullptr;
  return Surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(p.rgba.data()), p.width, p.height, 32, p.width * 4,
                                                    SDL_PIXELFORMAT_RGBA32));
}

Surface Blank(int w, int h) { return Surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)); }

}  // namespace

std::optional<Pixels> SdlImageCodec::Decode(std::string_view bytes, PictureFormat format, int svgSide) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  Surface s;
  switch (format) {
    case PictureFormat::Svg: s.reset(IMG_LoadSizedSVG_RW(rw, svgSide, svgSide)); break;
    // The 0 leaves rw open, as the SVG loader does too, so the single SDL_RWclose below serves
    // every format.
    case PictureFormat::Png: s.reset(IMG_LoadTyped_RW(rw, 0, "PNG")); break;
    case PictureFormat::Jpeg: s.reset(IMG_LoadTyped_RW(rw, 0, "JPG")); break;
    case PictureFormat::Webp: s.reset(IMG_LoadTyped_RW(rw, 0, "WEBP")); break;
  }
  SDL_RWclose(rw);
  s = Rgba(std::move(s));
  return ToPixels(s.get());
}

std::optional<Pixels> SdlImageCodec::CropToSquare(const Pixels& picture, int side) {
  Surface source = View(picture);
  if (!source || side <= 0) return std::nullopt;
  // Copy alpha as it is; blending would mix transparent pixels into the blank target.
  SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
  const int square = std::min(picture.width, picture.height);
  // Centred cut: a 400x300 picture gives a square of 300 starting at x 50, y 0.
  SDL_Rect from{(picture.width - square) / 2, (picture.height - square) / 2, square, square};
  Surface current = Blank(square, square);
  if (!current || SDL_BlitSurface(source.get(), &from, current.get(), nullptr) != 0) return std::nullopt;
  // Halving first keeps a large photo from shimmering: one linear step samples too few pixels.
  int size = square;
  // With a square of 1000 and a side of 100 this goes to 500 and 250, then stops as 125 is below
  // 200; the last stretch takes 250 to 100.
  while (size / 2 >= side * 2) {
    size /= 2;
    Surface half = Blank(size, size);
    if (!half || SDL_SoftStretchLinear(current.get(), nullptr, half.get(), nullptr) != 0) return std::nullopt;
    current = std::move(half);
  }
  Surface out = Blank(side, side);
  if (!out || SDL_SoftStretchLinear(current.get(), nullptr, out.get(), nullptr) != 0) return std::nullopt;
  return ToPixels(out.get());
}

std::string SdlImageCodec::EncodePng(const Pixels& picture) {
  Surface s = View(picture);
  if (!s) return {};
  std::string out;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return {};
  // A growing memory stream: SDL's own memory streams have a fixed size.
  rw->hidden.unknown.data1 = &out;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = [](SDL_RWops* ops) -> Sint64 { return static_cast<Sint64>(static_cast<std::string*>(ops->hidden.unknown.data1)->size()); };
  rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* ops, const void* data, size_t size, size_t count) -> size_t {
    static_cast<std::string*>(ops->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
    return count;
  };
  rw->close = [](SDL_RWops* ops) -> int {
    // Only the stream is freed. The string belongs to EncodePng, which still returns it.
    SDL_FreeRW(ops);
    return 0;
  };
  // The 1 hands rw to the call, which closes it. After a failure, bytes already appended are
  // dropped.
  const bool ok = IMG_SavePNG_RW(s.get(), rw, 1) == 0;
  return ok ? out : std::string();
}

}  // namespace memoria::mydecks
