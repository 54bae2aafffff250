#pragma once
// Sits on a scrolled area: the rows of its content that do not lie wholly inside the area are
// hidden, so a list never draws (or takes taps) past its frame. The engine draws no masks.
#include "engine/Component.h"

namespace memoria {

class ScrollClip : public Component {
 public:
  void LateUpdate() override;
  // Applies the cut at once (the first frame, and after a jump of the content).
  void Apply();
  void Start() override { Apply(); }
};

}  // namespace memoria
