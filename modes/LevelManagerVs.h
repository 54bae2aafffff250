#pragma once
// A game for two people on one device ("JuegoMultijugador"): a start countdown, turns shown
// with icons and shades and announced by a sound, one point per pair, and a blue win, a red win
// or a tie at the end.
#include <array>

#include "modes/LevelControllerBase.h"

namespace memoria {

class Image;
class Text;
class UIGameOverVs;

class LevelManagerVs : public LevelControllerBase {
 public:
  static constexpr float kPausaAntesDeContar = 0.3f;
  static constexpr float kCuentaAtras = 2.7f;

  // --- provided by the scene ---
  Ref<UIGameOverVs> GameOver;
  std::array<Ref<Text>, 2> txtMovimientos;  // each player's points
  std::array<Ref<Image>, 2> IconoActivo;
  SpritePtr jugadorActivo, jugadorInactivo;
  std::array<Ref<GameObject>, 2> FondoInactivo;
  Ref<GameObject> ContadorPanel, ContadorJugador1, ContadorJugador2, ContadorTiempo;
  AudioClipPtr AudioError;

  bool primerTurno = true;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void NextDue(Due& due) const override { RelojDue(due); }
  void Pausa() override;

  void finTablero() override;
  void InicioTurnoJugador(int jugadorActual) override;

 private:
  Routine LoadGame();
  void EscribirPuntos(int jugador);
};

}  // namespace memoria
