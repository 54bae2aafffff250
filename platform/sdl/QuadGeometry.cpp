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

// Where a ray from the centre at `degrees` (counter-clockwise from +u) leaves the unit square.
Vec2 SquareExit(float degrees) {
  const float r = degrees * kDegToRad;
  const float dx = std::cos(r), dy = std::sin(r);
  const float t = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
  return {0.5f + dx * t, 0.5f + dy * t};
}

// Radial fill: clockwise from the origin side (0 bottom, 1 right, 2 top, 3 left).
void Radial(Triangles& out, const DrawQuad& quad, float amount) {
  static constexpr float kStart[4] = {-90, 0, 90, 180};
  const float start = kStart[std::clamp(quad.fillOrigin, 0, 3)];
  const float sweep = amount * 360;
  std::vector<float> steps{0};
  for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
    float along = std::fmod(start - corner + 720.0f, 360.0f);  // clockwise distance to the corner
    if (along > 0 && along < sweep) steps.push_back(along);
  }
  steps.push_back(sweep);
  std::sort(steps.begin(), steps.end());
  const std::size_t first = out.vertices.size();
  AddPoint(out, quad, 0.5f, 0.5f);
  for (float along : steps) {
    const Vec2 p = SquareExit(start - along);
    AddPoint(out, quad, p.x, p.y);
  }
  Fan(out, first);
}

void Rounded(Triangles& out, const DrawQuad& quad) {
  const float w = (quad.corners[1] - quad.corners[0]).Length();
  const float h = (quad.corners[3] - quad.corners[0]).Length();
  const float r = std::min({quad.cornerRadius, w / 2, h / 2});
  if (r <= 0.5f || w <= 0 || h <= 0) {
    Box(out, quad, 0, 0, 1, 1);
    return;
  }
  // Enough segments that the arc looks smooth at its size.
  const int segments = std::clamp(static_cast<int>(r / 3), 3, 16);
  const float ru = r / w, rv = r / h;
  const Vec2 centres[4] = {{1 - ru, 1 - rv}, {ru, 1 - rv}, {ru, rv}, {1 - ru, rv}};  // top-right first
  const std::size_t first = out.vertices.size();
  AddPoint(out, quad, 0.5f, 0.5f);
  for (int c = 0; c < 4; ++c) {
    for (int s = 0; s <= segments; ++s) {
      const float a = (90.0f * static_cast<float>(c) + 90.0f * static_cast<float>(s) / static_cast<float>(segments)) * kDegToRad;
      AddPoint(out, quad, centres[c].x + std::cos(a) * ru, centres[c].y + std::sin(a) * rv);
    }
  }
  // Close the ring back to its first point.
  out.vertices.push_back(out.vertices[first + 1]);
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
  if (quad.texture == 0 && quad.cornerRadius > 0) {
    Rounded(out, quad);
    return out;
  }
  if (amount >= 1) {
    Box(out, quad, 0, 0, 1, 1);
    return out;
  }
  switch (quad.fillMethod) {
    case FillMethod::Horizontal:
      if (quad.fillOrigin == 1) Box(out, quad, 1 - amount, 0, 1, 1);
      else Box(out, quad, 0, 0, amount, 1);
      break;
    case FillMethod::Vertical:
      if (quad.fillOrigin == 1) Box(out, quad, 0, 1 - amount, 1, 1);
      else Box(out, quad, 0, 0, 1, amount);
      break;
    case FillMethod::Radial360: Radial(out, quad, amount); break;
  }
  return out;
}

}  // namespace memoria::sdl
