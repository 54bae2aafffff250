#pragma once
// The short-lived bonus popup: it removes itself when its animation has played.
#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class Animator;
class Text;

class PopupCombo : public Component {
 public:
  Ref<Animator> anim;
  Ref<Text> popupText;

  void OnEnable() override;
};

}  // namespace memoria
