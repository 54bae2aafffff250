#pragma once
// Interface layout, as in Unity: a rectangle anchored inside its parent's rectangle. Sizes are in
// reference-canvas pixels (1080 x 1920 portrait); the canvas scales them to the screen.
#include <array>

#include "engine/Component.h"
#include "engine/Math.h"

namespace memoria {

class Canvas;

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100, 100};

  // Fills the parent, inset by the given margins.
  void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  // Anchored at one point of the parent (anchor = pivot), with a size and an offset.
  void Place(Vec2 anchor, Vec2 size, Vec2 offset = {});

  RectTransform* parentRect() const;
  Canvas* canvas() const;

  // Own rectangle in its local space (relative to its pivot), reference pixels.
  Rect rect() const;
  Vec2 size() const;
  // Position of the pivot relative to the parent's pivot, reference pixels.
  Vec2 localPosition() const;
  void SetLocalPosition(Vec2 p);

  // Rectangle on the screen, in screen pixels (origin bottom-left).
  Rect ScreenRect() const;
  // Screen-space corners: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec3, 4> GetWorldCorners() const;
  bool ContainsScreenPoint(Vec2 screen) const { return ScreenRect().Contains(screen); }
  // Screen pixels per reference pixel: the canvas's scale times every scale down to this one.
  Vec2 ScreenScale() const {
    Vec2 at, scale;
    ScreenFrame(at, scale);
    return scale;
  }

 private:
  // Screen position of the pivot and screen pixels per reference pixel (scales included).
  void ScreenFrame(Vec2& pivotScreen, Vec2& scale) const;
  Vec2 AnchorReference(const Rect& parentLocal) const;
};

}  // namespace memoria
