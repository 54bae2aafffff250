#include <gtest/gtest.h>

#include "BoardWorld.h"
#include "engine/SpriteRenderer.h"

namespace memoria {
namespace {

struct MemoryCardTest : ::testing::Test {
  BoardWorld w{0.05};
};

TEST_F(MemoryCardTest, TurningUpHidesTheMarkerForGoodAndCountsEachTimeFaceUp) {
  w.Build(ParesPorColumna(2), 1, /*marcador=*/true);
  MemoryCard* c = w.Card(0, 0);
  EXPECT_TRUE(c->marcadorVisible());
  EXPECT_FALSE(c->isTurned);
  EXPECT_EQ(c->dibujada()->name, "dorso");
  c->TurnCard();
  EXPECT_TRUE(c->isTurned);
  EXPECT_FALSE(c->marcadorVisible());
  EXPECT_EQ(c->dibujada()->name, "m0");
  c->TurnCard();
  EXPECT_FALSE(c->marcadorVisible());
  EXPECT_EQ(c->dibujada()->name, "dorso");
  c->TurnCard();
  EXPECT_EQ(c->vueltas, 2);
  // The renderer shows the new picture from the middle of the 0.2 s flip on.
  auto* r = c->gameObject().GetComponent<SpriteRenderer>();
  w.world.run.Frame();
  EXPECT_EQ(r->sprite->name, "dorso");
  w.world.run.Frames(2);
  EXPECT_EQ(r->sprite->name, "m0");
  w.world.run.Frames(3);
  EXPECT_FLOAT_EQ(r->visualScale.x, 0.5f);  // the 200 px picture drawn at the 1-unit face size
  EXPECT_TRUE(w.Card(0, 1)->marcadorVisible());
}

TEST_F(MemoryCardTest, NoMarkerWhenTheOwnerDoesNotAskForIt) {
  w.Build(ParesPorColumna(2));
  EXPECT_FALSE(w.Card(0, 0)->marcadorVisible());
  EXPECT_FALSE(w.Card(1, 1)->marcadorVisible());
}

TEST_F(MemoryCardTest, HintRevealCountsUnmatchedCardsAndEndsWithEveryUnmatchedCardFaceDown) {
  TableroFichas* t = w.Build(ParesPorColumna(3), 1, true);
  w.Jugada(0, 0, 1, 0);   // matched
  t->SeleccionarCarta(0, 1, 1);  // a half-made move
  t->MostrarCartasHint();
  auto* matched = w.Card(1, 0);
  auto* half = w.Card(0, 1);
  auto* unseen = w.Card(1, 2);
  EXPECT_EQ(matched->gameObject().GetComponent<SpriteRenderer>()->color, Color::Grey());
  EXPECT_EQ(unseen->gameObject().GetComponent<SpriteRenderer>()->color, Color::White());
  EXPECT_EQ(unseen->dibujada()->name, "m2");
  EXPECT_FALSE(unseen->marcadorVisible());
  EXPECT_EQ(matched->vueltas, 1);
  EXPECT_EQ(half->vueltas, 2);
  EXPECT_EQ(unseen->vueltas, 1);
  EXPECT_FALSE(unseen->isTurned);

  t->OcultarCartasHint();
  EXPECT_FALSE(t->primeraCarta());
  EXPECT_FALSE(half->isTurned);
  EXPECT_EQ(half->dibujada()->name, "dorso");
  EXPECT_TRUE(matched->isTurned);
  EXPECT_EQ(matched->dibujada()->name, "m0");
  EXPECT_EQ(matched->gameObject().GetComponent<SpriteRenderer>()->color, Color::White());
  EXPECT_FALSE(unseen->marcadorVisible());  // seen through the hint: no marker any more
  EXPECT_EQ(w.FaceUpUnmatched(), 0);

  // The move starts over: the old first card is a fresh first card, matched cards stay out of play.
  w.eventos.clear();
  w.Tap(1, 0);
  w.Tap(0, 1);
  EXPECT_EQ(w.eventos, std::vector<std::string>{"Carta 0,1 #1 =1"});
  EXPECT_EQ(half->vueltas, 3);
}

TEST_F(MemoryCardTest, AHintDuringTheMismatchDisplayLeavesNoCardStuckFaceUp) {
  TableroFichas* t = w.Build(ParesPorColumna(3));
  w.Jugada(0, 0, 0, 1);
  t->MostrarCartasHint();
  t->OcultarCartasHint();  // ends before the mismatch is turned back
  w.Seconds(1.1);
  EXPECT_FALSE(t->isTurning());
  EXPECT_EQ(w.FaceUpUnmatched(), 0);
  EXPECT_EQ(w.Card(0, 1)->dibujada()->name, "dorso");
  // Every pair can still be found, so the board can be completed.
  w.Jugada(0, 0, 1, 0);
  w.Jugada(0, 1, 1, 1);
  w.Jugada(0, 2, 1, 2);
  EXPECT_EQ(t->Estado, enmEstadoTablero::Inactivo);
}

TEST_F(MemoryCardTest, SpinTurnsByTheGivenAngleAt180DegreesPerSecond) {
  w.Build(ParesPorColumna(2));
  MemoryCard* c = w.Card(0, 0);
  c->Rotar(90);
  w.world.run.Frames(5);  // 0.25 s: 45 degrees
  EXPECT_NEAR(c->transform().localRotation(), 45, 1e-3);
  w.world.run.Frames(10);
  EXPECT_NEAR(c->transform().localRotation(), 90, 1e-3);
  EXPECT_EQ(c->_rotarGrados, 0);
  EXPECT_EQ(c->_rotarGradosPendientes, 0);
  c->Rotar(-30);
  w.world.run.Frames(5);
  EXPECT_NEAR(c->transform().localRotation(), 90, 1e-3);
}

}  // namespace
}  // namespace memoria
