#pragma once
// Forces the main camera's width-to-height ratio when the scene starts.
#include "engine/Component.h"

namespace memoria {

class CameraAspect : public Component {
 public:
  // Deliberately 1.778 rather than 16/9: the scenes were laid out for that figure.
  float wantedAspect = 1.778f;
  void Start() override;
};

}  // namespace memoria
