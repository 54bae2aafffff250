#pragma once
// Draws a sprite in the world, centred on its object, through the main camera.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Resources.h"

namespace memoria {

class SpriteRenderer : public Component {
 public:
  SpritePtr sprite;
  Color color = Color::White();
  int sortingOrder = 0;
  // Cosmetic scale on top of the transform (flip and pop animations); rules never read it.
  Vec2 visualScale{1, 1};
  Vec2 visualOffset;  // world units, cosmetic (shakes)
};

}  // namespace memoria
