// Whole games on fixed seeds, played by touch through the real scenes, compared with figures
// recorded from an earlier build: a change that alters a deal, a draw, a score, a turn or the end
// of a game fails here even where every rule test still passes. The player knows the board only
// through the board's events, so the same play follows from the same deal.
#include "scenes/GameSceneFixture.h"

#include <cstdint>
#include <map>
#include <set>

#include <fmt/format.h>

#include "engine/ui/Graphic.h"

namespace memoria {
namespace {

using testing::GameSceneTest;
using Celda = std::pair<int, int>;  // fila, columna

// A template with holes and a fixed pair (motif 7), turning and swapping while it is played.
constexpr const char* kLadderSeeded = R"({"levelList": [
  {"levelName": "semilla", "filas": 4, "columnas": 5, "tema": "c_animales", "puntos1Estrella": 500,
   "puntos2Estrella": 1500, "puntos3Estrella": 2500, "MinTiempo": 20, "MaxTiempo": 120, "puntosTiempo": 800,
   "RotGrados": 90, "RotSegundos": 7, "SwapTiempo": 5, "SwapCantidad": 3,
   "tableroDef": [99, 99, 99, 99, 99,
                  99, -1,  7, -1, 99,
                  99, 99,  7, 99, 99,
                  99, 99, 99, 99, 99]}
]})";
constexpr const char* kQuickSeeded = R"({"levelList": [
  {"levelName": "2x2", "filas": 2, "columnas": 2},
  {"levelName": "4x4", "filas": 4, "columnas": 4, "RotGrados": 180, "RotSegundos": 9, "SwapTiempo": 4,
   "SwapCantidad": 4}
]})";

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
  return h;
}

// Remembers every face it has seen and plays a known pair when it has one, else the first card
// it has not seen yet, scanning column by column. It learns only from the board's events.
struct JugadorPorEventos {
  std::map<Celda, int> visto;
  std::set<Celda> emparejadas;
  std::vector<Celda> jugada;  // cells of the move in progress
  std::string transcript;
  int selecciones = 0, pares = 0, fallos = 0, turnos = 0, finales = 0;

  void Escuchar(TableroFichas& t) {
    t.CartaSeleccionada.Subscribe([this](int f, int c, int n, int code) {
      visto[{f, c}] = code;
      if (n == 1) jugada.clear();
      jugada.push_back({f, c});
      ++selecciones;
      transcript += fmt::format("S{},{}#{}={} ", f, c, n, code);
    });
    t.ParEncontrado.Subscribe([this](int j) {
      for (const Celda& c : jugada) emparejadas.insert(c);
      ++pares;
      transcript += fmt::format("P{} ", j);
    });
    t.FinJugada.Subscribe([this](int j) {
      ++fallos;
      transcript += fmt::format("F{} ", j);
    });
    t.InicioTurno.Subscribe([this](int j) {
      ++turnos;
      transcript += fmt::format("T{} ", j);
    });
    t.FinTablero.Subscribe([this] {
      ++finales;
      transcript += "E ";
    });
  }

  // The cell to touch next among `celdas` (the cells holding a card, in scan order).
  Celda Elegir(const std::vector<Celda>& celdas) const {
    const bool segunda = jugada.size() == 1;
    auto libre = [&](const Celda& c) { return !emparejadas.count(c) && !(segunda && c == jugada[0]); };
    if (segunda) {
      const int code = visto.at(jugada[0]);
      for (const Celda& c : celdas)
        if (libre(c) && visto.count(c) && visto.at(c) == code) return c;
    } else {
      for (const Celda& a : celdas) {
        if (!libre(a) || !visto.count(a)) continue;
        for (const Celda& b : celdas)
          if (b != a && libre(b) && visto.count(b) && visto.at(b) == visto.at(a)) return a;
      }
    }
    for (const Celda& c : celdas)
      if (libre(c) && !visto.count(c)) return c;
    for (const Celda& c : celdas)
      if (libre(c)) return c;
    return {-1, -1};
  }
};

struct SeededGamesTest : GameSceneTest {
  void SetUp() override {
    GameSceneTest::SetUp();
    testing::WriteFile(assets / "Niveles/LevelList.json", kLadderSeeded);
    testing::WriteFile(assets / "Niveles/JuegoRapidoList.json", kQuickSeeded);
    for (const char* clip : {"Carta", "EncuentraPareja", "Lucky", "Combo", "Combo2"})
      testing::WriteWav(assets / "Sounds" / (std::string(clip) + ".wav"), 0.1f);
  }

  static std::vector<Celda> Celdas(TableroFichas& t, int filas, int columnas) {
    std::vector<Celda> out;
    for (int c = 0; c < columnas; ++c)
      for (int f = 0; f < filas; ++f)
        if (t.Carta(f, c)) out.push_back({f, c});
    return out;
  }
  static std::string Reparto(TableroFichas& t, int filas, int columnas) {
    std::string out;
    for (int f = filas - 1; f >= 0; --f) {
      for (int c = 0; c < columnas; ++c) {
        const MemoryCard* card = t.Carta(f, c);
        out += card ? std::to_string(card->codigo) : std::string(".");
        out += c + 1 < columnas ? " " : "";
      }
      out += f > 0 ? "/" : "";
    }
    return out;
  }

