/*
 * Keeps a control's value, its look and its listeners in step. Both setters store the value and
 * refresh the graphic or fill before raising the event, so listeners find the new state in place.
 * Touches on a slider pass through SetFromScreen into SetValue, the same path code uses.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace memoria {

void Toggle::SetIsOn(bool value, bool notify) {
  const bool changed = value != isOn_;
  isOn_ = value;
  if (Graphic* g = graphic.get()) g->gameObject().SetActive(isOn_);
  if (changed && notify) onValueChanged.Invoke(isOn_);
}

void Toggle::Start() {
  if (Graphic* g = graphic.get()) g->gameObject().SetActive(isOn_);
}

float Slider::normalizedValue() const {
  // Equal limits would divide by zero.
  return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

void Slider::SetValue(float v, bool notify) {
  // Sorted because std::clamp needs low before high; minValue may be the larger.
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  if (wholeNumbers) v = std::round(v);
  const bool changed = v != value_;
  value_ = v;
  UpdateFill();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateFill() {
  if (RectTransform* fill = fillRect.get()) {
    fill->anchorMin = {0, 0};
    fill->anchorMax = {normalizedValue(), 1};
    fill->sizeDelta = {0, 0};
    fill->anchoredPosition = {0, 0};
  }
}

void Slider::SetFromScreen(Vec2 screen) {
  const RectTransform* rt = gameObject().GetComponent<RectTransform>();
  if (!rt) return;
  const Rect r = rt->ScreenRect();
  if (r.width <= 0) return;
  // With limits 0 and 10, a touch a quarter of the way along gives 2.5, which whole numbers round
  // to 3.
  SetValue(minValue + (maxValue - minValue) * std::clamp((screen.x - r.x) / r.width, 0.0f, 1.0f));
}

void Slider::OnPointerDown(Vec2 screen) {
  Selectable::OnPointerDown(screen);
  SetFromScreen(screen);
}

void Slider::OnDrag(Vec2 screen) { SetFromScreen(screen); }

}  // namespace memoria
