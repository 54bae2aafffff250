#pragma once
// One single-player game of a level played by a model player on the board's rules alone, frame
// by frame, as the level controller runs it: template or random deal, the modifier schedule,
// moves by row and column, and the controller's scoring. No engine world is built: the rules are
// the board's own (ModeloTablero, ProgramaModificadores), and the few delays the board component
// adds (a miss shown for tiempoError, a swap's second, the cards' spin after a rotation) run here
// on a clock stepped exactly as the engine steps its own, so a game gives what it gives on the
// real board.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/Deal.h"
#include "board/ModeloTablero.h"
#include "board/ProgramaModificadores.h"
#include "engine/Random.h"
#include "modes/LevelItem.h"
#include "modes/Puntuacion.h"
#include "tools/calibrate-levels/ModeloJugador.h"

namespace memoria::calibracion {

// A draw source of its own for the deal, so play k of a level gets the same deal for every model.
class AzarFijo : public IRandomSource {
 public:
  explicit AzarFijo(std::uint64_t semilla) : random_(semilla) {}
  int Range(int minInclusive, int maxExclusive) override { return random_.Range(minInclusive, maxExclusive); }
  float Value() override { return random_.Value(); }

 private:
  Random random_;  // the engine's draw arithmetic (a plain header), so seeds deal as they always did
};

// Mixes seeds so neighbouring plays and levels do not share streams.
inline std::uint64_t MezclarSemilla(std::uint64_t a, std::uint64_t b) {
  std::uint64_t z = a + 0x9E3779B97F4A7C15ull * (b + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Game time as the engine keeps it under a stepped clock: the backend's clock summed in double,
// each frame's step taken as a float and capped, and the game time summed from those steps. The
// same arithmetic keeps every delay landing on the same frame as on the real board.
class RelojSimulado {
 public:
  static constexpr float kMaximoFrame = 1.0f / 3.0f;  // the engine's longest game-time step

  void Frame(double dt) {
    ahora_ += dt;
    const double real = std::max(0.0, ahora_ - ultimo_);
    ultimo_ = ahora_;
    delta_ = std::min(static_cast<float>(real), kMaximoFrame);
    tiempo_ += delta_;
    ++frame_;
  }
  float delta() const { return delta_; }
  double tiempo() const { return tiempo_; }
  std::int64_t frame() const { return frame_; }

 private:
  double ahora_ = 0, ultimo_ = 0, tiempo_ = 0;
  float delta_ = 0;
  std::int64_t frame_ = 0;
};

// The board as the calibration sees it: the rules model plus the component's delays. The
// constants are the component's; a delay runs on the first later frame whose time has reached it.
class TableroSimulado {
 public:
  static constexpr float kTiempoError = 1.0f;       // the board template's tiempoError
  static constexpr float kTiempoSwap = 1.0f;        // TableroFichas::TIEMPO_SWAP
  static constexpr float kTiempoGiroCartas = 1.0f;  // TableroFichas::TIEMPO_GIRO_CARTAS

  TableroSimulado(const RelojSimulado& reloj, IRandomSource& azar) : reloj_(reloj), azar_(azar) {}

  ModeloTablero modelo;
  bool activo = true;  // Estado Activo; the completing pair ends it
  bool isMoving = false;
  int swapCantidadCartas = 0;
  float swapTime = 0;
  std::vector<Casilla> swapCiclo;

  // The board's part of a frame: its update (swap animation, the player's clock), then its due
  // delays in the order they fall due.
  void Frame() {
    if (activo) {
      if (swapCantidadCartas > 0) {
        swapTime += reloj_.delta();
        if (swapTime > kTiempoSwap) TerminarSwap();
      }
      modelo.SumarTiempo(reloj_.delta());
    }
    std::vector<Retardo> vencidos;
    for (auto it = pendientes_.begin(); it != pendientes_.end();) {
      if (it->frame < reloj_.frame() && it->vence <= reloj_.tiempo()) {
        vencidos.push_back(*it);
        it = pendientes_.erase(it);
      } else {
        ++it;
      }
    }
    std::stable_sort(vencidos.begin(), vencidos.end(), [](const Retardo& a, const Retardo& b) { return a.vence < b.vence; });
    for (const Retardo& r : vencidos) {
      if (r.tipo == Retardo::Vuelta) modelo.TerminarFallo();
      else isMoving = false;
    }
  }

  // The move by row and column, as TableroFichas::SeleccionarCarta makes it.
  int SeleccionarCarta(int fila, int columna) {
    const Seleccion s = modelo.Seleccionar(fila, columna);
    if (s.tipo == TipoSeleccion::Segunda) {
      const Jugada j = modelo.Resolver();
      if (j.completa) activo = false;
      if (j.tipo == TipoJugada::Fallo) Programar(Retardo::Vuelta, kTiempoError);
    }
    return modelo.codigos().Get(columna, fila, -1);
  }

  // What ProgramaModificadores asks of a board.
  void CambiarCartas(int cantidad) {
    std::vector<Casilla> ciclo = modelo.CambiarCartas(cantidad, azar_);
    if (ciclo.empty()) return;
    TerminarSwap();
    swapCiclo = std::move(ciclo);
    swapCantidadCartas = static_cast<int>(swapCiclo.size());
    swapTime = 0;
    isMoving = true;
  }
  void GirarTablero(float) {}  // the drawing's; places change when the cards spin
  void RotarFichas(float grados) {
    modelo.Rotar(grados);
    isMoving = true;
    Programar(Retardo::FinGiro, kTiempoGiroCartas);
  }

 private:
  struct Retardo {
    enum Tipo { Vuelta, FinGiro } tipo;
    double vence;
    std::int64_t frame;
  };
  void Programar(Retardo::Tipo tipo, float segundos) {
    pendientes_.push_back({tipo, reloj_.tiempo() + segundos, reloj_.frame()});
  }
  void TerminarSwap() {
    if (swapCantidadCartas <= 0) return;
    swapCantidadCartas = 0;
    isMoving = false;
  }

  const RelojSimulado& reloj_;
  IRandomSource& azar_;
  std::vector<Retardo> pendientes_;
};

struct ResultadoPartida {
  bool completa = false;
  float segundos = 0;  // the controller's clock
  int movimientos = 0;
  int puntos = 0;  // board points, bonuses included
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

  explicit PartidaSimulada(double dt = 0.05) : dt_(dt), paso_(dt) {
    reloj_.Frame(paso_);  // the frame that opened the world the board lived in
  }

  // The deal of a level, as the level controller makes it.
  static CodeGrid Repartir(const LevelItem& nivel, IRandomSource& azar) {
    if (!nivel.tableroDef.empty()) return CargaFichasRandom(nivel.tableroDef, nivel.filas, nivel.columnas, azar);
    return GenerarTablero(nivel.filas, nivel.columnas, azar);
  }

  ResultadoPartida Jugar(const LevelItem& nivel, const PerfilJugador& perfil, std::uint64_t semillaReparto,
                         std::uint64_t semillaJugador) {
    if (jugadas_++ > 0) reloj_.Frame(paso_);  // the frame that removed the last game's board
    AzarFijo azar(semillaReparto);
    TableroSimulado t(reloj_, azar);
    t.modelo.Iniciar(Repartir(nivel, azar), 1);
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
    const ModeloTablero& m = t.modelo;

    while (t.activo && reloj < kLimiteSegundos) {
      double paso = dt_;
      if (framesLargosEnEspera && pensandoActivo && !m.isTurning() && !t.isMoving && !modificadores._isMoving) {
        double hasta = std::min<double>(pensando, RelojSimulado::kMaximoFrame);
        if (nivel.RotGrados > 0) hasta = std::min<double>(hasta, modificadores._rotarTiempo);
        if (nivel.SwapCantidad > 0) hasta = std::min<double>(hasta, modificadores._swapTiempo);
        paso = std::max(paso, hasta);
      }
      paso_ = paso;
      reloj_.Frame(paso);
      t.Frame();
      const float dt = reloj_.delta();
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
        for (const Casilla& c : t.swapCiclo) ciclo.push_back({c.fila, c.columna});
        jugador.TrasSwap(ciclo);
      }

      // The player waits while a mismatch is shown or something moves, then thinks.
      if (m.isTurning() || t.isMoving || modificadores._isMoving) continue;
      if (!pensandoActivo) {
        pensando = jugador.TiempoPensar();
        pensandoActivo = true;
      }
      pensando -= dt;
      if (pensando > 1e-4f) continue;  // a long frame lands on the pick up to float rounding
      pensandoActivo = false;

      bocaAbajo.clear();
      for (int x = 0; x < m.columnas(); ++x)
        for (int y = 0; y < m.filas(); ++y)
          if (const EstadoCarta c = m.Carta(y, x); c.codigo >= 0 && !c.matchFound && !c.isTurned) bocaAbajo.push_back({y, x});
      const Celda elegida = jugador.Elegir(bocaAbajo, primera);
      if (elegida.fila < 0) break;
      const int codigo = t.SeleccionarCarta(elegida.fila, elegida.columna);
      jugador.Ver(elegida, codigo);
      if (!primera) {
        primera = std::pair{elegida, codigo};
        continue;
      }
      if (codigo == primera->second) jugador.Emparejadas(primera->first, elegida);
      jugador.FinJugada();
      primera.reset();
    }

    r.completa = !t.activo;
    r.segundos = reloj;
    r.movimientos = m.Jugador()[0].Movimientos;
    r.puntos = m.Jugador()[0].Puntos;
    r.bonus = m.Jugador()[0].Bonus;
    r.resultado = CalcularResultado(nivel, reloj, r.puntos);
    return r;
  }

 private:
  double dt_;
  double paso_;  // the last frame's length: the frame between two games takes it too
  RelojSimulado reloj_;
  int jugadas_ = 0;
};

}  // namespace memoria::calibracion