  // Where each card stands on the screen, in whole pixels: what the rotations and swaps did.
  std::string Disposicion(TableroFichas& t, const std::vector<Celda>& celdas) {
    std::string out;
    for (const Celda& c : celdas) {
      const Vec2 p = ScreenOf(*t.Carta(c.first, c.second));
      out += fmt::format("{}{:.0f},{:.0f}", out.empty() ? "" : " ", p.x, p.y);
    }
    return out;
  }

  // Touches until the game ends (or a bound is hit): a little thought before each card, and
  // after a miss long enough for the cards to go back and the turn to pass.
  template <class Controller>
  int Jugar(Controller* lm, JugadorPorEventos& jugador, const std::vector<Celda>& celdas) {
    int toques = 0;
    while (lm->EstadoJuego == enmEstadoJuego::Activo && toques < 300) {
      const Celda c = jugador.Elegir(celdas);
      if (c.first < 0) break;
      const int fallosAntes = jugador.fallos;
      TapCard(*Board(lm), c.first, c.second);
      ++toques;
      Frames(jugador.fallos > fallosAntes ? 12 : 3);
    }
    return toques;
  }
};

TEST_F(SeededGamesTest, LadderLevelWithModifiersGivesTheRecordedGame) {
  Open("Progresivo", {{"nivel", "1"}, {"t_juego", "normal"}});
  LevelManager* lm = Single();
  ASSERT_NE(lm, nullptr);
  ASSERT_TRUE(world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5));
  TableroFichas* board = Board(lm);
  ASSERT_NE(board, nullptr);
  const std::vector<Celda> celdas = Celdas(*board, 4, 5);
  ASSERT_EQ(celdas.size(), 18u);
  EXPECT_EQ(Reparto(*board, 4, 5), "24 28 30 24 12/14 . 7 . 11/3 14 7 28 11/19 3 30 19 12");

  JugadorPorEventos jugador;
  jugador.Escuchar(*board);
  const int toques = Jugar(lm, jugador, celdas);
  Frames(30);

  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado) << jugador.transcript;
  EXPECT_EQ(jugador.finales, 1);
  EXPECT_EQ(toques, 26);
  EXPECT_EQ(jugador.selecciones, 26);
  EXPECT_EQ(jugador.pares, 9);
  EXPECT_EQ(jugador.fallos, 4);
  EXPECT_EQ(jugador.turnos, 0) << "one player: the turn never passes";
  EXPECT_EQ(lm->txtMovimientos->text, "13") << "the header counts the move that ends the game";
  EXPECT_EQ(lm->resultado.segundos, 16);
  EXPECT_EQ(lm->resultado.bonusTiempo, 800);
  EXPECT_EQ(lm->resultado.total, 2450);
  EXPECT_EQ(lm->resultado.estrellas, 2);
  EXPECT_EQ(lm->txtPuntos->text, "2450");
  EXPECT_EQ(PlayedSounds("Lucky"), 1);
  EXPECT_EQ(PlayedSounds("Combo") + PlayedSounds("Combo2"), 5);
  EXPECT_EQ(PlayedSounds("EncuentraPareja"), 8);
  EXPECT_EQ(lm->txtTiempo->text, "00:16");
  EXPECT_EQ(Disposicion(*board, celdas),
            "133,950 947,950 947,746 947,1153 744,1153 744,950 744,543 540,1153 540,950 540,746 540,543 336,1153 336,950 "
            "336,543 133,746 947,543 133,543 133,1153");
  EXPECT_EQ(Fnv1a(jugador.transcript), 4416136553353308288u) << jugador.transcript;
}

TEST_F(SeededGamesTest, TwoPlayerGameWithModifiersGivesTheRecordedGame) {
  LevelManagerVs* lm = StartTwoPlayers();
  ASSERT_NE(lm, nullptr);
  TableroFichas* board = Board(lm);
  ASSERT_NE(board, nullptr);
  const std::vector<Celda> celdas = Celdas(*board, 4, 4);
  ASSERT_EQ(celdas.size(), 16u);
  EXPECT_EQ(Reparto(*board, 4, 4), "24 30 24 12/14 28 28 11/3 14 19 11/19 3 30 12");

  JugadorPorEventos jugador;
  jugador.Escuchar(*board);
  const int toques = Jugar(lm, jugador, celdas);
  Frames(20);

  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado) << jugador.transcript;
  EXPECT_EQ(jugador.finales, 1);
  EXPECT_EQ(toques, 25);
  EXPECT_EQ(jugador.selecciones, 24) << "one touch fell on a card in motion";
  EXPECT_EQ(jugador.pares, 8);
  EXPECT_EQ(jugador.fallos, 4);
  EXPECT_EQ(jugador.turnos, 4);
  EXPECT_EQ(lm->txtMovimientos[0]->text, "2");
  EXPECT_EQ(lm->txtMovimientos[1]->text, "6");
  EXPECT_EQ(lm->turnoJugador, 0);
  EXPECT_EQ(PlayedSounds("CambioTurno"), 4);
  EXPECT_EQ(PlayedSounds("Lucky") + PlayedSounds("Combo") + PlayedSounds("Combo2"), 0) << "no bonus with two players";
  EXPECT_EQ(Disposicion(*board, celdas),
            "155,976 925,976 668,720 925,463 668,1233 668,976 925,1233 668,463 412,1233 412,976 412,720 412,463 155,720 "
            "155,463 925,720 155,1233");
  EXPECT_EQ(Fnv1a(jugador.transcript), 1017534101619998291u) << jugador.transcript;
}

}  // namespace
}  // namespace memoria
