#pragma once
// One player's counters on a board; the owner reads them at the end of a game.

namespace memoria {

struct DatosJugadorTablero {
  int Movimientos = 0;  // one per second card selected
  int Puntos = 0;       // bonuses included
  int Bonus = 0;        // how much of Puntos came from bonuses
  float Tiempo = 0;     // seconds this player held the turn while the board was active
};

}  // namespace memoria
