#pragma once
// Pages a scrolled list up and down with two arrow buttons. Sits on the scrolled content; its
// parent is the visible area. Waiting for a screen: the lists of today scroll by touch, wheel
// and keyboard focus; tests/menus/HelpersTest.cpp holds it to its rules until one uses it.
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class RectTransform;

class ScrollPager : public Component {
 public:
  float minY = 0;
  float maxY = 0;
  Ref<GameObject> UpArrow;
  Ref<GameObject> DownArrow;
  bool mover = false;
  float PosObjetivo = 0;

  static constexpr float kMargin = 20;      // beyond the visible area's edges
  static constexpr float kArrowSlack = 50;  // how far from a limit an arrow still shows
  static constexpr float kPage = 400;
  static constexpr float kSnap = 20;
  static constexpr float kSpeed = 600;      // units per game second

  void Start() override;
  void Update() override;
  void PageUp();
  void PageDown();

 private:
  RectTransform* content() const;
  float Y() const;
  void SetY(float y);
};

}  // namespace memoria
