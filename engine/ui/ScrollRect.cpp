/*
 * Turns a drag into a shift of the content, then pulls the content back within the view's height.
 * OnDrag stores the moved position before calling Clamp, which reads it again and corrects it.
 * Dividing by the canvas scale turns pixels into canvas units: at scale 2, 30 pixels move it 15.
 */
#include "engine/ui/ScrollRect.h"

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace memoria {

void ScrollRect::OnDrag(Vec2 screenDelta) {
  RectTransform* c = content.get();
  const RectTransform* view = gameObject().GetComponent<RectTransform>();
  if (!c || !view) return;
  const Canvas* canvas = view->canvas();
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  if (scale <= 0) return;
  Vec2 p = c->localPosition();
  if (vertical) p.y += screenDelta.y / scale;
  if (horizontal) p.x += screenDelta.x / scale;
  c->SetLocalPosition(p);
  Clamp();
}

void ScrollRect::Clamp() {
  RectTransform* c = content.get();
  const RectTransform* view = gameObject().GetComponent<RectTransform>();
  // The limits below compare both rects in the view's space, which holds only for a direct child.
  if (!c || !view || c->parentRect() != view) return;
  const Rect v = view->rect();
  const Rect r = c->rect();
  Vec2 p = c->localPosition();
  if (vertical) {
    // Content taller than the view: its top may not drop below the view's top, its bottom not rise above the bottom.
    const float top = p.y + r.yMax(), bottom = p.y + r.y;
    // Content this tall cannot break both limits at once, so one correction is enough.
    if (r.height >= v.height) {
      if (top < v.yMax()) p.y += v.yMax() - top;
      else if (bottom > v.y) p.y -= bottom - v.y;
    } else {
      p.y += v.yMax() - top;
    }
  }
  c->SetLocalPosition(p);
}

}  // namespace memoria
