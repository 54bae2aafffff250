#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/sdl/SpanBlit.h"

namespace memoria::sdl {
namespace {

// 12 x 5: transparent ends, soft pixels, an opaque run broken by a soft hole, one cut by a
// transparent gap (as an outline's middle), and an empty row.
std::vector<Uint32> Picture() {
  std::vector<Uint32> p(12 * 5, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 10; ++x) {
      const Uint32 a = x == 2 || x == 9 ? 0x60 : (y == 1 && x == 5) ? 0x90 : (y == 2 && (x == 5 || x == 6)) ? 0 : 0xFF;
      p[static_cast<std::size_t>(y * 12 + x)] = (a << 24) | (static_cast<Uint32>(x * 20) << 16) | (static_cast<Uint32>(y * 50) << 8) | 0x33;
    }
  return p;
}

TEST(SpanBlit, RowsSkipTransparentPixelsAndCopyOnlyLongOpaqueStretches) {
  const std::vector<Uint32> p = Picture();
  const Spans s = FindSpans({p.data(), 12, 5, 12});
  ASSERT_EQ(s.rows(), 5);
  const auto runs = [&](int y) {
    std::vector<std::tuple<int, int, bool>> out;
    for (int r = s.rowStart[static_cast<std::size_t>(y)]; r < s.rowStart[static_cast<std::size_t>(y) + 1]; ++r)
      out.emplace_back(s.runs[static_cast<std::size_t>(r)].begin, s.runs[static_cast<std::size_t>(r)].end, s.runs[static_cast<std::size_t>(r)].solid);
    return out;
  };
  using R = std::vector<std::tuple<int, int, bool>>;
  EXPECT_EQ(runs(0), (R{{2, 3, false}, {3, 9, true}, {9, 10, false}}));
  // The soft hole at x = 5 leaves opaque stretches too short to copy: one blended run.
  EXPECT_EQ(runs(1), (R{{2, 10, false}}));
  EXPECT_EQ(runs(2), (R{{2, 5, false}, {7, 10, false}})) << "the transparent gap is skipped";
  EXPECT_EQ(runs(4), R{}) << "an empty row";
}

// The same picture blended by SDL's own blitter onto the same screen: the two agree to two steps
// of rounding, wherever the picture lands and whatever the clip cuts.
TEST(SpanBlit, BlendsAsSdlDoesInsideTheClip) {
  std::vector<Uint32> p = Picture();
  const Spans spans = FindSpans({p.data(), 12, 5, 12});
  struct Case {
    int x, y;
    ClipBox clip;
  };
  for (const Case& c : {Case{3, 2, {0, 0, 20, 10}}, Case{-4, -2, {0, 0, 20, 10}}, Case{14, 7, {0, 0, 20, 10}},
                        Case{3, 2, {6, 3, 11, 5}}}) {
    SDL_Surface* ours = SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* theirs = SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(p.data(), 12, 5, 32, 48, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(ours && theirs && picture);
    for (SDL_Surface* s : {ours, theirs})
      for (int i = 0; i < 200; ++i) static_cast<Uint32*>(s->pixels)[i] = 0xFF000000u | static_cast<Uint32>(i * 0x010305);
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_BLEND);
    SDL_Rect clip{c.clip.x0, c.clip.y0, c.clip.x1 - c.clip.x0, c.clip.y1 - c.clip.y0};
    SDL_SetClipRect(theirs, &clip);
    SDL_Rect at{c.x, c.y, 12, 5};
    ASSERT_EQ(SDL_BlitSurface(picture, nullptr, theirs, &at), 0);
    BlendSpans({p.data(), 12, 5, 12}, spans, {static_cast<Uint32*>(ours->pixels), 20, 10, ours->pitch / 4}, c.x, c.y, c.clip);
    int worst = 0;
    for (int i = 0; i < 200; ++i) {
      const Uint32 a = static_cast<Uint32*>(ours->pixels)[i], b = static_cast<Uint32*>(theirs->pixels)[i];
      for (int shift = 0; shift <= 16; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    EXPECT_LE(worst, 2) << "at " << c.x << "," << c.y;
    // Something was drawn where the picture lands inside the clip, and nothing outside it.
    if (c.x == 3 && c.clip.x0 == 6) {
      EXPECT_EQ(static_cast<Uint32*>(ours->pixels)[3 * 20 + 9] & 0xFFFFFF, p[12 + 6] & 0xFFFFFF)
          << "the opaque pixel (6, 1) of the picture lands at (9, 3) as it is";
      EXPECT_EQ(static_cast<Uint32*>(ours->pixels)[3 * 20 + 5], 0xFF000000u | static_cast<Uint32>(65 * 0x010305)) << "left of the clip";
    }
    SDL_FreeSurface(picture);
    SDL_FreeSurface(theirs);
    SDL_FreeSurface(ours);
  }
}

}  // namespace
}  // namespace memoria::sdl
