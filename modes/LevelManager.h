#pragma once
// One single-player game in "Progresivo": a ladder level or a quick game. Runs the clock, the
// score display and the modifiers, and at the end computes the time bonus, the final score and
// the stars, shows the end screen and records the result once.
#include "engine/Ref.h"
#include "modes/INextLevel.h"
#include "modes/LevelControllerBase.h"
#include "modes/Puntuacion.h"

namespace memoria {

class BotonHint;
class Text;
class UIGameOver;

class LevelManager : public LevelControllerBase, public INextLevel {
 public:
  static constexpr const char* kObjectName = "LevelManager";

  // --- provided by the scene ---
  Ref<UIGameOver> GameOver;
  Ref<GameObject> HintUI;
  Ref<GameObject> HintButton;
  Ref<BotonHint> botonHint;
  Ref<Text> txtMovimientos, txtTiempo, txtPuntos;
  AudioClipPtr AudioHighScore;

  int lastUpdMov = -1, lastUpdPuntos = -1, lastUpdSec = -1;
  ResultadoNivel resultado;  // of the finished game

  void Awake() override;
  void Start() override;
  // The back key with no panel open: pause, resume, or close the hint display.
  void Back();
  void Update() override;
  void LateUpdate() override;
  void NextDue(Due& due) const override { RelojDue(due); }

  static constexpr float kSegundosHint = 3;  // real seconds every card shows its face

  // Spends a hint (the three-second look at every card) or, with none left, opens the hint screen.
  void Hint();
  void MuestraHint();

  void SiguienteNivel() override;
  void finTablero() override;
  void InicioTurnoJugador(int jugadorActual) override { turnoJugador = jugadorActual; }

 protected:
  void TiempoAgotado() override;

 private:
  void AnotarEstadisticas(bool completado, int puntos, int estrellas);
  Routine LoadGame();
  Routine RevelarHint();
  void IniciarJuego();
};

}  // namespace memoria
