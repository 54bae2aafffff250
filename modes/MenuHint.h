#pragma once
// The hint screen, opened when the player asks for a hint with none left: it offers a rewarded
// video worth `hint_reward` hints, shows a waiting indicator until one is ready, and resumes the
// game when it closes.
#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class BotonHint;
class GameObject;
class ILevelManager;
class LevelManager;
class Text;

class MenuHint : public Component {
 public:
  static constexpr float kPausaBoton = 0.2f;  // real seconds between the click and the video

  Ref<LevelManager> ObjetoLevelManager;
  Ref<BotonHint> botonHint;
  int hint_reward = 3;
  Ref<Text> HintCant;
  Ref<GameObject> BotonReward;
  Ref<GameObject> wait;

  void Start() override;
  void OnEnable() override;
  void VerVideo();
  void Cerrar();

  void giveReward();
  void cancelReward();

 private:
  Routine EsperarVideo();
  Routine MostrarVideo();
  Routine CerrarPantalla(bool esperarVideo);
  void Encontrar();
  bool started_ = false;
};

}  // namespace memoria
