#pragma once
// One single-player game in "Progresivo": a ladder level or a quick game. Runs the clock, the
// score display and the modifiers, and at the end computes the time bonus, the final score and
// the stars, shows the end screen and records the result once.
#include "engine/Ref.h"
#include "modes/INextLevel.h"
#include "modes/LevelControllerBase.h"
#include "modes/Puntuacion.h"

namespace memoria {

class Text;
class UIGameOver;

class LevelManager : public LevelControllerBase, public INextLevel {
 public:
  static constexpr const char* kObjectName = "LevelManager";

  // --- provided by the scene ---
  Ref<UIGameOver> GameOver;
  Ref<GameObject> HintUI;
  Ref<GameObject> HintButton;
  Ref<Text> txtMovimientos, txtTiempo, txtPuntos;
  AudioClipPtr AudioHighScore;

  int lastUpdMov = -1, lastUpdPuntos = -1, lastUpdSec = -1;
  ResultadoNivel resultado;  // of the finished game

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  void SiguienteNivel() override;
  void finTablero() override;
  void InicioTurnoJugador(int jugadorActual) override { turnoJugador = jugadorActual; }

 private:
  Routine LoadGame();
  void IniciarJuego();
};

}  // namespace memoria
