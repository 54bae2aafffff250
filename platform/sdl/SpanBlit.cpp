/*
 * Turns a picture into runs of drawn pixels, then uses those runs to copy it over a target without
 * visiting its transparent parts. FindSpans reads the alpha once, and BlendSpans may then reuse
 * its result for as long as the pixels stay the same. Both tint paths go through Modulate, so a
 * picture tinted beforehand by Tint gets the same colours as one tinted while drawn. Spans found
 * before tinting still cover it, since a zero alpha stays zero.
 */
#include "platform/sdl/SpanBlit.h"

#include <algorithm>
#include <cstring>

namespace memoria::sdl {

Spans FindSpans(const PixelsIn& pixels) {
  // Opaque stretches shorter than this are blended with their neighbours: a copy call costs more.
  constexpr int kShortest = 4;
  Spans spans;
  spans.rowStart.reserve(static_cast<std::size_t>(std::max(0, pixels.h)) + 1);
  for (int y = 0; y < pixels.h; ++y) {
    spans.rowStart.push_back(static_cast<int>(spans.runs.size()));
    const Uint32* row = pixels.pixels + y * pixels.stride;
    // Adds a run to the current row, joining it to the last one when both are blended and touch.
    // The rowStart check stops a run from joining one of the row above. Alphas 0, 0, 255, 255,
    // 255, 128, 128 give the single blended run [2, 7), because three opaque pixels are too few to
    // be solid.
    const auto add = [&](int begin, int end, bool solid) {
      if (!spans.runs.empty() && static_cast<int>(spans.runs.size()) > spans.rowStart.back() && !solid &&
          !spans.runs.back().solid && spans.runs.back().end == begin) {
        spans.runs.back().end = end;  // one blended run
        return;
      }
      spans.runs.push_back({begin, end, solid});
    };
    for (int x = 0; x < pixels.w;) {
      const Uint32 a = row[x] >> 24;
      int end = x + 1;
      if (a == 0) {
        while (end < pixels.w && (row[end] >> 24) == 0) ++end;
      } else if (a == 0xFF) {
        while (end < pixels.w && (row[end] >> 24) == 0xFF) ++end;
        add(x, end, end - x >= kShortest);
      } else {
        while (end < pixels.w && (row[end] >> 24) != 0 && (row[end] >> 24) != 0xFF) ++end;
        add(x, end, false);
      }
      x = end;
    }
  }
  // One entry past the last row, so that the last row's runs have an end like the others.
  spans.rowStart.push_back(static_cast<int>(spans.runs.size()));
  return spans;
}

namespace {

// d + (s - d) * a, two channels at a time, as SDL's blitter mixes a blended copy.
inline Uint32 Blend(Uint32 s, Uint32 d) {
  const Uint32 a = s >> 24;
  if (a == 0xFF) return s;
  if (a == 0) return d | 0xFF000000u;
  const Uint32 srb = s & 0x00FF00FFu, drb = d & 0x00FF00FFu;
  const Uint32 sg = s & 0x0000FF00u, dg = d & 0x0000FF00u;
  // Red and blue share one word, and a negative difference wraps around; the final mask drops the
  // borrowed bits. With source 0, target 255 and alpha 128, a blue channel comes out as 127.
  const Uint32 rb = (drb + (((srb - drb) * a) >> 8)) & 0x00FF00FFu;
  const Uint32 g = (dg + (((sg - dg) * a) >> 8)) & 0x0000FF00u;
  return 0xFF000000u | rb | g;
}

void BlendRun(const Uint32* s, Uint32* d, int count) {
  for (int i = 0; i < count; ++i) d[i] = Blend(s[i], d[i]);
}

// Each channel times the tint's, over 255, as SDL modulates a copy.
inline Uint32 Modulate(Uint32 s, Uint32 tint) {
  Uint32 out = 0;
  for (int shift = 0; shift <= 24; shift += 8) out |= ((((s >> shift) & 0xFF) * ((tint >> shift) & 0xFF)) / 255) << shift;
  return out;
}

void BlendTintedRun(const Uint32* s, Uint32* d, int count, Uint32 tint) {
  for (int i = 0; i < count; ++i) d[i] = Blend(Modulate(s[i], tint), d[i]);
}

}  // namespace

void Tint(const PixelsIn& from, Uint32* to, Uint32 tint) {
  for (int y = 0; y < from.h; ++y)
    for (int x = 0; x < from.w; ++x) to[y * from.w + x] = Modulate(from.pixels[y * from.stride + x], tint);
}

void BlendSpans(const PixelsIn& from, const Spans& spans, const PixelsOut& to, int x, int y, const ClipBox& clip, Uint32 tint) {
  if (spans.rows() != from.h) return;
  const int y0 = std::max({y, clip.y0, 0}), y1 = std::min({y + from.h, clip.y1, to.h});
  // The clip in the picture's own columns.
  const int cx0 = std::max(clip.x0, 0) - x, cx1 = std::min(clip.x1, to.w) - x;
  for (int ty = y0; ty < y1; ++ty) {
    const int sy = ty - y;
    const Uint32* src = from.pixels + sy * from.stride;
    Uint32* row = to.pixels + ty * to.stride;
    for (int r = spans.rowStart[static_cast<std::size_t>(sy)]; r < spans.rowStart[static_cast<std::size_t>(sy) + 1]; ++r) {
      const Run& run = spans.runs[static_cast<std::size_t>(r)];
      const int begin = std::max(run.begin, cx0), end = std::min(run.end, cx1);
      if (begin >= end) continue;
      Uint32* dst = row + (x + begin);
      // The tint may lower the alpha, so even solid runs must be blended here.
      if (tint != kNoTint) BlendTintedRun(src + begin, dst, end - begin, tint);
      else if (run.solid) std::memcpy(dst, src + begin, static_cast<std::size_t>(end - begin) * sizeof(Uint32));
      else BlendRun(src + begin, dst, end - begin);
    }
  }
}

}  // namespace memoria::sdl
