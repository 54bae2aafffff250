#pragma once
// The timed board modifiers as a mode controller runs them: a rotation of the whole board about
// its centre every few seconds, and card swaps. Every controller holds one of these and calls
// Avanzar on each frame in which its own state is Activo. The schedule itself is plain (Paso);
// Avanzar applies it to any board that turns, spins its cards and swaps them, so the
// calibration tool runs the very same schedule on the rules model alone.
namespace memoria {

// The four level values that drive the modifiers.
struct ValoresModificadores {
  float RotGrados = 0;    // rotations only when > 0
  float RotSegundos = 0;  // between the starts of two rotations
  float SwapTiempo = 0;   // between two swaps
  int SwapCantidad = 0;   // swaps only when > 0
};

// What one frame of the schedule asks of the board, in this order.
struct PasoModificadores {
  int swap = 0;      // > 0: start a swap of this many cards
  float giro = 0;    // degrees to turn the board about its centre now
  float cartas = 0;  // > 0: the board's turn ended; the cards spin by this many degrees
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
  // `tableroMoviendose`: the board's own isMoving (cards spinning or swapping).
  PasoModificadores Paso(float dt, bool tableroMoviendose);
  // Seconds of active play until Paso next does something (0: it is moving now; infinity: never),
  // for a loop that rests while the board is still. `tableroMoviendose` as for Paso.
  double SegundosHastaPaso(bool tableroMoviendose) const;

  // Paso applied to a board: its isMoving, CambiarCartas, GirarTablero and RotarFichas.
  template <class Tablero>
  void Avanzar(float dt, Tablero& tablero) {
    const PasoModificadores paso = Paso(dt, tablero.isMoving);
    if (paso.swap > 0) tablero.CambiarCartas(paso.swap);
    if (paso.giro != 0) tablero.GirarTablero(paso.giro);
    if (paso.cartas > 0) tablero.RotarFichas(paso.cartas);
  }
};

}  // namespace memoria
