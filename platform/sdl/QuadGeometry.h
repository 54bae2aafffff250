#pragma once
// Triangles for one quad of the draw list: the whole picture, the filled part of a filled image,
// or a rounded panel. Plain math on the engine's screen coordinates (origin bottom-left), so it
// can be tested without a window; the backend flips y when it hands the triangles to SDL.
#include <vector>

#include "engine/Render.h"

namespace memoria::sdl {

struct Vertex {
  Vec2 position;  // screen pixels, origin bottom-left
  Vec2 uv;        // texture coordinates, v = 0 at the picture's top
};

struct Triangles {
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  bool empty() const { return indices.empty(); }
};

// Point of the quad at (u, v) with u across from left to right and v up from the bottom.
Vec2 QuadPoint(const DrawQuad& quad, float u, float v);

// The triangles that cover what the quad shows.
Triangles BuildQuad(const DrawQuad& quad);

// Pixels of a w x h picture, rows from the top.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The part of the quad's w x h picture that a horizontal or vertical fill shows (all of it for a
// full quad or a radial fill).
PixelRect FilledPart(const DrawQuad& quad, int w, int h);

}  // namespace memoria::sdl
