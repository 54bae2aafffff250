#include "platform/sdl/QuadGeometry.h"

#include <algorithm>
#include <cmath>

namespace memoria::sdl {
namespace {

Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }

void AddPoint(Triangles& out, const DrawQuad& quad, float u, float v) {
  out.vertices.push_back({QuadPoint(quad, u, v), {u, 1 - v}});
}

// A fan around the first vertex added after `first`.
void Fan(Triangles& out, std::size_t first) {
  const int base = static_cast<int>(first);
  const int count = static_cast<int>(out.vertices.size() - first);
  for (int i = 1; i + 1 < count; ++i) out.indices.insert(out.indices.end(), {base, base + i, base + i + 1});
}

void Box(Triangles& out, const DrawQuad& quad, float u0, float v0, float u1, float v1) {
  const std::size_t first = out.vertices.size();
  AddPoint(out, quad, u0, v0);
  AddPoint(out, quad, u1, v0);
  AddPoint(out, quad, u1, v1);
  AddPoint(out, quad, u0, v1);
  Fan(out, first);
}

// The outline of what a quad covers in (u, v), counter-clockwise: its four corners, or the arcs
// of a rounded panel. Always convex and around the middle.
std::vector<Vec2> Outline(const DrawQuad& quad) {
  const float w = (quad.corners[1] - quad.corners[0]).Length();
  const float h = (quad.corners[3] - quad.corners[0]).Length();
  const float r = quad.texture == 0 ? std::min({quad.cornerRadius, w / 2, h / 2}) : 0;
  if (r <= 0.5f || w <= 0 || h <= 0) return {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Enough segments that the arc looks smooth at its size.
  const int segments = std::clamp(static_cast<int>(r / 3), 3, 16);
  const float ru = r / w, rv = r / h;
  const Vec2 centres[4] = {{1 - ru, 1 - rv}, {ru, 1 - rv}, {ru, rv}, {1 - ru, rv}};  // top-right first
  std::vector<Vec2> points;
  for (int c = 0; c < 4; ++c) {
    for (int s = 0; s <= segments; ++s) {
      const float a = (90.0f * static_cast<float>(c) + 90.0f * static_cast<float>(s) / static_cast<float>(segments)) * kDegToRad;
      points.push_back({centres[c].x + std::cos(a) * ru, centres[c].y + std::sin(a) * rv});
    }
  }
  return points;
}

// The part of a convex outline where `keep` (a linear function of u, v) is not negative.
std::vector<Vec2> ClipOutline(const std::vector<Vec2>& points, float a, float b, float c) {
  const auto f = [&](Vec2 p) { return a * p.x + b * p.y + c; };
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = points[i], q = points[(i + 1) % points.size()];
    const float fp = f(p), fq = f(q);
    if (fp >= 0) out.push_back(p);
    if ((fp >= 0) != (fq >= 0)) out.push_back(Lerp(p, q, fp / (fp - fq)));
  }
  return out;
}

void Polygon(Triangles& out, const DrawQuad& quad, const std::vector<Vec2>& points) {
  // A cut through a corner repeats it: repeated points would only add empty triangles.
  const auto same = [](Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f; };
  std::vector<Vec2> kept;
  for (const Vec2& p : points)
    if (kept.empty() || !same(kept.back(), p)) kept.push_back(p);
  while (kept.size() > 1 && same(kept.back(), kept.front())) kept.pop_back();
  if (kept.size() < 3) return;
  const std::size_t first = out.vertices.size();
  for (const Vec2& p : kept) AddPoint(out, quad, p.x, p.y);
  Fan(out, first);
}

// Where a ray from the middle at `degrees` (counter-clockwise from +u) leaves the outline.
Vec2 Exit(const std::vector<Vec2>& points, float degrees) {
  const float r = degrees * kDegToRad;
  const Vec2 d{std::cos(r), std::sin(r)}, o{0.5f, 0.5f};
  float best = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 a = points[i], e = points[(i + 1) % points.size()] - a;
    const float den = d.x * e.y - d.y * e.x;
    if (std::fabs(den) < 1e-9f) continue;
    const Vec2 ao = a - o;
    const float t = (ao.x * e.y - ao.y * e.x) / den;   // along the ray
    const float s = (ao.x * d.y - ao.y * d.x) / den;   // along the edge
    if (t > 0 && s >= -1e-5f && s <= 1 + 1e-5f) best = std::max(best, t);
  }
  return o + d * best;
}

