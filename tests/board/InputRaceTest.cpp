#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "BoardWorld.h"
#include "board/ProgramaModificadores.h"
#include "engine/Physics2D.h"

namespace memoria {
namespace {

using Strings = std::vector<std::string>;

// Fast fingers: nothing may turn a third card or score a pair that is not one.
struct InputRaceTest : ::testing::Test {
  BoardWorld w{0.05};
  int maxFaceUp = 0;
  void Frame() {
    w.world.run.Frame();
    maxFaceUp = std::max(maxFaceUp, w.FaceUpUnmatched());
  }
  void Tap(int fila, int columna) {
    w.world.backend.InjectTap(w.ScreenOf(w.Card(fila, columna)));
    Frame();
  }
  int Selections() const {
    int n = 0;
    for (const auto& e : w.eventos) n += e.rfind("Carta", 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(InputRaceTest, TapsDuringTheMismatchDisplayAreIgnored) {
  TableroFichas* t = w.Build(ParesPorColumna(4));
  Tap(0, 0);
  Tap(0, 1);  // miss
  for (int i = 0; i < 18; ++i) {  // 0.9 s of taps on every other card, one per frame
    const int k = i % 4;
    Tap(i % 2, k);
    EXPECT_EQ(t->SeleccionarCarta(1, k, 1), k);
  }
  EXPECT_EQ(maxFaceUp, 2);
  EXPECT_EQ(Selections(), 2);
  EXPECT_EQ(t->Jugador()[0].Movimientos, 1);
  EXPECT_EQ(t->Jugador()[0].Puntos, 0);
  EXPECT_EQ(w.Card(1, 0)->vueltas, 0);
  w.Seconds(0.2);
  EXPECT_EQ(w.FaceUpUnmatched(), 0);
  Tap(1, 2);  // input is back: a new first card
  EXPECT_EQ(w.eventos.back(), "Carta 1,2 #1 =2");
}

TEST_F(InputRaceTest, TappingOneCardTwiceOrAgainLaterNeverMakesAPair) {
  TableroFichas* t = w.Build(ParesPorColumna(3));
  // Two presses on one card in the same frame, then more in the following frames.
  const Vec2 p = w.ScreenOf(w.Card(0, 1));
  w.world.backend.InjectTap(p);
  w.world.backend.InjectTap(p);
  Frame();
  Tap(0, 1);
  Frame();
  Tap(0, 1);
  EXPECT_EQ(Selections(), 1);
  EXPECT_EQ(t->Jugador()[0].Movimientos, 0);
  EXPECT_EQ(t->Jugador()[0].Puntos, 0);
  EXPECT_FALSE(w.Card(0, 1)->matchFound);
  EXPECT_EQ(w.Card(0, 1)->vueltas, 1);
  EXPECT_EQ(maxFaceUp, 1);
  Tap(1, 1);
  EXPECT_EQ(t->Jugador()[0].Movimientos, 1);
  EXPECT_TRUE(w.Card(1, 1)->matchFound);
}

TEST_F(InputRaceTest, TwoFingersLandingTogetherSelectOneCard) {
  TableroFichas* t = w.Build(ParesPorColumna(3));
  w.world.backend.TouchDown(w.ScreenOf(w.Card(0, 0)), 0);
  w.world.backend.TouchDown(w.ScreenOf(w.Card(0, 2)), 1);
  Frame();
  Frame();
  EXPECT_EQ(w.eventos, Strings{"Carta 0,0 #1 =0"});
  EXPECT_EQ(t->Jugador()[0].Movimientos, 0);
}

// Taps every frame while cards move, each on a card where it stands at that moment. Whatever the
// finger lands on is what gets selected, and the rules hold throughout.
void TapWhileMoving(InputRaceTest& test, const std::function<bool()>& moving, const std::function<void()>& step) {
  BoardWorld& w = test.w;
  const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {0, 3}, {1, 3}};
  int frames = 0;
  for (int i = 0; moving() && i < 400; ++i) {
    const auto [fila, columna] = order[i % 8];
    const Vec2 screen = w.ScreenOf(w.Card(fila, columna));
    const Vec2 point = w.camera->ScreenToWorldPoint({screen.x, screen.y, 0}).xy();
    const std::size_t before = w.eventos.size();
    w.world.backend.InjectTap(screen);
    test.Frame();
    if (step) step();
    ++frames;
    if (w.eventos.size() > before) {
      // The cards moved in this frame before the touch was read: the selected one is the card
      // that stood under the finger then.
      const std::string& e = w.eventos[before];
      ASSERT_EQ(e.rfind("Carta ", 0), 0u) << e;
      const MemoryCard* selected = w.Card(e[6] - '0', e[8] - '0');
      EXPECT_TRUE(selected->gameObject().GetComponent<BoxCollider2D>()->ContainsWorldPoint(point)) << e;
    }
    for (int k = 0; k < 4; ++k) ASSERT_EQ(w.Card(0, k)->matchFound, w.Card(1, k)->matchFound) << k;
  }
  EXPECT_GE(frames, 8);
  EXPECT_LE(test.maxFaceUp, 2);
  EXPECT_NE(std::find(w.eventos.begin(), w.eventos.end(), "Par 0"), w.eventos.end());
  EXPECT_NE(std::find(w.eventos.begin(), w.eventos.end(), "FinJugada 0"), w.eventos.end());
}

TEST_F(InputRaceTest, TapsWhileCardsSwapSelectTheCardUnderTheFinger) {
  TableroFichas* t = w.Build(ParesPorColumna(4));
  t->CambiarCartas(8);
  ASSERT_EQ(t->swapCantidadCartas, 8);
  TapWhileMoving(*this, [t] { return t->swapCantidadCartas > 0; }, nullptr);
}

TEST_F(InputRaceTest, TapsWhileTheBoardRotatesSelectTheCardUnderTheFinger) {
  TableroFichas* t = w.Build(ParesPorColumna(4));
  ProgramaModificadores programa;
  programa.Iniciar({90, 100, 0, 0});
  programa._rotarTiempo = 0.05f;  // due on the first step
  TapWhileMoving(
      *this, [&] { return programa._isMoving || t->isMoving || w.world.engine.time().time() < 0.2; },
      [&] { programa.Avanzar(0.05f, *t); });
  EXPECT_NEAR(t->transform().rotation(), 90, 1e-3);
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// Two players: the cards go back at 1.0 s and the turn passes at 1.1 s. A tap in between must
// not start a move that the next player would then inherit.
TEST(TurnChangeRace, TapsBeforeTheTurnPassesAreIgnored) {
  BoardWorld w{0.05};
  TableroFichas* t = w.Build(ParesPorColumna(4), 2);
  w.Tap(0, 0);
  w.Tap(0, 1);  // miss by player 0
  w.Seconds(1.0);
  ASSERT_FALSE(t->isTurning()) << "cards are back";
  ASSERT_EQ(t->jugadorActual(), 0) << "the turn has not passed yet";
  w.Tap(1, 2);
  EXPECT_EQ(w.FaceUpUnmatched(), 0);
  w.Seconds(0.2);
  ASSERT_EQ(t->jugadorActual(), 1);
  w.Tap(1, 2);
  EXPECT_EQ(w.FaceUpUnmatched(), 1) << "the next player's first card";
  EXPECT_EQ(w.eventos.back(), "Carta 1,2 #1 =2");
  // The replay entry of online moves is not a finger: it is never held back.
  t->SeleccionarCarta(0, 2, 2);
  EXPECT_EQ(t->Jugador()[1].Puntos, 1);
}

}  // namespace
}  // namespace memoria
