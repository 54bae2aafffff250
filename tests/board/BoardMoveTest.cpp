/*
 * Drives a board of cards through whole moves in a headless world and checks the rules around
 * them: layout, misses, pairs, turns, timeouts, removal and ignored touches. Each test builds a
 * grid, selects cards either by a tap, which goes through the camera and a frame, or by Jugada,
 * which calls the board directly, then lets game time run. The outcome is read from the event
 * list, the player counters and the sounds played. Delays are checked from both sides, with one
 * look shortly before the step is due and one shortly after.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BoardWorld.h"
#include "engine/Log.h"

namespace memoria {
namespace {

using Strings = std::vector<std::string>;

// Frames of 0.05 s, half the default step of BoardWorld, so that checks 0.1 s or so either side of
// a delayed step can tell before from after.
struct BoardMoveTest : ::testing::Test {
  BoardWorld w{0.05};
};

TEST_F(BoardMoveTest, TheGridFillsItsContainerEachAxisOnItsOwn) {
  // The container must have its final place before Build, because the board takes its centre and
  // scale from it. An off-centre, non-square area makes the two axes give different results.
  w.contenedor->Place({0.5f, 0.5f}, {800, 500}, {100, -200});
  TableroFichas* t = w.Build(FilasArribaAbajo({{0, 1, 2, 3}, {3, 2, 1, 0}, {4, 4, 5, 5}}));
  const auto corners = w.contenedor->GetWorldCorners();
  const Vec3 bl = w.camera->ScreenToWorldPoint(corners[0]);
  const Vec3 tr = w.camera->ScreenToWorldPoint(corners[2]);
  // Unscaled cards are 1 unit wide with 0.2 between them, so four columns take 4.6 units and three
  // rows 3.4. Each scale is the container's extent divided by that sum, and the cards stretch when
  // the two differ.
  const float sx = (tr.x - bl.x) / (4 * 1.0f + 3 * 0.2f);
  const float sy = (tr.y - bl.y) / (3 * 1.0f + 2 * 0.2f);
  EXPECT_FLOAT_EQ(t->centro.x, (bl.x + tr.x) / 2);
  EXPECT_FLOAT_EQ(t->centro.y, (bl.y + tr.y) / 2);
  EXPECT_FLOAT_EQ(t->transform().localScale().x, sx);
  EXPECT_FLOAT_EQ(t->transform().localScale().y, sy);
  // Card [0, 0] sits half a card inside the bottom-left corner, the last card inside the top-right.
  const Vec3 first = w.Card(0, 0)->transform().position();
  const Vec3 last = w.Card(2, 3)->transform().position();
  EXPECT_NEAR(first.x, bl.x + sx / 2, 1e-4);
  EXPECT_NEAR(first.y, bl.y + sy / 2, 1e-4);
  EXPECT_NEAR(last.x, tr.x - sx / 2, 1e-4);
  EXPECT_NEAR(last.y, tr.y - sy / 2, 1e-4);
  EXPECT_EQ(w.Card(0, 0)->gameObject().tag(), "Carta");
  EXPECT_TRUE(w.Card(0, 0)->transform().IsChildOf(t->transform()));
  EXPECT_EQ(t->Estado, enmEstadoTablero::Activo);
  ASSERT_EQ(t->Jugador().size(), 1u);
  EXPECT_EQ(t->Jugador()[0].Puntos, 0);
}

TEST_F(BoardMoveTest, AMismatchByTouchIsShownThenTurnedBackAfterTiempoError) {
  TableroFichas* t = w.Build(ParesPorColumna(3));
  // In this grid a card's code is its column, so columns 0 and 1 make a miss.
  w.Tap(0, 0);
  EXPECT_TRUE(w.Card(0, 0)->isTurned);
  EXPECT_EQ(w.Card(0, 0)->dibujada()->name, "m0");
  w.Tap(0, 1);
  EXPECT_EQ(w.eventos, (Strings{"Carta 0,0 #1 =0", "Carta 0,1 #2 =1", "FinJugada 0"}));
  EXPECT_TRUE(t->isTurning());
  EXPECT_EQ(t->Jugador()[0].Movimientos, 1);
  EXPECT_EQ(t->Jugador()[0].Puntos, 0);
  EXPECT_EQ(w.Sonidos(), (Strings{"Carta", "Carta"}));
  // At 0.9 s both cards still show, and by 1.1 s they are back. The turn-back therefore falls
  // between the two checks.
  w.Seconds(0.9);
  EXPECT_TRUE(w.Card(0, 0)->isTurned);
  EXPECT_TRUE(w.Card(0, 1)->isTurned);
  w.Seconds(0.2);
  EXPECT_FALSE(t->isTurning());
  EXPECT_FALSE(w.Card(0, 0)->isTurned);
  EXPECT_FALSE(w.Card(0, 1)->isTurned);
  EXPECT_EQ(w.Card(0, 1)->dibujada()->name, "dorso");
  EXPECT_FALSE(t->primeraCarta());
  EXPECT_FALSE(t->segundaCarta());
  EXPECT_EQ(w.eventos.size(), 3u);  // one player: the turn never passes
  EXPECT_EQ(t->jugadorActual(), 0);
}

TEST_F(BoardMoveTest, DelayedStepsFollowGameTimeAndWaitWhileTheTimeScaleIsZero) {
  TableroFichas* t = w.Build(ParesPorColumna(3), 2);
  w.Jugada(0, 0, 0, 1);
  w.world.engine.time().SetTimeScale(0);
  // Far longer than either delay, so a step timed by the real clock instead of game time would
  // have fired here.
  w.Seconds(5);
  EXPECT_TRUE(t->isTurning());
  EXPECT_EQ(t->jugadorActual(), 0);
  w.world.engine.time().SetTimeScale(1);
  // Long enough for both delayed steps, the turn-back and then the turn change.
  w.Seconds(1.2);
  EXPECT_FALSE(t->isTurning());
  EXPECT_EQ(t->jugadorActual(), 1);
}

TEST_F(BoardMoveTest, TwoPlayersScorePairsAsPointsAndTheTurnPassesAt1_1Seconds) {
  TableroFichas* t = w.Build(FilasArribaAbajo({{0, 1}, {1, 0}}), 2);
  ASSERT_EQ(t->Jugador().size(), 2u);
  w.Jugada(0, 0, 0, 1);  // codes 1 and 0: a miss by player 0
  EXPECT_EQ(w.eventos.back(), "FinJugada 0");
  // Between the two steps: the cards are already back and input is free, yet the turn has not
  // passed, so the last event is still the end of the move.
  w.Seconds(1.05);
  EXPECT_FALSE(t->isTurning());
  EXPECT_EQ(w.eventos.back(), "FinJugada 0");
  w.Seconds(0.15);
  EXPECT_EQ(w.eventos.back(), "InicioTurno 1");
  EXPECT_EQ(t->jugadorActual(), 1);

  w.eventos.clear();
  w.Jugada(0, 0, 1, 1);  // codes 1 and 1
  EXPECT_EQ(w.eventos, (Strings{"Carta 0,0 #1 =1", "Carta 1,1 #2 =1", "Par 1"}));
  EXPECT_EQ(t->Jugador()[1].Puntos, 1);
  EXPECT_EQ(t->Jugador()[1].Bonus, 0);
  EXPECT_EQ(t->jugadorActual(), 1);
  // Row 0 is the bottom row {1, 0}, so [1, 0] and [0, 1] both hold code 0. This is the last pair,
  // and the board goes inactive within the call, without any frame.
  w.Jugada(1, 0, 0, 1);
  EXPECT_EQ(t->Jugador()[1].Puntos, 2);
  EXPECT_EQ(t->Jugador()[1].Movimientos, 2);
  EXPECT_EQ(t->Jugador()[0].Movimientos, 1);
  EXPECT_EQ(t->Jugador()[0].Puntos, 0);
  EXPECT_EQ(t->Estado, enmEstadoTablero::Inactivo);
  // Outlasts the 1.1 s turn change, so one wrongly scheduled by the pair would show up as a later
  // event.
  w.Seconds(2);
  EXPECT_EQ(w.eventos.back(), "Par 1");  // no turn change after a pair
}

TEST_F(BoardMoveTest, TimeCountsForThePlayerOnTurnOnlyWhileTheBoardIsActive) {
  TableroFichas* t = w.Build(ParesPorColumna(3), 2);
  w.Seconds(1.0);
  // The tolerance is a little over one 0.05 s frame, which leaves room for the frame Build runs
  // before the test starts.
  EXPECT_NEAR(t->Jugador()[0].Tiempo, 1.0, 0.06);
  t->Estado = enmEstadoTablero::Inactivo;
  w.Seconds(1.0);
  EXPECT_NEAR(t->Jugador()[0].Tiempo, 1.0, 0.06);
  t->Estado = enmEstadoTablero::Activo;
  t->NextPlayer();
  w.Seconds(0.5);
  EXPECT_NEAR(t->Jugador()[0].Tiempo, 1.0, 0.06);
  EXPECT_NEAR(t->Jugador()[1].Tiempo, 0.5, 0.06);
}

TEST_F(BoardMoveTest, SelectingAFaceUpCardReturnsItsCodeAndChangesNothing) {
  TableroFichas* t = w.Build(ParesPorColumna(3));
  EXPECT_EQ(t->SeleccionarCarta(1, 2, 1), 2);
  // Asking for the same card as the second of the move must not pair it with itself: no event, no
  // move counted, no sound and no second turn.
  EXPECT_EQ(t->SeleccionarCarta(1, 2, 2), 2);
  EXPECT_EQ(w.eventos, Strings{"Carta 1,2 #1 =2"});
  EXPECT_EQ(t->Jugador()[0].Movimientos, 0);
  EXPECT_EQ(w.Sonidos(), Strings{"Carta"});
  EXPECT_EQ(w.Card(1, 2)->vueltas, 1);
}

TEST_F(BoardMoveTest, SelectionWorksWhileInactiveAsReplayedMovesNeedIt) {
  TableroFichas* t = w.Build(ParesPorColumna(2), 2);
  t->Estado = enmEstadoTablero::Inactivo;
  w.Jugada(0, 1, 1, 1);
  EXPECT_EQ(t->Jugador()[0].Puntos, 1);
  EXPECT_TRUE(w.Card(1, 1)->matchFound);
}

TEST_F(BoardMoveTest, TurnTimeoutTurnsBackAHalfMoveAndPassesTheTurn) {
  TableroFichas* t = w.Build(ParesPorColumna(3), 2);
  t->SeleccionarCarta(0, 0, 1);
  // With a single card up there is no miss to show, so the card goes back and the turn passes
  // inside the call, with no time run.
  t->FinTiempoTurno();
  EXPECT_FALSE(w.Card(0, 0)->isTurned);
  EXPECT_FALSE(t->primeraCarta());
  EXPECT_EQ(t->jugadorActual(), 1);
  EXPECT_EQ(w.eventos.back(), "InicioTurno 1");

  // During a shown mismatch it does nothing: the scheduled turn-back and turn change happen once.
  w.Jugada(0, 0, 0, 1);
  t->FinTiempoTurno();
  EXPECT_TRUE(w.Card(0, 0)->isTurned);
  EXPECT_EQ(t->jugadorActual(), 1);
  w.Seconds(1.2);
  // With two players a turn passed twice would end on player 1 again, so player 0 here proves a
  // single change.
  EXPECT_EQ(t->jugadorActual(), 0);
  EXPECT_FALSE(w.Card(0, 0)->isTurned);
  EXPECT_FALSE(w.Card(0, 1)->isTurned);
}

TEST_F(BoardMoveTest, TurningBackAMismatchWithACardMissingIsReportedAndInputResumes) {
  TableroFichas* t = w.Build(ParesPorColumna(3));
  w.Jugada(0, 0, 0, 1);
  // The object is destroyed while the turn-back is still pending, so the delayed step finds the
  // first card gone and must still turn the second one and release the input.
  w.world.engine.Destroy(&w.Card(0, 0)->gameObject());  // the first card's object goes
  w.Seconds(1.1);
  EXPECT_EQ(w.crashReports().nonFatals, Strings{"DarVueltaCartasError - primera carta es null"});
  EXPECT_FALSE(t->isTurning());
  EXPECT_FALSE(w.Card(0, 1)->isTurned);
  ASSERT_FALSE(t->segundaCarta());
  t->DarVueltaCartasError();  // with no move recorded, both cards are reported missing
  // One report from the move above plus two from this call, the second card's coming last.
  EXPECT_EQ(w.crashReports().nonFatals.size(), 3u);
  EXPECT_EQ(w.crashReports().nonFatals[2], "DarVueltaCartasError - segunda carta es null");
  w.Tap(0, 2);
  EXPECT_TRUE(w.Card(0, 2)->isTurned);
}

TEST_F(BoardMoveTest, MatchedCardsAreRemovedAfterAThirdOfASecondWhenAsked) {
  w.tablero = nullptr;
  TableroFichas* t = CrearTablero(w.world.engine);
  // Build is not used because it calls initTablero itself, and this option is set before that
  // call. The board is handed to the world afterwards, since Jugada acts on w.tablero.
  t->QuitaParesEncontrados = true;
  t->ContenedorTablero = w.contenedor;
  t->initTablero(2, 3, ParesPorColumna(3));
  w.tablero = t;
  w.Jugada(0, 1, 1, 1);
  w.Seconds(0.2);
  // Checked at 0.2 s and again at 0.4 s, on either side of the third of a second.
  EXPECT_TRUE(t->Carta(0, 1));
  w.Seconds(0.2);
  EXPECT_FALSE(t->Carta(0, 1));
  EXPECT_FALSE(t->Carta(1, 1));
  EXPECT_TRUE(t->Carta(0, 0));
  w.Jugada(0, 0, 1, 0);
  w.Jugada(0, 2, 1, 2);
  // True right after the last pair, before its cards are removed. The cells emptied earlier do not
  // keep the board from counting as finished.
  EXPECT_EQ(t->Estado, enmEstadoTablero::Inactivo);
}

TEST_F(BoardMoveTest, AnEmptyBoardCountsAsComplete) {
  // A code of -1 leaves the cell without a card, so no pair remains to be found.
  TableroFichas* t = w.Build(FilasArribaAbajo({{-1, -1}}));
  EXPECT_TRUE(t->ControlaEstadoTablero());
  EXPECT_EQ(t->Estado, enmEstadoTablero::Inactivo);
  EXPECT_EQ(w.eventos, Strings{"FinTablero"});
}

// Touches that must select nothing. Each case builds its own board with a hole at [1, 0].
TEST(BoardTouch, TouchesThatMustDoNothing) {
  // prepare brings the board to the state under test and may itself make moves; touch is the part
  // that must have no effect.
  struct Case {
    const char* name;
    std::function<void(BoardWorld&)> prepare;
    std::function<void(BoardWorld&)> touch;
  };
  const auto nothing = [](BoardWorld&) {};
  const std::vector<Case> cases = {
      {"empty cell", nothing,
       [](BoardWorld& w) {
         // The bottom row is {0, -1, 2}, so halfway between its columns 0 and 2 lies the hole. The
         // cell is named column first, as in CodeGrid, while Card takes the row first.
         const Vec3 a = w.Card(0, 0)->transform().position(), b = w.Card(0, 2)->transform().position();
         w.TapAt(w.ScreenOf((a + b) * 0.5f));  // [1, 0] holds no card
       }},
      {"gap between cards", nothing,
       [](BoardWorld& w) {
         const Vec3 a = w.Card(1, 0)->transform().position(), b = w.Card(1, 1)->transform().position();
         // Neighbours in the full top row, so the midpoint falls in the space that separates two
         // cards.
         w.TapAt(w.ScreenOf((a + b) * 0.5f));
       }},
      {"outside the board", nothing, [](BoardWorld& w) { w.TapAt({20, 20}); }},
      {"matched card", [](BoardWorld& w) { w.Jugada(0, 2, 1, 2); },
       [](BoardWorld& w) {
         w.Tap(0, 2);
         w.Tap(1, 2);
       }},
      {"inactive board", [](BoardWorld& w) { w.tablero->Estado = enmEstadoTablero::Inactivo; },
       [](BoardWorld& w) {
         w.Tap(0, 0);
         w.Tap(1, 0);
       }},
      {"second finger",
       [](BoardWorld& w) {
         w.world.backend.TouchDown({20, 20}, 0);  // the first finger rests off the board
         w.world.run.Frame();
       },
       [](BoardWorld& w) {
         // The touch lands on a real, face-down card, so only its being the second finger can keep
         // it from selecting.
         const Vec2 card = w.ScreenOf(w.Card(0, 0));
         w.world.backend.TouchDown(card, 1);
         w.world.run.Frame();
         w.world.backend.TouchUp(card, 1);  // lifted in the next frame
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardWorld w;
    w.Build(FilasArribaAbajo({{1, 0, 2}, {0, -1, 2}}));
    c.prepare(w);
    // What prepare did is dropped or taken as the baseline, because the matched-card case has
    // already raised events, played sounds and counted a move.
    w.eventos.clear();
    const std::size_t sounds = w.Sonidos().size();
    const int movimientos = w.tablero->Jugador()[0].Movimientos;
    c.touch(w);
    w.world.run.Frames(3);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(w.eventos.empty()) << w.eventos.front();
    EXPECT_EQ(w.FaceUpUnmatched(), 0);
    EXPECT_EQ(w.tablero->Jugador()[0].Movimientos, movimientos);
    EXPECT_EQ(w.Sonidos().size(), sounds);
    EXPECT_FALSE(w.tablero->primeraCarta());
  }
}

}  // namespace
}  // namespace memoria
