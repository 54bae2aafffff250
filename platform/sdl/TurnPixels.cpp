#include "platform/sdl/TurnPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace memoria::sdl {
namespace {

// Bilinear mix of four opaque texels in 8-bit fixed point, red and blue side by side in one word
// (each in 16 bits: 255 * 256 fits) and green in another.
inline Uint32 MixOpaque(Uint32 p00, Uint32 p10, Uint32 p01, Uint32 p11, Uint32 fx, Uint32 fy) {
  const Uint32 gx = 256 - fx, gy = 256 - fy;
  constexpr Uint32 kRB = 0x00FF00FFu, kG = 0x0000FF00u;
  const Uint32 topRB = (((p00 & kRB) * gx + (p10 & kRB) * fx) >> 8) & kRB;
  const Uint32 bottomRB = (((p01 & kRB) * gx + (p11 & kRB) * fx) >> 8) & kRB;
  const Uint32 topG = (((p00 & kG) * gx + (p10 & kG) * fx) >> 8) & kG;
  const Uint32 bottomG = (((p01 & kG) * gx + (p11 & kG) * fx) >> 8) & kG;
  const Uint32 rb = ((topRB * gy + bottomRB * fy) >> 8) & kRB;
  const Uint32 g = ((topG * gy + bottomG * fy) >> 8) & kG;
  return 0xFF000000u | rb | g;
}

// The same with transparency: mixed on premultiplied colour, so that a soft edge keeps its colour
// instead of darkening towards the transparent black around it. Weights are 16-bit fixed point
// (they sum to 65536), so every sum fits 32 bits: 255 * 255 * 65536 < 2^32.
inline Uint32 MixSoft(Uint32 p00, Uint32 p10, Uint32 p01, Uint32 p11, Uint32 fx, Uint32 fy) {
  const Uint32 gx = 256 - fx, gy = 256 - fy;
  const Uint32 p[4] = {p00, p10, p01, p11};
  const Uint32 wt[4] = {gx * gy, fx * gy, gx * fy, fx * fy};
  Uint32 a = 0, red = 0, green = 0, blue = 0;
  for (int k = 0; k < 4; ++k) {
    const Uint32 pa = (p[k] >> 24) * wt[k];
    a += pa;
    red += ((p[k] >> 16) & 0xFF) * pa;
    green += ((p[k] >> 8) & 0xFF) * pa;
    blue += (p[k] & 0xFF) * pa;
  }
  if (a < 32768) return 0;  // under half a step of alpha
  // One division for the three channels: exact to well under a step at these magnitudes.
  const float inverse = 1.0f / static_cast<float>(a);
  const auto channel = [inverse](Uint32 c) { return std::min<Uint32>(255, static_cast<Uint32>(static_cast<float>(c) * inverse + 0.5f)); };
  return (((a + 32768) >> 16) << 24) | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

// The columns [first, last) of a row in which a position u0 + x * du lies inside (0, limit);
// widened by a column each way, the caller still tests each pixel.
void Inside(std::int32_t u0, std::int32_t du, std::int32_t limit, int width, int& first, int& last) {
  if (du == 0) {
    if (u0 <= 0 || u0 >= limit) first = last = 0;
    return;
  }
  double a = -static_cast<double>(u0) / du, b = static_cast<double>(limit - u0) / du;
  if (a > b) std::swap(a, b);
  first = std::max(first, static_cast<int>(std::clamp(std::floor(a), -1.0, static_cast<double>(width))));
  last = std::min(last, static_cast<int>(std::clamp(std::ceil(b) + 1, 0.0, static_cast<double>(width))));
}

}  // namespace

void TurnPixels(const PixelsIn& from, const PixelsOut& to, float w, float h, float degrees) {
  const float r = degrees * 3.14159265358979323846f / 180.0f;
  const float cs = std::cos(r), sn = std::sin(r);
  // Window pixels to picture pixels: undo the turn about the middle, then the scale. Positions
  // are in 16.16 fixed point, shifted by one pixel so that they stay positive near the edge.
  const float sx = static_cast<float>(from.w) / w, sy = static_cast<float>(from.h) / h;
  const float cx = static_cast<float>(to.w) / 2, cy = static_cast<float>(to.h) / 2;
  const float fx = static_cast<float>(from.w) / 2, fy = static_cast<float>(from.h) / 2;
  constexpr float kOne = 65536;
  const auto du = static_cast<std::int32_t>(std::lround(cs * sx * kOne)), dv = static_cast<std::int32_t>(std::lround(-sn * sy * kOne));
  const std::int32_t limitU = (from.w + 1) << 16, limitV = (from.h + 1) << 16;
  const auto texel = [&](int x, int y) -> Uint32 {
    return x < 0 || y < 0 || x >= from.w || y >= from.h ? 0u : from.pixels[y * from.stride + x];
  };
  for (int y = 0; y < to.h; ++y) {
    Uint32* row = to.pixels + y * to.stride;
    const float dy = static_cast<float>(y) + 0.5f - cy;
    const float dx0 = 0.5f - cx;
    // The row's first pixel, in picture pixels with texel centres on whole numbers, plus one.
    auto u = static_cast<std::int32_t>(std::lround(((dx0 * cs + dy * sn) * sx + fx + 0.5f) * kOne));
    auto v = static_cast<std::int32_t>(std::lround(((-dx0 * sn + dy * cs) * sy + fy + 0.5f) * kOne));
    // Only the stretch of the row the picture can reach is looked at; the rest is transparent.
    int first = 0, last = to.w;
    Inside(u, du, limitU, to.w, first, last);
    Inside(v, dv, limitV, to.w, first, last);
    first = std::max(first, 0);
    if (last <= first) {
      std::fill(row, row + to.w, 0u);
      continue;
    }
    std::fill(row, row + first, 0u);
    std::fill(row + last, row + to.w, 0u);
    u += first * du;
    v += first * dv;
    for (int x = first; x < last; ++x, u += du, v += dv) {
      if (u <= 0 || v <= 0 || u >= limitU || v >= limitV) {
        row[x] = 0;
        continue;
      }
      const int x0 = (u >> 16) - 1, y0 = (v >> 16) - 1;
      const auto ax = static_cast<Uint32>((u >> 8) & 0xFF), ay = static_cast<Uint32>((v >> 8) & 0xFF);
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < from.w && y0 + 1 < from.h) {
        const Uint32* t = from.pixels + y0 * from.stride + x0;
        const Uint32 p00 = t[0], p10 = t[1], p01 = t[from.stride], p11 = t[from.stride + 1];
        row[x] = (p00 & p10 & p01 & p11) >> 24 == 0xFF ? MixOpaque(p00, p10, p01, p11, ax, ay) : MixSoft(p00, p10, p01, p11, ax, ay);
        continue;
      }
      row[x] = MixSoft(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), ax, ay);
    }
  }
}

}  // namespace memoria::sdl
