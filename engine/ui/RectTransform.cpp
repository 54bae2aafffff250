/*
 * Turns anchors, pivot, offset and size delta into rectangles, first in reference pixels and then
 * on the screen. Sizes and screen frames are found by recursing through the parents until a canvas
 * or an element without a parent rectangle ends the walk. No result is stored, so a changed
 * anchor, parent or canvas shows at the next query.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"

namespace memoria {

void RectTransform::Stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // Left 10 and right 30 in a parent 100 wide give a delta of -40 and an offset of -10: width 60,
  // spanning 10 to 70.
  sizeDelta = {-(left + right), -(bottom + top)};
  anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
}

void RectTransform::Place(Vec2 anchor, Vec2 size, Vec2 offset) {
  anchorMin = anchorMax = pivot = anchor;
  sizeDelta = size;
  anchoredPosition = offset;
}

RectTransform* RectTransform::parentRect() const {
  Transform* parent = transform().parent();
  // Looks at the immediate parent alone: one without a RectTransform cuts the chain, and this
  // element is then laid out as a root.
  return parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

Vec2 RectTransform::size() const {
  if (const Canvas* own = gameObject().GetComponent<Canvas>()) return own->referenceSize();
  const RectTransform* parent = parentRect();
  const Vec2 parentSize = parent ? parent->size() : Vec2{0, 0};
  // With both anchors equal the parent's share is zero and sizeDelta is the whole size.
  return {parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
          parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

Rect RectTransform::rect() const {
  const Vec2 s = size();
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// The result is relative to the parent's pivot, as parentLocal is.
Vec2 RectTransform::AnchorReference(const Rect& parentLocal) const {
  const Vec2 lo{parentLocal.x + anchorMin.x * parentLocal.width, parentLocal.y + anchorMin.y * parentLocal.height};
  const Vec2 hi{parentLocal.x + anchorMax.x * parentLocal.width, parentLocal.y + anchorMax.y * parentLocal.height};
  return {lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
}

Vec2 RectTransform::localPosition() const {
  const RectTransform* parent = parentRect();
  if (!parent || gameObject().GetComponent<Canvas>()) return anchoredPosition;
  return AnchorReference(parent->rect()) + anchoredPosition;
}

// Inverts localPosition() using the current anchors and pivot, so changing those afterwards moves
// the element.
void RectTransform::SetLocalPosition(Vec2 p) {
  const RectTransform* parent = parentRect();
  anchoredPosition = (!parent || gameObject().GetComponent<Canvas>()) ? p : p - AnchorReference(parent->rect());
}

void RectTransform::ScreenFrame(Vec2& pivotScreen, Vec2& scale) const {
  const Vec3 local = transform().localScale();
  if (const Canvas* own = gameObject().GetComponent<Canvas>()) {
    const Rect screen = own->ScreenRect();
    pivotScreen = {screen.x + pivot.x * screen.width, screen.y + pivot.y * screen.height};
    scale = {own->scaleFactor() * local.x, own->scaleFactor() * local.y};
    return;
  }
  const RectTransform* parent = parentRect();
  if (!parent) {
    pivotScreen = anchoredPosition;
    scale = {local.x, local.y};
    return;
  }
  Vec2 parentPivot, parentScale;
  parent->ScreenFrame(parentPivot, parentScale);
  const Vec2 lp = localPosition();
  // The offset takes the parent's scale without this element's own, which therefore resizes it
  // about its pivot.
  pivotScreen = {parentPivot.x + lp.x * parentScale.x, parentPivot.y + lp.y * parentScale.y};
  scale = {parentScale.x * local.x, parentScale.y * local.y};
}

Rect RectTransform::ScreenRect() const {
  Vec2 pivotScreen, scale;
  ScreenFrame(pivotScreen, scale);
  const Rect r = rect();
  return {pivotScreen.x + r.x * scale.x, pivotScreen.y + r.y * scale.y, r.width * scale.x, r.height * scale.y};
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() const {
  const Rect r = ScreenRect();
  return {Vec3{r.x, r.y, 0}, Vec3{r.x, r.yMax(), 0}, Vec3{r.xMax(), r.yMax(), 0}, Vec3{r.xMax(), r.y, 0}};
}

}  // namespace memoria
