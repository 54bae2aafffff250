#include "menus/ScrollClip.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace memoria {

void ScrollClip::Start() {
  if (const auto* scroll = gameObject().GetComponent<ScrollRect>())
    if (const RectTransform* content = scroll->content.get()) reposo_ = Rest(0, content->anchoredPosition.y, paso);
  Apply();
}

void ScrollClip::LateUpdate() {
  Settle();
  Apply();
}

float ScrollClip::Rest(float from, float y, float paso) {
  if (paso <= 0) return y;
  const float rows = (y - from) / paso;
  // A hair under half a row counts as half: the wheel's notch is half a row of float sums.
  constexpr float kHalf = 0.5f - 1e-3f;
  const float whole = rows >= 0 ? std::floor(rows + 1 - kHalf) : -std::floor(-rows + 1 - kHalf);
  return from + whole * paso;
}

void ScrollClip::Settle() {
  auto* scroll = gameObject().GetComponent<ScrollRect>();
  RectTransform* content = scroll ? scroll->content.get() : nullptr;
  if (paso <= 0 || !content) return;
  for (const Touch& t : engine().input().touches())
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return;  // held: it follows the finger
  const float y = content->anchoredPosition.y;
  const float target = Rest(reposo_, y, paso);
  // A short ease (most of the way in a tenth of a second), then exactly on the row.
  const float step = (target - y) * std::min(1.f, engine().time().unscaledDeltaTime() * 25);
  content->anchoredPosition.y = std::abs(target - y) < 1 ? target : y + step;
  scroll->Clamp();
  if (content->anchoredPosition.y == target) reposo_ = target;
}

void ScrollClip::Apply() {
  const auto* view = gameObject().GetComponent<RectTransform>();
  const auto* scroll = gameObject().GetComponent<ScrollRect>();
  RectTransform* content = scroll ? scroll->content.get() : nullptr;
  if (!view || !content) return;
  const Rect frame = view->ScreenRect();
  constexpr float kSlack = 1;  // screen pixels of rounding
  for (Transform* child : content->transform().children()) {
    const auto* row = child->gameObject().GetComponent<RectTransform>();
    if (!row) continue;
    const Rect r = row->ScreenRect();
    const bool inside = r.x >= frame.x - kSlack && r.xMax() <= frame.xMax() + kSlack && r.y >= frame.y - kSlack &&
                        r.yMax() <= frame.yMax() + kSlack;
    if (child->gameObject().activeSelf() != inside) child->gameObject().SetActive(inside);
  }
}

}  // namespace memoria
