/*
 * Turns each frame's input into focus, hover, press, click and scroll calls on interface controls.
 * Process handles the keyboard first, then the pointer, then follows one finger from its beginning
 * to its end. They share Pick, which finds the topmost graphic at a point; the control or scroll
 * area is then looked up from that graphic's object through its parents. Focus, hover, press and
 * scroll targets are remembered between frames and tested before use.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace memoria {
namespace {

// Goes depth first, an object's own graphics before those of its children, so later entries are
// drawn on top. An inactive object cuts off its whole subtree, while a disabled graphic drops only
// itself.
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
  // A canvas nested in another is left out here because Collect reaches it through the outer one;
  // listing it as well would enter its graphics twice.
  for (Canvas* c : engine.FindObjectsOfType<Canvas>())
    if (!c->transform().parent() || !c->transform().parent()->gameObject().GetComponentInParent<Canvas>())
      canvases.push_back(c);
  // The stable sort keeps canvases of equal sortingOrder in the order they were found.
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<Graphic*> out;
  for (Canvas* c : canvases) Collect(c->gameObject(), out);
  return out;
}

Graphic* EventSystem::Pick(Engine& engine, Vec2 screen) {
  const auto graphics = GraphicsInDrawOrder(engine);
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    // Graphics that take no touches let the search go on below them, so a label, off by default,
    // does not hide the button under it.
    if (!g->raycastTarget) continue;
    const RectTransform* rt = g->rectTransform();
    if (rt && rt->ContainsScreenPoint(screen)) return g;
  }
  return nullptr;
}

std::vector<Selectable*> EventSystem::Reachable(Engine& engine) {
  std::vector<Selectable*> out;
  for (Selectable* s : engine.FindObjectsOfType<Selectable>()) {
    if (!s->interactable || !s->isActiveAndEnabled()) continue;
    const auto* rt = s->gameObject().GetComponent<RectTransform>();
    if (!rt) continue;
    // Only the centre is tested: a control whose centre is covered is left out even if its edges
    // still show.
    Graphic* top = Pick(engine, rt->ScreenRect().Center());
    if (top && top->gameObject().GetComponentInParent<Selectable>() == s) out.push_back(s);
  }
  return out;
}

namespace {

Vec2 CentreOf(const Selectable& s) { return s.gameObject().GetComponent<RectTransform>()->ScreenRect().Center(); }

// Reading order: rows from the top (screen y grows upwards), then left to right.
bool ReadsBefore(const Selectable* a, const Selectable* b) {
  const Vec2 pa = CentreOf(*a), pb = CentreOf(*b);
  if (std::abs(pa.y - pb.y) > 8) return pa.y > pb.y;
  return pa.x < pb.x;
}

// The nearest control in a direction, favouring those straight ahead.
Selectable* Towards(const std::vector<Selectable*>& all, const Selectable& from, Vec2 direction) {
  const Vec2 origin = CentreOf(from);
  Selectable* best = nullptr;
  float bestScore = 0;
  for (Selectable* s : all) {
    if (s == &from) continue;
    const Vec2 d = CentreOf(*s) - origin;
    const float along = d.x * direction.x + d.y * direction.y;
    if (along <= 1) continue;
    const float across = std::abs(d.x * direction.y - d.y * direction.x);
    // Sideways distance counts double. Going right, a control at (100, 0) scores 100 and one at
    // (60, 30) scores 60 + 2 * 30 = 120, so the one straight ahead wins.
    const float score = along + 2 * across;
    if (!best || score < bestScore) {
      best = s;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

void EventSystem::Keys(Engine& engine) {
  const Input& input = engine.input();
  // Moves the last claim into this frame before any early return, so one claim holds for one call
  // and must be renewed.
  arrowsTaken_ = arrowsTakenNext_;
  arrowsTakenNext_ = false;
  const bool tab = input.KeyPressed(Key::Tab), backTab = input.KeyPressed(Key::BackTab);
  const bool arrows = !arrowsTaken_ && (input.KeyPressed(Key::Up) || input.KeyPressed(Key::Down) ||
                                        input.KeyPressed(Key::Left) || input.KeyPressed(Key::Right));
  const bool enter = !arrowsTaken_ && input.KeyPressed(Key::Enter);
  // Reachable does a Pick for each usable control, so frames without a relevant key leave before
  // that work.
  if (!tab && !backTab && !arrows && !enter) return;
  std::vector<Selectable*> all = Reachable(engine);
  std::sort(all.begin(), all.end(), ReadsBefore);
  Selectable* current = focused_.get();
  const bool valid = current && std::find(all.begin(), all.end(), current) != all.end();
  if (!valid) {
    // The first key shows where the focus is; a focus lost under a panel starts again.
    focused_ = all.empty() ? nullptr : all.front();
    focusVisible_ = true;
    // Enter goes on to click the control that has just received the focus; the other keys only
    // show it.
    if (!enter || all.empty()) return;
    current = all.front();
  }
  focusVisible_ = true;
  if (tab || backTab) {
    const auto it = std::find(all.begin(), all.end(), current);
    const auto index = static_cast<std::size_t>(it - all.begin());
    const std::size_t n = all.size();
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
    // zero: the first of 5 steps back to (0 + 5 - 1) % 5 = 4.
    focused_ = all[tab ? (index + 1) % n : (index + n - 1) % n];
    return;
  }
  if (enter) {
    current->OnClick();
    return;
  }
  // Left and right move a focused slider's value instead of the focus: a tenth of its range,
  // or one step for whole numbers.
  if (auto* slider = dynamic_cast<Slider*>(current);
      slider && (input.KeyPressed(Key::Left) || input.KeyPressed(Key::Right))) {
    // A range of 0 to 50 moves by 5 per press. Up and down do not enter this branch and still move
    // the focus.
    const float step = slider->wholeNumbers ? 1.f : (slider->maxValue - slider->minValue) / 10;
    slider->SetValue(slider->value() + (input.KeyPressed(Key::Right) ? step : -step));
    return;
  }
  const Vec2 direction = input.KeyPressed(Key::Up)     ? Vec2{0, 1}
                         : input.KeyPressed(Key::Down) ? Vec2{0, -1}
                         : input.KeyPressed(Key::Left) ? Vec2{-1, 0}
                                                       : Vec2{1, 0};
  Selectable* next = Towards(all, *current, direction);
  ScrollRect* scroll = current->gameObject().GetComponentInParent<ScrollRect>();
  // The end of what a list shows: move the list on, the next press reaches the new rows. A list
  // is walked to its end before the arrows leave it for a control beside it (a Close under it).
  const bool leaves = !next || next->gameObject().GetComponentInParent<ScrollRect>() != scroll;
  if (scroll && leaves && direction.y != 0) {
    const auto* view = scroll->gameObject().GetComponent<RectTransform>();
    const float step = view ? view->ScreenRect().height / 3 : 100;
    const RectTransform* content = scroll->content.get();
    const Vec2 before = content ? content->localPosition() : Vec2{};
    scroll->OnDrag({0, -direction.y * step});
    // Content that did not move shows that the list is at its end, so only then may the focus go
    // on to a control outside it.
    if (!content || content->localPosition().y != before.y) return;
  }
  if (next) focused_ = next;
}

void EventSystem::Pointer(Engine& engine) {
  const Input& input = engine.input();
  Selectable* under = nullptr;
  if (input.pointer()) {
    if (Graphic* g = Pick(engine, *input.pointer())) {
      under = g->gameObject().GetComponentInParent<Selectable>();
      if (input.wheel() != 0)
        if (ScrollRect* scroll = g->gameObject().GetComponentInParent<ScrollRect>()) {
          const auto* view = scroll->gameObject().GetComponent<RectTransform>();
          const float notch = view ? view->ScreenRect().height / 8 : 60;
          scroll->OnDrag({0, -input.wheel() * notch});
        }
    }
  }
  // A control that cannot be used counts as no control, so one disabled under a resting pointer
  // loses its hover mark.
  if (under && (!under->interactable || !under->isActiveAndEnabled())) under = nullptr;
  if (hovered_.get() != under) {
    if (Selectable* old = hovered_.get()) old->SetHovered(false);
    hovered_ = under;
    if (under) under->SetHovered(true);
  }
}

void EventSystem::Process(Engine& engine) {
  Keys(engine);
  Pointer(engine);
  const Input& input = engine.input();
  const Touch* touch = nullptr;
  // With no finger followed, only a touch that begins in this frame is taken. After that only the
  // same finger id matches, so a second finger is ignored until the first is done.
  for (const Touch& t : input.touches())
    if (finger_ < 0 ? t.phase == TouchPhase::Began : t.fingerId == finger_) {
      touch = &t;
      break;
    }
  if (!touch) {
    if (finger_ >= 0) {  // the finger vanished without an end
      // Released without a click, and finger_ is cleared so that a new touch can be followed.
      if (Selectable* s = pressed_.get()) s->OnPointerUp();
      pressed_.reset();
      scroll_.reset();
      finger_ = -1;
    }
    return;
  }

  switch (touch->phase) {
    case TouchPhase::Began: {
      focusVisible_ = false;  // a touch or a click: the keyboard's mark goes until the next key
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
            // The touch has become a scroll: the control is released and forgotten, so the end of
            // the touch cannot click it.
            s->OnPointerUp();
            pressed_.reset();
          }
        }
        // Passes on the movement since the last frame, not since start_, so the content does not
        // jump by the distance covered before the threshold.
        if (dragging_ && !pressed_) sr->OnDrag(touch->position - last_);
      }
      last_ = touch->position;
      break;
    }
    case TouchPhase::Ended:
    case TouchPhase::Canceled: {
      Selectable* s = pressed_.get();
      // The release comes before the click and also happens on a cancelled touch. Whether the
      // control is still usable is checked only after it, so a change made by OnPointerUp counts.
      if (s) s->OnPointerUp();
      if (s && touch->phase == TouchPhase::Ended && s->interactable && s->isActiveAndEnabled()) {
        // Picks again at the end position, because the finger may have moved away or something may
        // now cover the control.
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
