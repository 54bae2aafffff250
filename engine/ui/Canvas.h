#pragma once
// Root of an interface tree in screen space. The 1080 x 1920 reference canvas is scaled to the
// screen keeping its aspect and centred (letterboxed), never stretched. A canvas that follows the
// window instead covers a landscape window whole: its reference rectangle is at least
// 1920 x 1080 and takes the window's shape, so its screens lay themselves out for it.
#include "engine/Component.h"
#include "engine/Math.h"

namespace memoria {

class Canvas : public Component {
 public:
  static constexpr Vec2 kReferenceSize{1080, 1920};
  static constexpr Vec2 kLandscapeReference{1920, 1080};
  int sortingOrder = 0;
  bool followsWindow = false;

  void Awake() override;
  // The canvas rectangle on the screen, in pixels.
  Rect ScreenRect() const;
  float scaleFactor() const;  // screen pixels per reference pixel
  // The canvas's size in reference pixels.
  Vec2 referenceSize() const;
  // Laid out for a landscape window: only a canvas that follows the window, in a window wider
  // than tall.
  bool landscape() const;
};

}  // namespace memoria
