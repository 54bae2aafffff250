// Whole games played twice in lockstep: once on the rules model alone, as the server and the
// calibration tool play them, and once on the board component in a headless world, by touch or
// by cell, with its real delays. After every step the two must agree on every card, counter,
// turn and event, and on where each card is drawn after rotations and swaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>

#include <fmt/format.h>

#include "BoardWorld.h"
#include "board/Deal.h"
#include "board/ModeloTablero.h"

namespace memoria {
namespace {

class Semilla : public IRandomSource {
 public:
  explicit Semilla(std::uint64_t s) : rng_(s) {}
  int Range(int a, int b) override { return b <= a ? a : std::uniform_int_distribution<int>(a, b - 1)(rng_); }
  float Value() override { return std::uniform_real_distribution<float>(0, 1)(rng_); }

 private:
  std::mt19937_64 rng_;
};

struct Caso {
  const char* nombre;
  int filas, columnas, jugadores;
  std::uint64_t semilla;
  int swapCada = 0;  // a swap in the middle of every n-th move (after its first card)
  int swapCantidad = 0;
  int giroCada = 0;  // a rotation before every n-th move
  float grados = 0;
  int tiempoCada = 0;   // a time-out in the middle of every n-th move
  int hintCada = 0;     // a hint reveal in the middle of every n-th move
  bool toques = false;  // cards touched where they stand instead of selected by cell
};

struct Cifras {
  int movimientos = 0, pares = 0, fallos = 0, tiempos = 0, swaps = 0, giros = 0, hints = 0;
};

struct ModelAloneTest : ::testing::TestWithParam<Caso> {};

TEST_P(ModelAloneTest, TheModelAloneGivesWhatTheBoardGives) {
  const Caso& c = GetParam();
  Semilla reparto(c.semilla);
  const CodeGrid grid = GenerarTablero(c.filas, c.columnas, reparto);

  BoardWorld w;
  TableroFichas* t = w.Build(grid, c.jugadores);
  auto azarTablero = std::make_shared<Semilla>(c.semilla + 1);
  t->random = azarTablero;
  ModeloTablero m(grid, c.jugadores);
  Semilla azarModelo(c.semilla + 1);  // the same swap draws as the board's
  std::mt19937 jugador(static_cast<std::uint32_t>(c.semilla));

  // Where the grid's places are drawn at the start: places map to the screen through this.
  const Vec3 p00 = t->Carta(0, 0)->transform().position();
  const Vec3 ex = t->Carta(0, 1)->transform().position() - p00;
  const Vec3 ey = t->Carta(1, 0)->transform().position() - p00;

  std::vector<std::string> eventos;  // what the model says the board announced
  int mov = 0;
  auto Igual = [&](const std::string& paso) {
    SCOPED_TRACE(paso + " en la jugada " + std::to_string(mov));
    ASSERT_EQ(w.eventos, eventos);
    for (int x = 0; x < c.columnas; ++x)
      for (int y = 0; y < c.filas; ++y) {
        const EstadoCarta e = m.Carta(y, x);
        const MemoryCard* card = t->Carta(y, x);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->codigo, e.codigo);
        EXPECT_EQ(card->isTurned, e.isTurned) << y << "," << x;
        EXPECT_EQ(card->matchFound, e.matchFound) << y << "," << x;
        EXPECT_EQ(card->vueltas, e.vueltas) << y << "," << x;
        if (!t->isMoving) {
          const Lugar l = m.LugarDe(y, x);
          const Vec3 donde = p00 + ex * l.x + ey * l.y;
          EXPECT_NEAR(card->transform().position().x, donde.x, 1e-3f) << y << "," << x;
          EXPECT_NEAR(card->transform().position().y, donde.y, 1e-3f) << y << "," << x;
        }
      }
    for (int j = 0; j < m.jugadores(); ++j) {
      EXPECT_EQ(t->Jugador()[j].Movimientos, m.Jugador()[j].Movimientos);
      EXPECT_EQ(t->Jugador()[j].Puntos, m.Jugador()[j].Puntos);
      EXPECT_EQ(t->Jugador()[j].Bonus, m.Jugador()[j].Bonus);
    }
    EXPECT_EQ(t->jugadorActual(), m.jugadorActual());
    EXPECT_EQ(t->isTurning(), m.isTurning());
    EXPECT_EQ(t->paresSeguidos(), m.paresSeguidos());
    EXPECT_EQ(t->Estado == enmEstadoTablero::Inactivo, m.Completo());
  };
  auto Carta = [&](const Seleccion& s) {
    if (s.tipo != TipoSeleccion::Ignorada)
      eventos.push_back("Carta " + std::to_string(s.casilla.fila) + "," + std::to_string(s.casilla.columna) + " #" +
                        std::to_string(s.nroCarta) + " =" + std::to_string(s.codigo));
  };
  auto Elegir = [&]() -> Casilla {
    std::vector<Casilla> libres;
    for (int x = 0; x < c.columnas; ++x)
      for (int y = 0; y < c.filas; ++y)
        if (m.Seleccionable(y, x)) libres.push_back({y, x});
    // Half the second cards are the partner, when it is still face down: pairs and misses mix.
    if (const auto p = m.primera(); p && jugador() % 2 == 0)
      for (const Casilla& k : libres)
        if (m.Carta(k.fila, k.columna).codigo == m.Carta(p->fila, p->columna).codigo) return k;
    return libres.empty() ? Casilla{} : libres[jugador() % libres.size()];
  };
  // A touch on a moving card may land on another one passing over it: a touch only at rest.
  auto Tocar = [&](Casilla k) {
    if (c.toques && !t->isMoving) w.Tap(k.fila, k.columna);
    else t->SeleccionarCarta(k.fila, k.columna, m.primera() ? 2 : 1);
  };

