#pragma once
// The single-player end screen: the stars popping in one by one, the score's parts and their
// total, the new-record mark, and the buttons that replay, go to the menu or go on.
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class Button;
class Engine;
class Text;
class Transform;

class UIGameOver : public Component {
 public:
  // Game seconds after SetFinJuego at which each earned star appears.
  static constexpr float kRetardoEstrella[3] = {0.2f, 0.4f, 0.6f};

  // The controller; it must implement ILevelManager and INextLevel.
  Ref<Component> ObjetoLevelManager;
  Ref<GameObject> Estrella1, Estrella2, Estrella3;
  Ref<Button> btnSiguiente;
  Ref<Text> txtPuntos, txtBonus, txtTiempo, txtTotal;
  Ref<GameObject> NuevoRecord;

  // Points from pairs, bonus points and the time bonus; their sum is the final score.
  void SetFinJuego(int Puntos, int Bonus, int Tiempo, int Estrellas, bool Siguiente);
  void SetNewRecord(bool isHigh);

  void Reintentar();
  void MenuPrincipal();
  void Siguiente();

 private:
  void MostrarEstrella1();
  void MostrarEstrella2();
  void MostrarEstrella3();
};

// The screen laid out hidden under `canvas`, its fields and buttons wired.
UIGameOver* BuildGameOverScreen(Engine& engine, Transform& canvas);

}  // namespace memoria
