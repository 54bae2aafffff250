// Hints in a single-player game: the three-second look, the button's badges, and the hint
// screen's rewarded video.
#include "scenes/GameSceneFixture.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "modes/BotonHint.h"
#include "modes/MenuHint.h"
#include "services/AdsControl.h"
#include "support/RecordingServices.h"
#include "support/ServiceStandIns.h"

namespace memoria {
namespace {

using testing::GameSceneTest;
using testing::OnAnotherThread;
using testing::ScriptedAdNetwork;

// Drives a one-player level with a set number of hints and a scripted ad network. Start builds the
// level, Tap presses a button by object name, and FacesShown counts what the board draws. Tests
// that loop over cases call SetUp again for each, so one case's level and spent hints do not reach
// the next.
struct HintTest : GameSceneTest {
  // Shared with the game's services, so a test can raise ad events on the same object the game
  // listens to. Start hands over whatever this points to at that moment, so a replacement must be
  // set before Start.
  std::shared_ptr<ScriptedAdNetwork> ads = std::make_shared<ScriptedAdNetwork>();

  // Returns the level once play is active, with the given hints. The checks here do not stop the
  // test, so callers assert the pointer themselves.
  LevelManager* Start(int hints) {
    InstallRecordingServices(engine());
    // Must follow InstallRecordingServices, so that the scripted network is the one in place when
    // the scene opens.
    ServicesOf(engine()).ads = ads;
    world->run.SetDt(1.0 / 60.0);
    Open("Progresivo", {{"nivel", "1"}, {"t_juego", "normal"}});
    LevelManager* lm = Single();
    EXPECT_TRUE(lm && world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5));
    // The count is written behind the button's back, so SetButton has to redraw its badge
    // afterwards.
    GlobalDataManager::Instance(engine()).SetHints(hints);
    if (lm && lm->botonHint) lm->botonHint->SetButton();
    return lm;
  }
  // Goes through the input backend at the centre of the object's rectangle, as a finger would; the
  // two frames let the tap be handled before the caller looks. A missing object ends Tap but not
  // the calling test.
  void Tap(const char* name) {
    GameObject* o = engine().Find(name);
    ASSERT_NE(o, nullptr) << name;
    world->backend.InjectTap(o->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(2);
  }
  int Hints() { return GlobalDataManager::Instance(engine()).Hints(); }
  // Cards showing their face, matched or not.
  int FacesShown(TableroFichas& board) {
    // Judged by the picture drawn, not by isTurned, so a card revealed by a hint counts too. Empty
    // cells are skipped.
    int n = 0;
    for (int f = 0; f < board.CantidadFilas(); ++f)
      for (int c = 0; c < board.CantidadColumnas(); ++c)
        if (MemoryCard* card = board.Carta(f, c); card && card->dibujada() == card->imagen) ++n;
    return n;
  }
};

TEST_F(HintTest, AHintShowsEveryCardForThreeSecondsThenPlayGoesOn) {
  LevelManager* lm = Start(2);
  ASSERT_TRUE(lm);
  TableroFichas& board = *Board(lm);
  EXPECT_EQ(lm->botonHint->txtContador->text, "2");
  Tap("HintButton");
  EXPECT_EQ(Hints(), 1);
  EXPECT_EQ(lm->botonHint->txtContador->text, "1");
  EXPECT_EQ(FacesShown(board), 4);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
  EXPECT_EQ(board.Estado, enmEstadoTablero::Inactivo);
  EXPECT_FLOAT_EQ(engine().time().timeScale(), 1) << "the hint pauses the game, not time";
  const float clock = lm->TiempoSegundos;
  // Tap already ran two frames, so this reaches about 2.93 s of the reveal, just short of three;
  // the 0.2 s below takes it to about 3.13 s, just past the end.
  world->run.Seconds(2.9);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
  EXPECT_FLOAT_EQ(lm->TiempoSegundos, clock) << "the game's clock stands still";
  world->run.Seconds(0.2);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
  EXPECT_EQ(board.Estado, enmEstadoTablero::Activo);
  EXPECT_EQ(FacesShown(board), 0);
}

// Each case brings the level into a state where a hint must be refused. With five hints in hand, a
// refusal cannot come from having none left.
TEST_F(HintTest, AHintDuringPauseAnotherRevealOrAfterTheEndDoesNothing) {
  struct Case {
    const char* name;
    std::function<void(HintTest&, LevelManager&)> before;
  } cases[] = {
      {"paused", [](HintTest& t, LevelManager&) { t.Tap("btnPausa"); }},
      {"during a reveal", [](HintTest& t, LevelManager&) { t.Tap("HintButton"); }},
      {"after the end",
       [](HintTest& t, LevelManager& lm) {
         // Each entry holds the two positions of a matching pair, so tapping both cards of each
         // one completes the board.
         for (const auto& [a, b] : t.Pairs(*t.Board(&lm))) {
           t.TapCard(*t.Board(&lm), a.first, a.second);
           t.TapCard(*t.Board(&lm), b.first, b.second);
         }
         ASSERT_EQ(lm.EstadoJuego, enmEstadoJuego::Terminado);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    LevelManager* lm = Start(5);
    ASSERT_TRUE(lm);
    ads = std::make_shared<ScriptedAdNetwork>();
    c.before(*this, *lm);
    // Read after the case's own step, since the reveal case has already spent one: 4 must stay 4,
    // not 5.
    const int hints = Hints();
    const auto estado = lm->EstadoJuego;
    // Called directly rather than through the button, so the refusal is tested in the level
    // itself.
    lm->Hint();
    Frames(2);
    EXPECT_EQ(Hints(), hints);
    EXPECT_EQ(lm->EstadoJuego, estado);
    EXPECT_FALSE(Active("HintUI"));
  }
}

TEST_F(HintTest, AHintDuringAMismatchLeavesEveryUnmatchedCardFaceDown) {
  LevelManager* lm = Start(1);
  ASSERT_TRUE(lm);
  TableroFichas& board = *Board(lm);
  const auto pairs = Pairs(board);
  // One card of each pair: a mismatch, on show for its second.
  TapCard(board, pairs[0].first.first, pairs[0].first.second);
  // The first cards of two different pairs cannot match, and the hint is tapped while they are
  // still up.
  TapCard(board, pairs[1].first.first, pairs[1].first.second);
  Tap("HintButton");
  EXPECT_EQ(FacesShown(board), 4);
  world->run.Seconds(3.1);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
  // Half a second more at 60 frames a second, so that a late turn left over from the mismatch
  // would show.
  Frames(30);
  EXPECT_EQ(FacesShown(board), 0);
  for (int f = 0; f < board.CantidadFilas(); ++f)
    for (int c = 0; c < board.CantidadColumnas(); ++c) EXPECT_FALSE(board.Carta(f, c)->isTurned);
  // And play goes on from a clean move.
  TapCard(board, pairs[0].first.first, pairs[0].first.second);
  // These two match only if neither card of the interrupted move is still counted as the first
  // pick.
  TapCard(board, pairs[0].second.first, pairs[0].second.second);
  EXPECT_TRUE(board.Carta(pairs[0].first.first, pairs[0].first.second)->matchFound);
}

// Runs once with a remote value of 0, which falls back to 3 hints, and once with 5, which is used
// as it is.
TEST_F(HintTest, WithNoHintsAWatchedVideoGivesTheRewardAndTheClockWaitsForTheVideoToClose) {
  for (const int remote : {0, 5}) {
    SCOPED_TRACE(remote);
    SetUp();
    ads = std::make_shared<ScriptedAdNetwork>();
    // With the services up, "hint_reward" comes from the remote values (0 or less: the default).
    const auto file = world->folder / "remote.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the remote config is built on it.
    std::ofstream(file) << R"({"hint_reward": )" << remote << "}";
    ServicesOf(engine()).remoteConfig = std::make_shared<FileRemoteConfig>(file, engine().log());
    FirebaseManager::Instance(engine()).InitFirebase();
    const int reward = remote > 0 ? remote : 3;

    LevelManager* lm = Start(0);
    ASSERT_TRUE(lm);
    ASSERT_TRUE(FirebaseManager::Instance(engine()).Disponible());
    BotonHint& boton = *lm->botonHint;
    EXPECT_TRUE(Active("Suma"));
    EXPECT_FALSE(Active("Contador"));
    Tap("HintButton");
    Frames(1);
    ASSERT_TRUE(Active("HintUI"));
    EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
    EXPECT_FALSE(Active("BotonReward")) << "no video yet";
    EXPECT_TRUE(Active("Esperando"));
    EXPECT_EQ(engine().Find("HintCant")->GetComponent<Text>()->text, "X" + std::to_string(reward));
    // One request for one opening of the screen, which also makes Last() below the video on offer.
    ASSERT_EQ(ads->created.size(), 1u);

    // Ad events are raised off the game's thread; the frames that follow let the game act on them
    // before the checks.
    OnAnotherThread([&] { ads->Last().RaiseLoaded(); });
    Frames(2);
    EXPECT_TRUE(Active("BotonReward"));
    EXPECT_FALSE(Active("Esperando"));
    Tap("BotonReward");
    world->run.Seconds(0.3);
    ASSERT_EQ(ads->Last().shows, 1);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0) << "frozen while the video plays";

    // Opening and reward come without the close, to show that the hints are granted at once while
    // the game stays paused and frozen.
    OnAnotherThread([&] {
      ads->Last().RaiseOpening();
      ads->Last().RaiseEarnedReward();
    });
    Frames(3);
    EXPECT_EQ(Hints(), reward);
    EXPECT_FALSE(engine().prefs().dirty()) << "hints bought are written at once";
    EXPECT_EQ(boton.txtContador->text, std::to_string(reward));
    EXPECT_TRUE(boton.animSuma);
    EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado) << "the reward came; the video is still up";
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0);

    // The close, not the reward, sets time and play going again.
    OnAnotherThread([&] { ads->Last().RaiseClosed(); });
    Frames(3);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1);
    EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
    EXPECT_FALSE(Active("HintUI"));
    EXPECT_EQ(Hints(), reward) << "granted, not spent";
  }
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

TEST_F(HintTest, TheReminderWaitsForPlayAndForTheHintsAddedAnimation) {
  LevelManager* lm = Start(3);
  ASSERT_TRUE(lm);
  BotonHint& boton = *lm->botonHint;
  // Paused, game time stands still: the first reminder (10 to 14 s into play) does not come.
  Tap("btnPausa");
  // Far beyond the 14 s limit, so a reminder that ignored the pause would have played by now.
  world->run.Seconds(30);
  EXPECT_EQ(boton.recordatorios, 0) << "paused";
  Tap("btnContinuar");
  // Engine time, not the level's clock, which stands still during a reveal.
  const double inicio = engine().time().time();
  world->run.Seconds(9.5);
  EXPECT_EQ(boton.recordatorios, 0);
  // A reveal from 9.5 s to 12.5 s, then hints added: nothing until 14.5 s.
  lm->Hint();
  // Just past the three-second reveal: 9.5 + 3.05 puts the hints-added animation at about 12.55 s,
  // and the 1.9 s wait below ends at 14.45 s, inside its two seconds.
  world->run.Seconds(3.05);
  EXPECT_EQ(boton.recordatorios, 0) << "during the reveal";
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
  boton.AnimSuma();
  world->run.Seconds(1.9);
  EXPECT_EQ(boton.recordatorios, 0) << "within 2 s of the hints-added animation";
  // Ends near 18.45 s, long enough for one two-second check to come round after the quiet time,
  // and below the 19 s bound.
  world->run.Seconds(4);
  EXPECT_EQ(boton.recordatorios, 1) << "then it plays, checked every 2 s";
  EXPECT_LT(engine().time().time() - inicio, 19);
}

}  // namespace
}  // namespace memoria
