#pragma once
// Controls that react to touches: buttons, toggles and sliders. The interface event system
// presses the control under a touch and clicks it when the touch ends over it.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace memoria {

class Graphic;
class RectTransform;

class Selectable : public Component {
 public:
  bool interactable = true;
  // Drawn at 40 % while not interactable; false where the control's own look says it cannot be
  // used (faint text would fall below a readable contrast).
  bool fadeWhenOff = true;
  bool pressed() const { return pressed_; }
  // The mouse pointer rests on it (set by the event system).
  bool hovered() const { return hovered_; }
  void SetHovered(bool value) { hovered_ = value; }

  // Called by the event system.
  virtual void OnPointerDown(Vec2 /*screen*/) { pressed_ = true; }
  virtual void OnPointerUp() { pressed_ = false; }
  virtual void OnClick() {}
  virtual void OnDrag(Vec2 /*screen*/) {}

 private:
  bool pressed_ = false;
  bool hovered_ = false;
};

class Button : public Selectable {
 public:
  Event<> onClick;
  void OnClick() override { onClick.Invoke(); }
};

class Toggle : public Selectable {
 public:
  Event<bool> onValueChanged;
  Ref<Graphic> graphic;  // shown while on
  bool isOn() const { return isOn_; }
  void SetIsOn(bool value, bool notify = true);
  void OnClick() override { SetIsOn(!isOn_); }
  void Start() override;

 private:
  bool isOn_ = true;
};

class Slider : public Selectable {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Ref<RectTransform> fillRect;  // stretched from the left up to the value
  Event<float> onValueChanged;
  float value() const { return value_; }
  float normalizedValue() const;
  void SetValue(float v, bool notify = true);
  void OnPointerDown(Vec2 screen) override;
  void OnDrag(Vec2 screen) override;
  void Start() override { UpdateFill(); }

 private:
  void SetFromScreen(Vec2 screen);
  void UpdateFill();
  float value_ = 0;
};

}  // namespace memoria
