/*
 * Queues its object's destruction for when the clip ends, at zero without an Animator.
 */
#include "board/PopupCombo.h"

#include "engine/Animator.h"
#include "engine/Engine.h"

namespace memoria {

void PopupCombo::OnEnable() {
  Animator* a = anim.get();
  engine().Destroy(&gameObject(), a ? a->currentClipLength() : 0.0f);
}

}  // namespace memoria
