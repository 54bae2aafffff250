#pragma once
// One single-player game of a level played by a model player on the real board in a headless
// world, frame by frame, as the level controller runs it: template or random deal, the modifier
// schedule, moves by row and column, and the controller's scoring.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/BoardPrefabs.h"
#include "board/MemoryCard.h"
#include "board/ProgramaModificadores.h"
#include "board/TableroFichas.h"
#include "engine/Engine.h"
#include "modes/LevelItem.h"
#include "modes/Puntuacion.h"
#include "platform/headless/HeadlessBackend.h"
#include "tools/calibrate-levels/ModeloJugador.h"

namespace memoria::calibracion {

// A draw source of its own for the deal, so play k of a level gets the same deal for every model.
class AzarFijo : public IRandomSource {
 public:
  explicit AzarFijo(std::uint64_t semilla) : random_(semilla) {}
  int Range(int minInclusive, int maxExclusive) override { return random_.Range(minInclusive, maxExclusive); }
  float Value() override { return random_.Value(); }

 private:
  Random random_;
};

// Mixes seeds so neighbouring plays and levels do not share streams.
inline std::uint64_t MezclarSemilla(std::uint64_t a, std::uint64_t b) {
  std::uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct ResultadoPartida {
  bool completa = false;
  float segundos = 0;  // the controller's clock
  int movimientos = 0;
  int puntos = 0;      // board points, bonuses included
  int bonus = 0;
  ResultadoNivel resultado;
  int giros = 0;
  int swaps = 0;
};

class PartidaSimulada {
 public:
  static constexpr float kLimiteSegundos = 3600;  // a game this long means the model is stuck

  // While the player only thinks and nothing is due, a frame may span up to the next card or
  // the next modifier (at most the engine's longest frame): the same clock, far fewer frames.
  bool framesLargosEnEspera = true;

  explicit PartidaSimulada(std::uint64_t semillaMundo, double dt = 0.05)
      : dt_(dt),
        engine_(backend_, EngineOptions{std::filesystem::temp_directory_path() / "memoria-calibracion", {}, semillaMundo}),
        run_(engine_, backend_, dt) {
    engine_.log().SetMinimumLevel(LogLevel::Error);  // the board warns that it has no screen rectangle
    engine_.scenes().Register("Calibracion", {nullptr, {}});
    engine_.scenes().Open("Calibracion");
    RegisterBoardPrefabs(engine_.resources());
    run_.Frame();
  }

  Engine& engine() { return engine_; }
  // The board of the last game, until the next one starts.
  TableroFichas* tablero() { return tablero_.get(); }

  // Builds the level's board with its deal, as the level controller does.
  TableroFichas& Preparar(const LevelItem& nivel, std::uint64_t semillaReparto) {
    if (TableroFichas* viejo = tablero_.get()) {
      engine_.Destroy(&viejo->gameObject());
      run_.Frame();
    }
    TableroFichas* t = CrearTablero(engine_);
    if (!t) throw std::runtime_error("no se pudo crear el tablero");
    tablero_ = t;
    t->Jugadores = 1;
    t->QuitaParesEncontrados = false;
    t->MostrarCartaNoGirada = false;
    t->CardImages.assign(36, nullptr);
    t->random = std::make_shared<AzarFijo>(semillaReparto);
    if (!nivel.tableroDef.empty())
      t->initTablero(nivel.filas, nivel.columnas, t->CargaFichasRandom(nivel.tableroDef, nivel.filas, nivel.columnas));
    else
      t->initTablero(nivel.filas, nivel.columnas);
    return *t;
  }

  ResultadoPartida Jugar(const LevelItem& nivel, const PerfilJugador& perfil, std::uint64_t semillaReparto,
                         std::uint64_t semillaJugador) {
    TableroFichas& t = Preparar(nivel, semillaReparto);
    ModeloJugador jugador(perfil, nivel.filas, nivel.columnas, semillaJugador);
    ProgramaModificadores modificadores;
    modificadores.Iniciar({nivel.RotGrados, nivel.RotSegundos, nivel.SwapTiempo, nivel.SwapCantidad});

    ResultadoPartida r;
    float reloj = 0;
    bool pensandoActivo = false;
    float pensando = 0;  // seconds left before the next card is turned
    bool girando = false;
    std::optional<std::pair<Celda, int>> primera;
    std::vector<Celda> bocaAbajo;

    while (t.Estado == enmEstadoTablero::Activo && reloj < kLimiteSegundos) {
      double paso = dt_;
      if (framesLargosEnEspera && pensandoActivo && !t.isTurning && !t.isMoving && !modificadores._isMoving) {
        double hasta = std::min<double>(pensando, engine_.time().maximumDeltaTime);
        if (nivel.RotGrados > 0) hasta = std::min<double>(hasta, modificadores._rotarTiempo);
        if (nivel.SwapCantidad > 0) hasta = std::min<double>(hasta, modificadores._swapTiempo);
        paso = std::max(paso, hasta);
      }
      run_.SetDt(paso);
      run_.Frame();
      const float dt = engine_.time().deltaTime();
      reloj += dt;
      const int swapAntes = t.swapCantidadCartas;
      modificadores.Avanzar(dt, t);
      if (modificadores._rotarGrados > 0) girando = true;
      else if (girando) {
        girando = false;
        ++r.giros;
        jugador.TrasGiro();
      }
      if (t.swapCantidadCartas > 0 && swapAntes == 0) {
        ++r.swaps;
        std::vector<Celda> ciclo;
        for (const auto& ref : t.swapCard)
          if (const MemoryCard* c = ref.get()) ciclo.push_back({c->fila, c->columna});
        jugador.TrasSwap(ciclo);
      }

      // The player waits while a mismatch is shown or something moves, then thinks.
      if (t.isTurning || t.isMoving || modificadores._isMoving) continue;
      if (!pensandoActivo) {
        pensando = jugador.TiempoPensar();
        pensandoActivo = true;
      }
      pensando -= dt;
      if (pensando > 1e-4f) continue;  // a long frame lands on the pick up to float rounding
      pensandoActivo = false;

      bocaAbajo.clear();
      for (int x = 0; x < t.cardBoard.columnas(); ++x)
        for (int y = 0; y < t.cardBoard.filas(); ++y)
          if (const MemoryCard* c = t.cardBoard(x, y).get(); c && !c->matchFound && !c->isTurned) bocaAbajo.push_back({y, x});
      const Celda elegida = jugador.Elegir(bocaAbajo, primera);
      if (elegida.fila < 0) break;
      const int codigo = t.SeleccionarCarta(elegida.fila, elegida.columna, primera ? 2 : 1);
      jugador.Ver(elegida, codigo);
      if (!primera) {
        primera = std::pair{elegida, codigo};
        continue;
      }
      if (codigo == primera->second) jugador.Emparejadas(primera->first, elegida);
      jugador.FinJugada();
      primera.reset();
    }

    r.completa = t.Estado == enmEstadoTablero::Inactivo;
    r.segundos = reloj;
    if (!t.Jugador.empty()) {
      r.movimientos = t.Jugador[0].Movimientos;
      r.puntos = t.Jugador[0].Puntos;
      r.bonus = t.Jugador[0].Bonus;
    }
    r.resultado = CalcularResultado(nivel, reloj, r.puntos);
    return r;
  }

 private:
  double dt_;
  HeadlessBackend backend_;
  Engine engine_;
  HeadlessRunner run_;
  Ref<TableroFichas> tablero_;
};

}  // namespace memoria::calibracion
