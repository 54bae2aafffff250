#pragma once
// A deck of the deck screens: playable and here (goes on to the size screen), playable but not
// downloaded yet (the no-connection panel), or locked (the online invitation, where it is won).
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class BotonDeck : public Component {
 public:
  std::string DeckKey;
  bool LevelEnable = false;
  bool LevelDownloaded = false;
  Ref<GameObject> AddImage;    // the lock
  Ref<GameObject> NO_Panel;    // the greying over a locked deck
  Ref<GameObject> Descarga;    // the download badge

  // The status is read once, when the screen starts.
  void Start() override;
  void DeckSelect();
};

}  // namespace memoria
