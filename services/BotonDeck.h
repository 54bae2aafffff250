#pragma once
// One deck button of the deck selection screens: playable or locked, on the device or waiting
// for its download (the badge). Read when its screen starts.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class GameObject;

class BotonDeck : public Component {
 public:
  static constexpr const char* kPopupSinInternet = "MainCanvas/No_Internet_Master";
  static constexpr const char* kPopupOnline = "MainCanvas/PopUp_Online_Invitation";

  std::string DeckKey;
  bool LevelEnable = false;
  bool LevelDownloaded = false;
  Ref<GameObject> AddImage;
  Ref<GameObject> NO_Panel;
  Ref<GameObject> Download;
  // The deck selection's "continue with this deck" (LevelSelectManager.LoadSceneNivel).
  std::function<void(const std::string& deckKey)> Seleccionar;

  void Start() override;
  void DeckSelect();
};

}  // namespace memoria
