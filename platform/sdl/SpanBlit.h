#pragma once
// A picture copied over the screen by its rows: the transparent parts of a row are skipped, its
// opaque stretches are copied as they stand and only the soft pixels are blended. A card (turned
// or not) is mostly opaque and an outline mostly empty, so this costs a fraction of blending
// every pixel of its box.
#include <vector>

#include "platform/sdl/TurnPixels.h"

namespace memoria::sdl {

// Pixels [begin, end) of a row that are drawn: copied when `solid` (all opaque), else blended.
struct Run {
  int begin = 0, end = 0;
  bool solid = false;
};

struct Spans {
  std::vector<Run> runs;
  std::vector<int> rowStart;  // row y's runs are runs[rowStart[y] .. rowStart[y + 1])
  int rows() const { return rowStart.empty() ? 0 : static_cast<int>(rowStart.size()) - 1; }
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
