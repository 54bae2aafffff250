/*
 * Plays scripted two-player matches in the game's own scene and checks the turns, scores, sounds,
 * end screen and the way back out. StartGame comes first in each test because it sets lm, which
 * the tapping helpers use to reach the board. A match is then a row of finds and misses: a found
 * pair scores a point and keeps the turn, while a miss hands it over, so the order of the calls
 * decides who gets which points. Game time moves 0.1 s a frame, which is what the frame counts
 * below rely on.
 */
#include "scenes/GameSceneFixture.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "modes/UIGameOverVs.h"
#include "ui/Palette.h"

namespace memoria {
namespace {

using testing::GameSceneTest;

struct TwoPlayerTest : GameSceneTest {
  LevelManagerVs* lm = nullptr;
  // Returns with the countdown over and the board taking taps. It fills lm instead of returning it
  // because the ASSERT macros work only in functions that return void.
  void StartGame() {
    Open("JuegoMultijugador", {{"nivel", "2"}, {"t_juego", "vs"}, {"tema", "c_frutas"}});
    lm = Versus();
    ASSERT_NE(lm, nullptr);
    Frames(3);
    ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::PreActivo) << "the countdown runs";
    EXPECT_TRUE(lm->ContadorPanel->activeSelf());
    world->backend.InjectBack();
    Frames(1);
    EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::PreActivo) << "the back key waits for the countdown";
    EXPECT_FALSE(lm->PausaUI->activeSelf());
    ASSERT_TRUE(world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5));
    EXPECT_FALSE(lm->ContadorPanel->activeSelf());
    EXPECT_EQ(Board(lm)->Estado, enmEstadoTablero::Activo);
  }
  TableroFichas& B() { return *Board(lm); }
  // No wait is needed afterwards: the finder keeps the turn, so finds can follow one another
  // directly.
  void Find(const std::pair<std::pair<int, int>, std::pair<int, int>>& pair) {
    TapCard(B(), pair.first.first, pair.first.second);
    TapCard(B(), pair.second.first, pair.second.second);
  }
  // Turns two cards of different pairs, then waits for the turn to pass.
  void Miss(const std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>>& pairs, std::size_t a, std::size_t b) {
    // Players are numbered 0 and 1, so 1 - before is the other one and the helper serves either
    // turn. Pairs a and b must differ and both be unfound, or the two taps make no miss.
    const int before = B().jugadorActual();
    TapCard(B(), pairs[a].first.first, pairs[a].first.second);
    TapCard(B(), pairs[b].first.first, pairs[b].first.second);
    // The miss is 0.1 s old now; the cards go back at 1.0 s and the turn passes at 1.1 s.
    Frames(8);
    EXPECT_EQ(B().jugadorActual(), before) << "still the same player at 0.9 s";
    Frames(2);
    EXPECT_EQ(B().jugadorActual(), before) << "cards back at 1.0 s, turn not yet passed";
    Frames(1);
    EXPECT_EQ(B().jugadorActual(), 1 - before) << "the turn passes at 1.1 s";
  }
};

TEST_F(TwoPlayerTest, TieWithTurnSoundsOnEveryRealChange) {
  StartGame();
  EXPECT_EQ(PlayedSounds("CambioTurno"), 0) << "the first turn is shown without the sound";
  // FondoInactivo is on for the player who is waiting, so one of the two is on at a time and they
  // swap with the turn.
  EXPECT_FALSE(lm->FondoInactivo[0]->activeSelf());
  EXPECT_TRUE(lm->FondoInactivo[1]->activeSelf());
  const auto pairs = Pairs(B());
  ASSERT_EQ(pairs.size(), 6u);

  for (std::size_t i = 0; i < 3; ++i) Find(pairs[i]);
  EXPECT_EQ(B().Jugador()[0].Puntos, 3) << "a pair is one point and the finder goes on";
  EXPECT_EQ(B().jugadorActual(), 0);
  // Pairs 0 to 2 are already found, so the miss uses later ones. Their cards go back and the other
  // player finds them below with pair 5: three points each, a tie.
  Miss(pairs, 3, 4);
  EXPECT_EQ(PlayedSounds("CambioTurno"), 1);
  EXPECT_TRUE(lm->FondoInactivo[0]->activeSelf());
  EXPECT_FALSE(lm->FondoInactivo[1]->activeSelf());
  for (std::size_t i = 3; i < 6; ++i) Find(pairs[i]);
  Frames(2);

  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  UIGameOverVs* screen = lm->GameOver.get();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->gameObject().activeInHierarchy());
  EXPECT_EQ(screen->txtScore1->text, "3");
  EXPECT_EQ(screen->txtScore2->text, "3");
  EXPECT_EQ(screen->txtWin->text, "GameOverVs.Tie");
  EXPECT_EQ(lm->txtMovimientos[0]->text, "3");
  EXPECT_EQ(lm->txtMovimientos[1]->text, "3");
  EXPECT_EQ(PlayedSounds("Gana"), 1);
  // Two more seconds on the end screen: a game recorded again in a later frame would push the
  // count past 1.
  Frames(20);
  EXPECT_EQ(GlobalDataManager::Instance(engine()).CantJugadasHistoricas(), 1) << "recorded once";
  EXPECT_TRUE(GlobalDataManager::Instance(engine()).datos().datosNiveles.empty()) << "no per-level record";
}

