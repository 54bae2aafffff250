#pragma once
// The timed board modifiers as a mode controller runs them: a rotation of the whole board about
// its centre every few seconds, and card swaps. Every controller holds one of these and calls
// Avanzar on each frame in which its own state is Activo.
namespace memoria {

class TableroFichas;

// The four level values that drive the modifiers.
struct ValoresModificadores {
  float RotGrados = 0;    // rotations only when > 0
  float RotSegundos = 0;  // between the starts of two rotations
  float SwapTiempo = 0;   // between two swaps
  int SwapCantidad = 0;   // swaps only when > 0
};

class ProgramaModificadores {
 public:
  static constexpr float VELOCIDAD_GIRO = 90;  // degrees per second of the board's turn

  ValoresModificadores valores;
  float _rotarTiempo = 0;
  float _swapTiempo = 0;
  float _rotarGrados = 0;
  float _rotarGradosPendientes = 0;
  bool _isMoving = false;

  // At the start of a game, when the controller creates its board.
  void Iniciar(const ValoresModificadores& nivel);
  // One active frame of `dt` seconds: rotation timer, swap timer, then the rotation's motion.
  void Avanzar(float dt, TableroFichas& tablero);
};

}  // namespace memoria
