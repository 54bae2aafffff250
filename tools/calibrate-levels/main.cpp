// calibrate-levels: sets the star thresholds of level lists from simulated games. Each level is
// played many times on the board's rules by three model players (novato, medio, experto) and the
// thresholds are read off the distributions of their final scores:
//   1 star  = 10th percentile of the novato: nearly every finished game earns one;
//   2 stars = median of the medio: an ordinary player gets it every other try;
//   3 stars = 80th percentile of the experto: even a strong player needs a good game.
// Everything but the thresholds comes from the design files and is copied through unchanged.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "engine/JsonRecord.h"
#include "modes/LevelItem.h"
#include "tools/calibrate-levels/Calibracion.h"

using namespace memoria;
using namespace memoria::calibracion;

namespace {

std::string Leer(const std::string& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  if (!in) throw std::runtime_error("no se puede leer " + ruta);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Escribir(const std::string& ruta, const std::string& texto) {
  std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
  if (!out || !(out << texto)) throw std::runtime_error("no se puede escribir " + ruta);
}

// The members of LevelItem in declaration order (the record's JSON object sorts its keys).
constexpr std::array<const char*, 17> kCampos = {
    "levelName",       "levelNumber", "filas",        "columnas",    "tema",        "levelIcon",
    "puntos1Estrella", "puntos2Estrella", "puntos3Estrella", "MinTiempo", "MaxTiempo", "puntosTiempo",
    "RotGrados",       "RotSegundos", "SwapTiempo",   "SwapCantidad", "tableroDef"};

// One member per line, and a template one board row per line so its shape can be read.
std::string ListaLegible(const LevelItemList& lista) {
  std::string out = "{\n  \"levelList\": [\n";
  for (std::size_t n = 0; n < lista.levelList.size(); ++n) {
    const LevelItem& item = lista.levelList[n];
    const nlohmann::json j = item;
    if (j.size() != kCampos.size()) throw std::logic_error("LevelItem cambió: actualizar kCampos");
    out += "    {\n";
    for (std::size_t k = 0; k < kCampos.size(); ++k) {
      const std::string clave = kCampos[k];
      out += fmt::format("      \"{}\": ", clave);
      if (clave == "tableroDef" && !item.tableroDef.empty() && item.columnas > 0) {
        out += "[\n";
        const auto ancho = static_cast<std::size_t>(item.columnas);
        for (std::size_t i = 0; i < item.tableroDef.size(); ++i) {
          if (i % ancho == 0) out += "        ";
          out += std::to_string(item.tableroDef[i]);
          if (i + 1 < item.tableroDef.size()) out += (i + 1) % ancho == 0 ? ",\n" : ", ";
        }
        out += "\n      ]";
      } else {
        out += j.at(clave).dump();
      }
      out += k + 1 < kCampos.size() ? ",\n" : "\n";
    }
    out += n + 1 < lista.levelList.size() ? "    },\n" : "    }\n";
  }
  out += fmt::format("  ],\n  \"NivelActual\": {}\n}}\n", lista.NivelActual);
  return out;
}

std::string Modificadores(const LevelItem& l) {
  std::string s;
  if (l.RotGrados > 0) s += fmt::format("giro {:g}° c/{:g} s", l.RotGrados, l.RotSegundos);
  if (l.SwapCantidad > 0) s += fmt::format("{}swap {} c/{:g} s", s.empty() ? "" : ", ", l.SwapCantidad, l.SwapTiempo);
  return s.empty() ? "-" : s;
}

int Cartas(const LevelItem& l) {
  if (l.tableroDef.empty()) return l.filas * l.columnas;
  return static_cast<int>(std::count_if(l.tableroDef.begin(), l.tableroDef.end(), [](int c) { return c >= 0; }));
}

// What the command line asks for.
struct Options {
  std::vector<std::string> entradas, salidas;
  std::string informe;
  int partidas = 200;
  std::uint64_t semilla = 20240611;
  double dt = 0.05;
  unsigned hilos = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  bool detalle = false, framesFijos = false;
};

void AddOptions(CLI::App& cli, Options& o) {
  cli.add_option("-i,--input", o.entradas, "design lists (a LevelItemList without thresholds)")->required();
  cli.add_option("-o,--output", o.salidas, "calibrated lists, one per input")->required();
  cli.add_option("-r,--report", o.informe, "Markdown summary of the curve");
  cli.add_option("-n,--plays", o.partidas, "games per level and model player")->check(CLI::PositiveNumber);
  cli.add_option("-s,--seed", o.semilla, "seed of every deal and player");
  cli.add_option("--dt", o.dt, "frame time in seconds")->check(CLI::Range(0.005, 0.25));
  cli.add_flag("--fixed-frames", o.framesFijos, "every frame --dt long, also while the player only thinks");
  cli.add_flag("-v,--verbose", o.detalle, "one line per level as it is done");
  cli.add_option("-j,--threads", o.hilos, "levels simulated at once")->check(CLI::PositiveNumber);
}

// The design lists, or nothing (the fault already told) when one cannot be read or has a bad entry.
std::optional<std::vector<LevelItemList>> ReadLists(const std::vector<std::string>& entradas) {
  std::vector<LevelItemList> listas;
  for (const auto& ruta : entradas) {
    std::string error;
    auto lista = LevelItemList::Parse(Leer(ruta), &error);
    if (!lista) {
      std::cerr << ruta << ": " << error << "\n";
      return std::nullopt;
    }
    for (std::size_t i = 0; i < lista->levelList.size(); ++i)
      if (const std::string p = lista->levelList[i].Problem(); !p.empty()) {
        std::cerr << ruta << ": entrada " << i + 1 << ": " << p << "\n";
        return std::nullopt;
      }
    listas.push_back(std::move(*lista));
  }
  return listas;
}

struct Tarea {
  std::size_t lista, nivel;
};

// Every level of every list, the biggest boards first, so no thread is left alone with a long
// level at the end.
std::vector<Tarea> Tareas(const std::vector<LevelItemList>& listas) {
  std::vector<Tarea> tareas;
  for (std::size_t l = 0; l < listas.size(); ++l)
    for (std::size_t n = 0; n < listas[l].levelList.size(); ++n) tareas.push_back({l, n});
  std::stable_sort(tareas.begin(), tareas.end(), [&](const Tarea& a, const Tarea& b) {
    return Cartas(listas[a.lista].levelList[a.nivel]) > Cartas(listas[b.lista].levelList[b.nivel]);
  });
  return tareas;
}

// Simulates every level on o.hilos threads into resultados (sized like listas); false when a
// level could not be finished.
bool Simulate(const Options& o, const std::vector<LevelItemList>& listas, const std::vector<Tarea>& tareas,
              std::vector<std::vector<Calibrado>>& resultados) {
  std::atomic<std::size_t> siguiente{0};
  std::atomic<bool> fallo{false};
  std::mutex errores;
  auto trabajar = [&] {
    for (std::size_t k; (k = siguiente.fetch_add(1)) < tareas.size();) {
      const Tarea tarea = tareas[k];
      const auto desde = std::chrono::steady_clock::now();
      const LevelItem& nivel = listas[tarea.lista].levelList[tarea.nivel];
      Calibrado& c = resultados[tarea.lista][tarea.nivel];
      c = CalibrarNivel(nivel, SemillaNivel(o.semilla, tarea.lista, tarea.nivel), o.partidas, o.dt, o.framesFijos);
      if (!c.sinTerminar.empty()) {
        std::lock_guard lock(errores);
        std::cerr << o.entradas[tarea.lista] << ": nivel " << tarea.nivel + 1 << " sin terminar (" << c.sinTerminar
                  << ")\n";
        fallo = true;
        return;
      }
      if (o.detalle) {
        std::lock_guard lock(errores);
        std::cerr << fmt::format("{} #{}: {:.1f} s, t50 {}/{}/{}\n", o.entradas[tarea.lista], tarea.nivel + 1,
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count(),
                                 Percentil(c.perfil[0].tiempo, 50), Percentil(c.perfil[1].tiempo, 50),
                                 Percentil(c.perfil[2].tiempo, 50));
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned h = 0; h < o.hilos; ++h) pool.emplace_back(trabajar);
  for (auto& th : pool) th.join();
  return !fallo;
}

// Sets the thresholds found and writes each list to its output.
void WriteLists(const Options& o, std::vector<LevelItemList>& listas,
                const std::vector<std::vector<Calibrado>>& resultados) {
  for (std::size_t l = 0; l < listas.size(); ++l) {
    for (std::size_t n = 0; n < listas[l].levelList.size(); ++n) {
      LevelItem& item = listas[l].levelList[n];
      item.puntos1Estrella = resultados[l][n].umbral[0];
      item.puntos2Estrella = resultados[l][n].umbral[1];
      item.puntos3Estrella = resultados[l][n].umbral[2];
    }
    Escribir(o.salidas[l], ListaLegible(listas[l]));
  }
}

// The table of one list: a row per level, with the model players' scores and times.
std::string ReportTable(const std::string& salida, const LevelItemList& lista, const std::vector<Calibrado>& resultados) {
  std::string md = fmt::format("\n## {}\n\n", salida.substr(salida.find_last_of('/') + 1));
  md += "| # | size | cards | deck | modifiers | time bonus | ★ | ★★ | ★★★ |";
  for (const auto& p : Perfiles()) md += fmt::format(" {} P10/P50/P90 | t50 | mov50 | 3★ |", p.nombre);
  md += "\n|---|---|---|---|---|---|---|---|---|";
  for (std::size_t p = 0; p < Perfiles().size(); ++p) md += "---|---|---|---|";
  md += "\n";
  for (std::size_t n = 0; n < lista.levelList.size(); ++n) {
    const LevelItem& it = lista.levelList[n];
    const Calibrado& c = resultados[n];
    md += fmt::format("| {} | {}x{}{} | {} | {} | {} | {} ≤{}s..{}s | {} | {} | {} |", n + 1, it.filas, it.columnas,
                      it.tableroDef.empty() ? "" : " T", Cartas(it), it.tema.empty() ? "-" : it.tema,
                      Modificadores(it), it.puntosTiempo, it.MinTiempo, it.MaxTiempo, c.umbral[0], c.umbral[1],
                      c.umbral[2]);
    for (const Muestra& m : c.perfil)
      md += fmt::format(" {}/{}/{} | {} | {} | {:.0f}% |", Percentil(m.total, 10), Percentil(m.total, 50),
                        Percentil(m.total, 90), Percentil(m.tiempo, 50), Percentil(m.movimientos, 50),
                        100 * Fraccion(m.total, c.umbral[2]));
    md += "\n";
  }
  return md;
}

std::string Report(const Options& o, const std::vector<LevelItemList>& listas,
                   const std::vector<std::vector<Calibrado>>& resultados) {
  std::string md = "# Level calibration\n\n";
  md += "Generated by `calibrate-levels`; do not edit by hand. Edit the design files and run the tool again.\n\n";
  md += fmt::format(
      "Each level was played {} times by each model player on the board's rules ({} s frames, seed {}). "
      "Thresholds: 1 star = P{:g} of novato, 2 stars = P{:g} of medio, 3 stars = P{:g} of experto, rounded to "
      "{} and at least {} apart. Scores include the time bonus. `P10/P50/P90` are final scores; `t50` the median "
      "seconds; `mov50` the median moves; `3★` the share of that model's games that reach three stars.\n\n",
      o.partidas, o.dt, o.semilla, kPercentil1, kPercentil2, kPercentil3, kPasoUmbral, kSaltoMinimo);
  md += "Model players (recall, forgetting per move, capacity, lost on a turn, swap followed, seconds per card):\n\n";
  for (const auto& p : Perfiles())
    md += fmt::format("- {}: {:.2f}, {:.3f}, {:g}, {:.2f}, {:.2f}, {:.2f}-{:.2f}\n", p.nombre, p.recordar, p.olvido,
                      p.capacidad, p.olvidoGiro, p.sigueSwap, p.pensarMin, p.pensarMax);
  for (std::size_t l = 0; l < listas.size(); ++l) md += ReportTable(o.salidas[l], listas[l], resultados[l]);
  return md;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Sets level star thresholds from games simulated on the board's rules"};
  Options o;
  AddOptions(cli, o);
  CLI11_PARSE(cli, argc, argv);
  if (o.entradas.size() != o.salidas.size()) {
    std::cerr << "hace falta una salida por cada entrada\n";
    return 2;
  }

  const auto inicio = std::chrono::steady_clock::now();
  auto listas = ReadLists(o.entradas);
  if (!listas) return 1;
  const std::vector<Tarea> tareas = Tareas(*listas);
  std::vector<std::vector<Calibrado>> resultados(listas->size());
  for (std::size_t l = 0; l < listas->size(); ++l) resultados[l].resize((*listas)[l].levelList.size());
  if (!Simulate(o, *listas, tareas, resultados)) return 1;
  WriteLists(o, *listas, resultados);
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();

  if (!o.informe.empty()) Escribir(o.informe, Report(o, *listas, resultados));
  std::cout << fmt::format("{} niveles, {} partidas por modelo, {:.1f} s\n", tareas.size(), o.partidas, segundos);
  return 0;
}