// The game's own scenes only: the back button must reach one that the game really has.
TEST_F(TwoPlayerTest, BackFromTheEndScreenLandsOnARealScene) {
  StartGame();
  for (const auto& pair : Pairs(B())) Find(pair);
  // The end panel comes in once the last pair has been seen.
  Frames(static_cast<int>((ui::kEndPanelDelay + ui::kPanelEntrance) / 0.1f) + 2);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  GameObject* back = engine().Find("MainCanvas/GameOverUI/Panel/btnVolver");
  ASSERT_NE(back, nullptr);
  world->backend.InjectTap(back->GetComponent<RectTransform>()->ScreenRect().Center());
  Frames(3);
  const std::string scene = engine().scenes().activeSceneName();
  EXPECT_TRUE(engine().scenes().Has(scene)) << scene;
  // The expected scene depends on what is registered: the multiplayer deck if the game has it,
  // otherwise the menu.
  EXPECT_EQ(scene, engine().scenes().Has(UIGameOverVs::kEscenaMazoMulti) ? "M_Deck_Multi" : "Menu");
  EXPECT_EQ(Versus(), nullptr) << "the game is gone";
  EXPECT_NE(engine().Find("MainCanvas"), nullptr) << "the scene was built";
  EXPECT_EQ(SceneParam::Get(engine(), SceneParam::kTipoJuego), "vs");
}

TEST_F(TwoPlayerTest, ScoreChangesInTheFrameOfThePair) {
  StartGame();
  const auto pairs = Pairs(B());
  TapCard(B(), pairs[0].first.first, pairs[0].first.second);
  // The second card is touched for a single frame, since any further frame would hide a label that
  // lags behind the score.
  TouchCardOneFrame(B(), pairs[0].second.first, pairs[0].second.second);
  ASSERT_EQ(B().Jugador()[0].Puntos, 1) << "the pair landed in this frame";
  EXPECT_EQ(lm->txtMovimientos[0]->text, "1");
  EXPECT_EQ(lm->txtMovimientos[1]->text, "0");
}

TEST_F(TwoPlayerTest, RedWinAndPauseResumeWithTheBackKey) {
  StartGame();
  const auto pairs = Pairs(B());
  Miss(pairs, 0, 1);
  world->backend.InjectBack();
  Frames(1);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
  EXPECT_TRUE(lm->PausaUI->activeSelf());
  world->backend.InjectBack();
  Frames(1);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
  Miss(pairs, 0, 1);  // red misses too: back to blue
  Miss(pairs, 0, 1);  // and blue again: red's turn
  // Three misses pass the turn 0 to 1, 1 to 0 and 0 to 1. A count of exactly 3 also shows that
  // pausing and resuming played no turn sound.
  EXPECT_EQ(PlayedSounds("CambioTurno"), 3);
  // Red holds the turn and never misses, so all six pairs are red's and the score ends 0 to 6.
  for (const auto& pair : pairs) Find(pair);
  Frames(2);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  EXPECT_EQ(lm->GameOver->txtScore1->text, "0");
  EXPECT_EQ(lm->GameOver->txtScore2->text, "6");
  EXPECT_EQ(lm->GameOver->txtWin->text, "GameOverVs.RedWin");
  EXPECT_EQ(lm->_codNivelLog, 20002);
}

}  // namespace
}  // namespace memoria
