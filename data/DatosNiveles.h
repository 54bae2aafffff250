#pragma once
// Results kept for one level code (ladder level n, or 10000 + n for quick-game board n).
#include <cstdint>

#include "data/DateTime.h"

namespace memoria {

struct DatosNiveles {
  std::int32_t puntuacionMaxima = 0;
  std::int32_t puntuacionUltima = 0;
  std::int32_t estrellas = 0;  // best reached, 0 to 3
  std::int32_t movimientos = 0;  // reserved, never read
  DateTime ultimaJugada{};  // device local time of the last finish
  std::int32_t cantJugadasHistoricas = 0;

  bool operator==(const DatosNiveles&) const = default;
};

}  // namespace memoria
