#pragma once
// A vertically scrolled area: dragging moves its content, kept between its limits.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace memoria {

class RectTransform;

class ScrollRect : public Component {
 public:
  Ref<RectTransform> content;
  bool vertical = true;
  bool horizontal = false;
  // Called by the event system while a touch drags over the area (delta in screen pixels).
  void OnDrag(Vec2 screenDelta);
  // Keeps the content's top at or below the view's top and its bottom at or above the view's bottom.
  void Clamp();
};

}  // namespace memoria
