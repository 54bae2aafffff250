#include "platform/sdl/TurnPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace memoria::sdl {
namespace {

// A card-like picture: opaque colours inside, a soft rim, transparent corners.
std::vector<Uint32> Card(int w, int h) {
  std::vector<Uint32> p(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
      const bool corner = (x < 3 || x >= w - 3) && (y < 3 || y >= h - 3);
      const Uint32 a = corner ? 0 : edge == 0 ? 0x50 : edge == 1 ? 0xB0 : 0xFF;
      p[static_cast<std::size_t>(y * w + x)] = (a << 24) | (static_cast<Uint32>(x * 255 / w) << 16) |
                                               (static_cast<Uint32>(y * 255 / h) << 8) | static_cast<Uint32>((x + y) % 2 ? 0x20 : 0xE0);
    }
  return p;
}

// The turn worked out plainly in floating point: each window pixel's centre taken back into the
// picture, its four texels mixed on premultiplied colour, transparent around the picture.
struct Premultiplied {
  double a, r, g, b;
};
Premultiplied Reference(const std::vector<Uint32>& p, int pw, int ph, int tw, int th, float w, float h, float degrees, int x, int y) {
  const double t = degrees * 3.14159265358979323846 / 180;
  const double dx = x + 0.5 - tw / 2.0, dy = y + 0.5 - th / 2.0;
  const double u = (dx * std::cos(t) + dy * std::sin(t)) * pw / w + pw / 2.0 - 0.5;
  const double v = (-dx * std::sin(t) + dy * std::cos(t)) * ph / h + ph / 2.0 - 0.5;
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const double fx = u - x0, fy = v - y0;
  Premultiplied out{0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int tx = x0 + (k & 1), ty = y0 + (k >> 1);
    if (tx < 0 || ty < 0 || tx >= pw || ty >= ph) continue;
    const Uint32 c = p[static_cast<std::size_t>(ty * pw + tx)];
    const double wt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
    const double a = (c >> 24) * wt;
    out.a += a;
    out.r += a * ((c >> 16) & 0xFF) / 255;
    out.g += a * ((c >> 8) & 0xFF) / 255;
    out.b += a * (c & 0xFF) / 255;
  }
  return out;
}

// Every pixel of the turned box, at sizes and angles a turning board goes through (scaled up and
// down, past each quarter), agrees with the plain computation to a few steps of premultiplied
// colour: no stretch of a row lost or left uncleared, no colour darkened at the rim.
TEST(TurnPixels, EveryPixelOfTheTurnedBoxMatchesThePlainComputation) {
  const struct Case {
    int pw, ph;
    float w, h, degrees;
  } cases[] = {{24, 32, 24, 32, 30}, {24, 32, 40, 52, 7.5f}, {40, 52, 23, 31, 89.95f}, {24, 32, 30, 40, 135},
               {32, 24, 32, 24, -60}, {24, 32, 24, 32, 180}, {16, 16, 19, 19, 0.05f}, {24, 32, 12, 16, 271}};
  for (const Case& c : cases) {
    const std::vector<Uint32> picture = Card(c.pw, c.ph);
    const int side = static_cast<int>(std::ceil(std::hypot(c.w, c.h))) + 4;
    const int tw = side + (side % 2 != static_cast<int>(c.w) % 2), th = side + (side % 2 != static_cast<int>(c.h) % 2);
    std::vector<Uint32> out(static_cast<std::size_t>(tw * th), 0xDEADBEEFu);  // garbage: every pixel must be written
    TurnPixels({picture.data(), c.pw, c.ph, c.pw}, {out.data(), tw, th, tw}, c.w, c.h, c.degrees);
    int wrong = 0, drawn = 0;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const Uint32 got = out[static_cast<std::size_t>(y * tw + x)];
        const Premultiplied want = Reference(picture, c.pw, c.ph, tw, th, c.w, c.h, c.degrees, x, y);
        const double a = got >> 24;
        const Premultiplied have{a, a * ((got >> 16) & 0xFF) / 255, a * ((got >> 8) & 0xFF) / 255, a * (got & 0xFF) / 255};
        drawn += a > 0;
        const double off = std::max({std::abs(have.a - want.a), std::abs(have.r - want.r), std::abs(have.g - want.g), std::abs(have.b - want.b)});
        if (off > 4) {
          if (++wrong <= 3)
            ADD_FAILURE() << c.degrees << "° " << c.w << "x" << c.h << " at " << x << "," << y << ": alpha " << have.a << " against " << want.a;
        }
      }
    EXPECT_EQ(wrong, 0) << c.degrees << "° " << c.w << "x" << c.h;
    EXPECT_GT(drawn, static_cast<int>(c.w * c.h * 0.8f)) << "the picture shows";
  }
}

}  // namespace
}  // namespace memoria::sdl
