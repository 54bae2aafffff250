#pragma once
// The keyboard on the board: the arrow keys move a mark over the cards (by where they are on
// the screen, so a turned board still moves as it looks) and Enter turns the marked card, by
// the same touch a finger would give, so the board's rules see nothing new.
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class MemoryCard;
class SpriteRenderer;

class BoardFocus : public Component {
 public:
  static constexpr const char* kObjectName = "FocoCarta";
  void Awake() override;
  void Update() override;
  MemoryCard* enfocada() const { return focused_.get(); }

 private:
  void Place();
  Ref<MemoryCard> focused_;
  Ref<SpriteRenderer> marca_;
  bool visible_ = false;
  bool tocoEnter_ = false;  // the touch fed by Enter lands in the next frame
};

}  // namespace memoria
