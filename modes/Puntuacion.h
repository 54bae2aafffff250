#pragma once
// The scoring of a finished single-player game: time bonus, final score and stars.
#include <string>

#include "modes/LevelItem.h"

namespace memoria {

struct ResultadoNivel {
  int segundos = 0;  // whole seconds played (truncated)
  int bonusTiempo = 0;
  int total = 0;
  int estrellas = 0;
};

int BonusTiempo(const LevelItem& nivel, int segundos);
ResultadoNivel CalcularResultado(const LevelItem& nivel, float tiempoSegundos, int puntosJugador);
// "mm:ss" of a clock, rounding the seconds half to even; 59.5 s shows "01:00".
std::string TextoTiempo(float segundos, int* segundosMostrados = nullptr);

}  // namespace memoria
