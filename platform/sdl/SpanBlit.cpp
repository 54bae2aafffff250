#include "platform/sdl/SpanBlit.h"

#include <algorithm>
#include <cstring>

namespace memoria::sdl {

Spans FindSpans(const PixelsIn& pixels) {
  Spans spans;
  spans.rows.resize(static_cast<std::size_t>(std::max(0, pixels.h)));
  for (int y = 0; y < pixels.h; ++y) {
    const Uint32* row = pixels.pixels + y * pixels.stride;
    RowSpan& span = spans.rows[static_cast<std::size_t>(y)];
    int begin = 0, end = pixels.w;
    while (begin < end && (row[begin] >> 24) == 0) ++begin;
    while (end > begin && (row[end - 1] >> 24) == 0) --end;
    span.begin = begin;
    span.end = end;
    span.solidBegin = span.solidEnd = begin;
    for (int x = begin; x < end;) {
      if ((row[x] >> 24) != 0xFF) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < end && (row[x] >> 24) == 0xFF) ++x;
      if (x - start > span.solidEnd - span.solidBegin) span.solidBegin = start, span.solidEnd = x;
    }
  }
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
  const int y0 = std::max({y, clip.y0, 0}), y1 = std::min({y + from.h, clip.y1, to.h});
  const int cx0 = std::max(clip.x0, 0), cx1 = std::min(clip.x1, to.w);
  for (int ty = y0; ty < y1; ++ty) {
    const int sy = ty - y;
    const RowSpan& span = spans.rows[static_cast<std::size_t>(sy)];
    const int begin = std::max(span.begin + x, cx0), end = std::min(span.end + x, cx1);
    if (begin >= end) continue;
    const Uint32* src = from.pixels + sy * from.stride + (begin - x);
    Uint32* dst = to.pixels + ty * to.stride + begin;
    if (tint != kNoTint) {
      BlendTintedRun(src, dst, end - begin, tint);
      continue;
    }
    // The opaque run, in this row's pixels from `begin`.
    const int solid0 = std::clamp(span.solidBegin + x, begin, end) - begin;
    const int solid1 = std::clamp(span.solidEnd + x, begin + solid0, end) - begin;
    BlendRun(src, dst, solid0);
    std::memcpy(dst + solid0, src + solid0, static_cast<std::size_t>(solid1 - solid0) * sizeof(Uint32));
    BlendRun(src + solid1, dst + solid1, end - begin - solid1);
  }
}

}  // namespace memoria::sdl
