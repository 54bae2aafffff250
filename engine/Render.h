#pragma once
// What a frame shows, as a flat list the backend draws in order. The engine builds it from the
// scene; backends only rasterise it, so the headless backend can inspect the same list.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace memoria {

using TextureId = std::uint32_t;  // 0 = none (a solid quad)

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

enum class FillMethod { Horizontal, Vertical, Radial360 };

struct DrawQuad {
  // Corners in screen pixels (origin bottom-left): bottom-left, bottom-right, top-right, top-left.
  Vec2 corners[4];
  TextureId texture = 0;
  Color color;
  // Filled images: the part of the picture shown.
  float fillAmount = 1;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  float cornerRadius = 0;  // pixels, for solid panels
  std::string debugName;   // the object's name, for tests and screenshots
  bool operator==(const DrawQuad&) const = default;
};

struct DrawText {
  Rect rect;  // screen pixels
  std::string text;
  float fontSize = 44;  // pixels
  bool bold = false;
  Color color;
  TextAlign align = TextAlign::MiddleCenter;
  std::string debugName;
  bool operator==(const DrawText&) const = default;
};

struct DrawItem {
  enum class Kind { Quad, Text } kind = Kind::Quad;
  DrawQuad quad;
  DrawText text;
  bool operator==(const DrawItem&) const = default;
};

struct DrawList {
  Color clearColor = Color::Black();
  Vec2 screenSize;
  std::vector<DrawItem> items;
  bool operator==(const DrawList&) const = default;
};

}  // namespace memoria
