#pragma once
// The calibration of one level: its games by the three model players and the star thresholds
// read off their scores. The tool runs it for every level of its lists; tests run it for a few.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/calibrate-levels/PartidaSimulada.h"

namespace memoria::calibracion {

inline constexpr double kPercentil1 = 10, kPercentil2 = 50, kPercentil3 = 80;
inline constexpr int kPasoUmbral = 10;   // thresholds are rounded to this
inline constexpr int kSaltoMinimo = 50;  // and at least this far apart

struct Muestra {
  std::vector<int> total, tiempo, movimientos;  // sorted
};

struct Calibrado {
  std::array<Muestra, 3> perfil;
  int umbral[3] = {0, 0, 0};
  std::string sinTerminar;  // the model player that could not finish a game, if any
};

// Nearest-rank percentile of sorted values.
inline int Percentil(const std::vector<int>& orden, double p) {
  if (orden.empty()) return 0;
  const auto n = static_cast<double>(orden.size());
  auto k = static_cast<std::ptrdiff_t>(std::ceil(p / 100.0 * n)) - 1;
  k = std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(orden.size()) - 1);
  return orden[static_cast<std::size_t>(k)];
}

inline int Redondear(int v) { return static_cast<int>(std::lround(static_cast<double>(v) / kPasoUmbral)) * kPasoUmbral; }

inline double Fraccion(const std::vector<int>& v, int desde) {
  if (v.empty()) return 0;
  return static_cast<double>(std::count_if(v.begin(), v.end(), [&](int x) { return x >= desde; })) /
         static_cast<double>(v.size());
}

// The seed of entry `nivel` of list `lista` under the run's seed.
inline std::uint64_t SemillaNivel(std::uint64_t semilla, std::size_t lista, std::size_t nivel) {
  return MezclarSemilla(semilla, lista * 10000 + nivel);
}

// `partidas` games per model player. Each level has a clock of its own, so the figures do not
// depend on which thread plays it or on what was played before.
inline Calibrado CalibrarNivel(const LevelItem& nivel, std::uint64_t base, int partidas, double dt, bool framesFijos = false) {
  Calibrado c;
  PartidaSimulada partida(dt);
  partida.framesLargosEnEspera = !framesFijos;
  for (std::size_t p = 0; p < Perfiles().size(); ++p) {
    Muestra& m = c.perfil[p];
    for (int i = 0; i < partidas; ++i) {
      const std::uint64_t reparto = MezclarSemilla(base, static_cast<std::uint64_t>(i));
      const ResultadoPartida r = partida.Jugar(nivel, Perfiles()[p], reparto, MezclarSemilla(reparto, p + 1));
      if (!r.completa) {
        c.sinTerminar = Perfiles()[p].nombre;
        return c;
      }
      m.total.push_back(r.resultado.total);
      m.tiempo.push_back(r.resultado.segundos);
      m.movimientos.push_back(r.movimientos);
    }
    std::sort(m.total.begin(), m.total.end());
    std::sort(m.tiempo.begin(), m.tiempo.end());
    std::sort(m.movimientos.begin(), m.movimientos.end());
  }
  c.umbral[0] = Redondear(Percentil(c.perfil[0].total, kPercentil1));
  c.umbral[1] = std::max(Redondear(Percentil(c.perfil[1].total, kPercentil2)), c.umbral[0] + kSaltoMinimo);
  c.umbral[2] = std::max(Redondear(Percentil(c.perfil[2].total, kPercentil3)), c.umbral[1] + kSaltoMinimo);
  return c;
}

}  // namespace memoria::calibracion
