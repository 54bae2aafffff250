#pragma once
// Root of an interface tree in screen space. The 1080 x 1920 reference canvas is scaled to the
// screen keeping its aspect and centred (letterboxed), never stretched.
#include "engine/Component.h"
#include "engine/Math.h"

namespace memoria {

class Canvas : public Component {
 public:
  static constexpr Vec2 kReferenceSize{1080, 1920};
  int sortingOrder = 0;

  void Awake() override;
  // The canvas rectangle on the screen, in pixels.
  Rect ScreenRect() const;
  float scaleFactor() const;  // screen pixels per reference pixel
};

}  // namespace memoria
