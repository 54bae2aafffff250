#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace memoria {
namespace {

void Collect(GameObject& object, std::vector<Graphic*>& out) {
  if (!object.activeInHierarchy()) return;
  for (Graphic* g : object.GetComponents<Graphic>())
    if (g->enabled()) out.push_back(g);
  for (Transform* child : object.transform().children()) Collect(child->gameObject(), out);
}

constexpr float kDragThreshold = 12;  // screen pixels before a press turns into a scroll

}  // namespace

std::vector<Graphic*> EventSystem::GraphicsInDrawOrder(Engine& engine) {
  std::vector<Canvas*> canvases;
  for (Canvas* c : engine.FindObjectsOfType<Canvas>())
    if (!c->transform().parent() || !c->transform().parent()->gameObject().GetComponentInParent<Canvas>())
      canvases.push_back(c);
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<Graphic*> out;
  for (Canvas* c : canvases) Collect(c->gameObject(), out);
  return out;
}

Graphic* EventSystem::Pick(Engine& engine, Vec2 screen) {
  const auto graphics = GraphicsInDrawOrder(engine);
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget) continue;
    const RectTransform* rt = g->rectTransform();
    if (rt && rt->ContainsScreenPoint(screen)) return g;
  }
  return nullptr;
}

void EventSystem::Process(Engine& engine) {
  const Input& input = engine.input();
  const Touch* touch = nullptr;
  for (const Touch& t : input.touches())
    if (finger_ < 0 ? t.phase == TouchPhase::Began : t.fingerId == finger_) {
      touch = &t;
      break;
    }
  if (!touch) {
    if (finger_ >= 0) {  // the finger vanished without an end
      if (Selectable* s = pressed_.get()) s->OnPointerUp();
      pressed_.reset();
      scroll_.reset();
      finger_ = -1;
    }
    return;
  }

  switch (touch->phase) {
    case TouchPhase::Began: {
      finger_ = touch->fingerId;
      start_ = last_ = touch->position;
      dragging_ = false;
      pressed_.reset();
      scroll_.reset();
      if (Graphic* g = Pick(engine, touch->position)) {
        Selectable* s = g->gameObject().GetComponentInParent<Selectable>();
        if (s && s->interactable && s->isActiveAndEnabled()) {
          pressed_ = s;
          s->OnPointerDown(touch->position);
        }
        scroll_ = g->gameObject().GetComponentInParent<ScrollRect>();
      }
      break;
    }
    case TouchPhase::Moved:
    case TouchPhase::Stationary: {
      if (Selectable* s = pressed_.get(); s && !dragging_) s->OnDrag(touch->position);
      if (ScrollRect* sr = scroll_.get()) {
        if (!dragging_ && (touch->position - start_).Length() > kDragThreshold) {
          dragging_ = true;
          if (Selectable* s = pressed_.get(); s && !dynamic_cast<Slider*>(s)) {
            s->OnPointerUp();
            pressed_.reset();
          }
        }
        if (dragging_ && !pressed_) sr->OnDrag(touch->position - last_);
      }
      last_ = touch->position;
      break;
    }
    case TouchPhase::Ended:
    case TouchPhase::Canceled: {
      Selectable* s = pressed_.get();
      if (s) s->OnPointerUp();
      if (s && touch->phase == TouchPhase::Ended && s->interactable && s->isActiveAndEnabled()) {
        Graphic* g = Pick(engine, touch->position);
        if (g && g->gameObject().GetComponentInParent<Selectable>() == s) s->OnClick();
      }
      pressed_.reset();
      scroll_.reset();
      finger_ = -1;
      break;
    }
  }
}

}  // namespace memoria
