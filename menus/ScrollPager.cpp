/*
 * Slides its own object up and down a page at a time between two limits. Start derives the limits
 * from the parent's rectangle, PageUp and PageDown only set a target, and Update moves towards it
 * and shows or hides the arrows.
 */
#include "menus/ScrollPager.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"

namespace memoria {

RectTransform* ScrollPager::content() const { return gameObject().GetComponent<RectTransform>(); }

float ScrollPager::Y() const {
  const RectTransform* rt = content();
  return rt ? rt->localPosition().y : transform().localPosition().y;
}

void ScrollPager::SetY(float y) {
  if (RectTransform* rt = content()) {
    Vec2 p = rt->localPosition();
    p.y = y;
    rt->SetLocalPosition(p);
  } else {
    Vec3 p = transform().localPosition();
    p.y = y;
    transform().SetLocalPosition(p);
  }
}

void ScrollPager::Start() {
  const RectTransform* rt = content();
  const RectTransform* parent = rt ? rt->parentRect() : nullptr;
  // Without a parent rectangle the limits keep their old values, 0 by default.
  if (!parent) {
    engine().log().Warningf("ScrollPager en '{}' sin área visible", gameObject().name());
    return;
  }
  const Rect area = parent->rect();
  maxY = area.yMax() + kMargin;
  minY = area.y - kMargin;
}

void ScrollPager::Update() {
  float y = Y();
  if (GameObject* up = UpArrow.get()) up->SetActive(y - kArrowSlack > minY);
  if (GameObject* down = DownArrow.get()) down->SetActive(y + kArrowSlack < maxY);
  if (!mover) return;
  if (std::fabs(PosObjetivo - y) < kSnap) {
    SetY(PosObjetivo);
    mover = false;
    return;
  }
  const float step = kSpeed * engine().time().deltaTime();
  y += std::clamp(PosObjetivo - y, -step, step);
  SetY(y);
}

// Paging up lowers y. It counts from the present position, not the old target: from 100 with minY
// -320 the goal is -300, and from 0 it is held at -320.
void ScrollPager::PageUp() {
  PosObjetivo = std::max(minY, Y() - kPage);
  mover = true;
}

void ScrollPager::PageDown() {
  PosObjetivo = std::min(maxY, Y() + kPage);
  mover = true;
}

}  // namespace memoria