  Cifras cifras;
  for (mov = 1; !m.Completo() && mov < 300; ++mov) {
    if (c.giroCada && mov % c.giroCada == 0) {
      if (t->isMoving) w.Seconds(1.2);  // a rotation waits for a running swap, as the schedule makes it
      t->GirarTablero(c.grados);        // the controller's turn of the board, then the cards' spin
      t->RotarFichas(c.grados);
      m.Rotar(c.grados);
      w.Seconds(1.2);
      ++cifras.giros;
      Igual("giro");
    }
    const Casilla a = Elegir();
    if (a.fila < 0) break;
    Tocar(a);
    Carta(m.Seleccionar(a.fila, a.columna));
    Igual("primera carta");
    if (c.swapCada && mov % c.swapCada == 0) {
      t->CambiarCartas(c.swapCantidad);
      if (!m.CambiarCartas(c.swapCantidad, azarModelo).empty()) ++cifras.swaps;
      Igual("swap");  // the second card is taken while the cards move
    }
    if (c.tiempoCada && mov % c.tiempoCada == 0) {
      t->FinTiempoTurno();
      const VueltaAtras v = m.FinTiempoTurno();
      if (v.turnoPasado) eventos.push_back("InicioTurno " + std::to_string(m.jugadorActual()));
      ++cifras.tiempos;
      w.Seconds(1.2);
      Igual("fin de tiempo");
      continue;
    }
    if (c.hintCada && mov % c.hintCada == 0) {
      t->MostrarCartasHint();
      m.MostrarHint();
      Igual("hint");
      t->OcultarCartasHint();
      m.OcultarHint();
      ++cifras.hints;
      Igual("fin del hint");
      continue;
    }
    const Casilla b = Elegir();
    if (b.fila < 0) break;
    Tocar(b);
    const Seleccion s = m.Seleccionar(b.fila, b.columna);
    Carta(s);
    if (s.tipo != TipoSeleccion::Segunda) {
      Igual("segunda carta ignorada");
      continue;
    }
    const Jugada j = m.Resolver();
    ++cifras.movimientos;
    if (j.tipo == TipoJugada::Par) {
      ++cifras.pares;
      if (j.completa) eventos.push_back("FinTablero");
      eventos.push_back("Par " + std::to_string(j.jugador));
      w.Seconds(0.2);
      Igual("par");
    } else {
      ++cifras.fallos;
      eventos.push_back("FinJugada " + std::to_string(j.jugador));
      Igual("fallo mostrado");
      w.Seconds(1.2);  // the board turns the cards back at 1.0 s and passes the turn at 1.1 s
      m.TerminarFallo();
      if (m.jugadores() > 1) eventos.push_back("InicioTurno " + std::to_string(m.PasarTurno()));
      Igual("fallo resuelto");
    }
    if (HasFatalFailure()) return;
  }
  w.Seconds(1.2);  // a swap still running settles
  Igual("fin");
  EXPECT_TRUE(m.Completo());
  std::cout << fmt::format(
      "{:<22} {}x{} {}j: {} jugadas, {} pares, {} fallos, {} fin de tiempo, {} swaps, {} giros, {} hints; "
      "puntos {}\n",
      c.nombre, c.filas, c.columnas, c.jugadores, cifras.movimientos, cifras.pares, cifras.fallos, cifras.tiempos, cifras.swaps,
      cifras.giros, cifras.hints, m.Jugador()[0].Puntos);
}

INSTANTIATE_TEST_SUITE_P(
    Partidas, ModelAloneTest,
    ::testing::Values(Caso{"un jugador", 4, 3, 1, 11}, Caso{"un jugador, toques", 4, 4, 1, 12, 0, 0, 0, 0, 0, 0, true},
                      Caso{"dos jugadores", 4, 4, 2, 13}, Caso{"dos, fin de tiempo", 4, 3, 2, 14, 0, 0, 0, 0, 3},
                      Caso{"swaps a mitad", 5, 4, 1, 15, 2, 4}, Caso{"swaps y toques", 4, 4, 2, 16, 3, 5, 0, 0, 0, 0, true},
                      Caso{"giros de 180", 4, 3, 1, 17, 0, 0, 3, 180}, Caso{"giros de 90", 4, 4, 2, 21, 0, 0, 2, 90},
                      Caso{"giros, swaps, tiempo", 4, 4, 2, 18, 4, 3, 2, 90, 5}, Caso{"hints", 4, 4, 1, 19, 0, 0, 0, 0, 0, 3},
                      Caso{"todo a la vez", 6, 4, 2, 20, 3, 6, 4, 180, 5, 7, true}),
    [](const ::testing::TestParamInfo<Caso>& p) { return "Caso" + std::to_string(p.index); });

}  // namespace
}  // namespace memoria
