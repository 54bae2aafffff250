#include "menus/ScrollClip.h"

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace memoria {

void ScrollClip::LateUpdate() { Apply(); }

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
