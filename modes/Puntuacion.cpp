#include "modes/Puntuacion.h"

#include <cmath>

#include <fmt/format.h>

namespace memoria {

int BonusTiempo(const LevelItem& nivel, int t) {
  if (t <= nivel.MinTiempo) return nivel.puntosTiempo;
  if (t >= nivel.MaxTiempo) return 0;
  // The per-second step is divided first, so the bonus falls by whole points.
  return nivel.puntosTiempo - (t - nivel.MinTiempo) * (nivel.puntosTiempo / (nivel.MaxTiempo - nivel.MinTiempo));
}

ResultadoNivel CalcularResultado(const LevelItem& nivel, float tiempoSegundos, int puntosJugador) {
  ResultadoNivel r;
  r.segundos = static_cast<int>(tiempoSegundos);
  r.bonusTiempo = BonusTiempo(nivel, r.segundos);
  r.total = r.bonusTiempo + puntosJugador;
  r.estrellas = r.total >= nivel.puntos3Estrella   ? 3
                : r.total >= nivel.puntos2Estrella ? 2
                : r.total >= nivel.puntos1Estrella ? 1
                                                   : 0;
  return r;
}

std::string TextoTiempo(float tiempo, int* segundosMostrados) {
  // nearbyint rounds halves to even in the default rounding mode.
  int s = static_cast<int>(std::nearbyint(std::fmod(tiempo, 60.0f)));
  int m = static_cast<int>(std::floor(tiempo / 60.0f));
  if (segundosMostrados) *segundosMostrados = s;
  if (s == 60) {
    ++m;
    s = 0;
  }
  return fmt::format("{:02d}:{:02d}", m, s);
}

}  // namespace memoria
