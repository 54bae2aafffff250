#pragma once
// A picture copied over the screen by its rows: the transparent ends of a row are skipped, its
// opaque middle is copied as it stands and only the soft pixels around it are blended. A card
// (turned or not) is mostly opaque, so this costs a fraction of blending every pixel of its box.
#include <vector>

#include "platform/sdl/TurnPixels.h"

namespace memoria::sdl {

struct RowSpan {
  int begin = 0, end = 0;            // pixels that are not fully transparent
  int solidBegin = 0, solidEnd = 0;  // the longest run of opaque pixels inside them
};

struct Spans {
  std::vector<RowSpan> rows;
};

// `pixels`: ARGB8888, straight alpha.
Spans FindSpans(const PixelsIn& pixels);

struct ClipBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1) of the target
};

constexpr Uint32 kNoTint = 0xFFFFFFFFu;

// The picture's pixels with `tint` (ARGB) applied, as BlendSpans applies it.
void Tint(const PixelsIn& from, Uint32* to, Uint32 tint);

// Draws `from` (with its spans) with its top-left corner at (x, y) of `to` (32-bit xRGB or
// ARGB8888) as the renderer's blend mode does, drawing only inside `clip`. `tint` (ARGB) scales
// every pixel's colour and alpha first, as a texture's colour and alpha mods do. The target is
// left opaque, as a screen is.
void BlendSpans(const PixelsIn& from, const Spans& spans, const PixelsOut& to, int x, int y, const ClipBox& clip, Uint32 tint = kNoTint);

}  // namespace memoria::sdl
