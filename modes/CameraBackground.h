#pragma once
// Stretches a backdrop picture over everything the main camera sees, whatever the screen.
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace memoria {

class CameraBackground : public Component {
 public:
  // Must carry a SpriteRenderer with a sprite; otherwise it is left as it is.
  Ref<GameObject> BackGround;
  // The picture is drawn turned by 90 degrees, so its width covers the screen's height.
  bool isRotate90 = false;

  void Start() override { ResizeBackgroundToScreen(); }
  // Again whenever the window changes size, so a wider window shows no bare band.
  void LateUpdate() override;
  void ResizeBackgroundToScreen();

 private:
  Vec2 fittedTo_;
};

}  // namespace memoria
