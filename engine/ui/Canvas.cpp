/*
 * Fits a reference layout into the window, scaled evenly and centred. A wide window that the
 * canvas follows gets the landscape reference, stretched to fill it.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"

namespace memoria {

void Canvas::Awake() {
  if (!gameObject().GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

bool Canvas::landscape() const {
  const Vec2 screen = engine().screenSize();
  return followsWindow && screen.x > screen.y;
}

float Canvas::scaleFactor() const {
  const Vec2 screen = engine().screenSize();
  const Vec2 ref = landscape() ? kLandscapeReference : kReferenceSize;
  // The tighter axis decides, so the whole reference fits.
  return std::min(screen.x / ref.x, screen.y / ref.y);
}

Vec2 Canvas::referenceSize() const {
  if (!landscape()) return kReferenceSize;
  const float s = scaleFactor();
  const Vec2 screen = engine().screenSize();
  // A window of zero height gives scale 0, which cannot be divided by.
  return s > 0 ? Vec2{screen.x / s, screen.y / s} : kLandscapeReference;
}

Rect Canvas::ScreenRect() const {
  const Vec2 screen = engine().screenSize();
  const float s = scaleFactor();
  const Vec2 ref = referenceSize();
  const Vec2 size{ref.x * s, ref.y * s};
  // In landscape the margins come out as zero.
  return {(screen.x - size.x) / 2, (screen.y - size.y) / 2, size.x, size.y};
}

}  // namespace memoria
