#pragma once
// Orthographic camera looking down the z axis. World units per screen height = 2 * orthographicSize.
#include "engine/Component.h"
#include "engine/Math.h"

namespace memoria {

class Camera : public Component {
 public:
  float orthographicSize = 5;
  Color backgroundColor = Color::Hex(0x23306F);

  // The object tagged "MainCamera" (first found); nullptr when none.
  static Camera* Main(Engine& engine);

  float aspect() const;  // width / height: the screen's unless forced
  // Forces the width-to-height ratio of what the camera shows, whatever the screen.
  void SetAspect(float wanted) { forcedAspect_ = wanted; }
  void ResetAspect() { forcedAspect_ = 0; }
  Vec3 ScreenToWorldPoint(Vec3 screen) const;  // z passes through as the world depth
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // Half the visible width and height in world units.
  Vec2 HalfExtents() const;

 private:
  float forcedAspect_ = 0;
};

}  // namespace memoria
