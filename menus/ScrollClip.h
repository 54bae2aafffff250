#pragma once
// Sits on a scrolled area: the rows of its content that do not lie wholly inside the area are
// hidden, so a list never draws (or takes taps) past its frame. The engine draws no masks.
// Given a row height, it also brings the list to rest on a row.
#include "engine/Component.h"

namespace memoria {

class ScrollClip : public Component {
 public:
  // When set (canvas units), the content comes to rest on whole rows of this height once no
  // finger holds it: a list cut between rows would hide both cut rows and show a band.
  float paso = 0;
  void LateUpdate() override;
  // Applies the cut at once (the first frame, and after a jump of the content).
  void Apply();
  void Start() override;
  // Where the content rests from `from` after a move to `y`: the nearest row, and from halfway
  // on the next one the way it moved (so a wheel notch of half a row moves a row each way).
  static float Rest(float from, float y, float paso);

 private:
  void Settle();
  float reposo_ = 0;  // the row the content last rested on
};

}  // namespace memoria
