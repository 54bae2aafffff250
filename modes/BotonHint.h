#pragma once
// The hint button in the game's header: the count badge, or a plus badge at zero; a press asks
// the controller for a hint; a reminder animation from time to time while the game is on.
#include <random>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class Animator;
class GameObject;
class LevelManager;
class Text;

class BotonHint : public Component {
 public:
  static constexpr const char* kSumaTrigger = "Suma_Booster";
  static constexpr const char* kRecordatorioTrigger = "Recordatorio_Booster";

  Ref<GameObject> Contador;
  Ref<Text> txtContador;
  Ref<GameObject> Suma;
  Ref<Animator> anim;
  Ref<LevelManager> lmanager;
  bool animSuma = false;
  // Reminders played (tests count them).
  int recordatorios = 0;

  void Start() override;
  void SetButton();
  void AnimSuma();
  // The press: the controller spends a hint or opens the hint screen.
  void Pulsar();

 private:
  Routine Recordatorio();
  void FinAnimSuma() { animSuma = false; }
  double Segundos(int min, int max);
  std::mt19937 azar_{std::random_device{}()};
};

}  // namespace memoria
