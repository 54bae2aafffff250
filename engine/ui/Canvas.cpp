/*
 * Gives an interface root a RectTransform when it lacks one, and fits the reference canvas to the
 * screen.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"

namespace memoria {

void Canvas::Awake() {
  if (!gameObject().GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

float Canvas::scaleFactor() const {
  const Vec2 screen = engine().screenSize();
  // The smaller ratio fits both axes: 1080 x 2400 gives min(1, 1.25) = 1, with 240 pixels left
  // above and below.
  return std::min(screen.x / kReferenceSize.x, screen.y / kReferenceSize.y);
}

Rect Canvas::ScreenRect() const {
  const Vec2 screen = engine().screenSize();
  const float s = scaleFactor();
  const Vec2 size{kReferenceSize.x * s, kReferenceSize.y * s};
  return {(screen.x - size.x) / 2, (screen.y - size.y) / 2, size.x, size.y};
}

}  // namespace memoria