// Radial fill: clockwise from the origin side (0 bottom, 1 right, 2 top, 3 left). The outline
// is convex around the middle, so its points between the two edges of the wedge, in the order
// of their angle, fan out from the middle.
void Radial(Triangles& out, const DrawQuad& quad, const std::vector<Vec2>& points, float amount) {
  static constexpr float kStart[4] = {-90, 0, 90, 180};
  const float start = kStart[std::clamp(quad.fillOrigin, 0, 3)];
  const float sweep = amount * 360;
  std::vector<std::pair<float, Vec2>> steps{{0.0f, Exit(points, start)}, {sweep, Exit(points, start - sweep)}};
  for (const Vec2& p : points) {
    const float angle = std::atan2(p.y - 0.5f, p.x - 0.5f) / kDegToRad;
    const float along = std::fmod(start - angle + 720.0f, 360.0f);  // clockwise distance from the start
    if (along > 0 && along < sweep) steps.push_back({along, p});
  }
  std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t first = out.vertices.size();
  AddPoint(out, quad, 0.5f, 0.5f);
  for (const auto& [along, p] : steps) AddPoint(out, quad, p.x, p.y);
  Fan(out, first);
}

}  // namespace

Vec2 QuadPoint(const DrawQuad& quad, float u, float v) {
  const Vec2 bottom = Lerp(quad.corners[0], quad.corners[1], u);
  const Vec2 top = Lerp(quad.corners[3], quad.corners[2], u);
  return Lerp(bottom, top, v);
}

Triangles BuildQuad(const DrawQuad& quad) {
  Triangles out;
  const float amount = Clamp01(quad.fillAmount);
  if (amount <= 0) return out;
  const bool rounded = quad.texture == 0 && quad.cornerRadius > 0;
  if (amount >= 1 && !rounded) {
    Box(out, quad, 0, 0, 1, 1);
    return out;
  }
  const std::vector<Vec2> outline = Outline(quad);
  if (amount >= 1) {
    Polygon(out, quad, outline);
    return out;
  }
  // A filled picture or panel shows the part of its outline the fill reaches.
  switch (quad.fillMethod) {
    case FillMethod::Horizontal:
      if (quad.fillOrigin == 1) Polygon(out, quad, ClipOutline(outline, 1, 0, amount - 1));
      else Polygon(out, quad, ClipOutline(outline, -1, 0, amount));
      break;
    case FillMethod::Vertical:
      if (quad.fillOrigin == 1) Polygon(out, quad, ClipOutline(outline, 0, 1, amount - 1));
      else Polygon(out, quad, ClipOutline(outline, 0, -1, amount));
      break;
    case FillMethod::Radial360: Radial(out, quad, outline, amount); break;
  }
  return out;
}

PixelRect FilledPart(const DrawQuad& quad, int w, int h) {
  const float amount = Clamp01(quad.fillAmount);
  if (amount >= 1 || quad.fillMethod == FillMethod::Radial360) return {0, 0, w, h};
  const bool across = quad.fillMethod == FillMethod::Horizontal;
  const int side = across ? w : h;
  const int shown = static_cast<int>(std::lround(amount * static_cast<float>(side)));
  // Origin 0 is the left or the bottom side; rows count from the top.
  const bool fromStart = across ? quad.fillOrigin != 1 : quad.fillOrigin == 1;
  const int offset = fromStart ? 0 : side - shown;
  return across ? PixelRect{offset, 0, shown, h} : PixelRect{0, offset, w, shown};
}

}  // namespace memoria::sdl
