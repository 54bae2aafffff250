/*
 * Picks at most one bonus for a found pair; the first matching case wins, so an opening move
 * outranks a lucky second card, which outranks a streak.
 */
#include "board/Bonus.h"

#include <algorithm>

namespace memoria {

Bonus DecidirBonus(bool primerMovimiento, int vueltasSegunda, int paresSeguidos) {
  Bonus b;
  if (primerMovimiento) {
    b.tipo = TipoBonus::PrimerMovimiento;
    b.puntos = 200;
    b.claveTexto = "Combo.First";
    b.avanzaLuckyGuy = true;
  } else if (vueltasSegunda == 1) {
    b.tipo = TipoBonus::Lucky;
    b.puntos = 100;
    b.claveTexto = "Combo.Lucky";
    b.avanzaLuckyGuy = true;
  } else if (paresSeguidos > 1) {
    b.tipo = TipoBonus::Combo;
    // Points stop at a streak of 3 (2 gives 100, 3 or more give 150), but the suffix shows the
    // full streak.
    b.puntos = 50 * std::min(paresSeguidos, 3);
    b.claveTexto = "Combo.Combo";
    b.sufijo = " X" + std::to_string(paresSeguidos);
    b.comboStrike = paresSeguidos > 3;
    b.killerCombo = paresSeguidos > 7;
  }
  return b;
}

}  // namespace memoria
