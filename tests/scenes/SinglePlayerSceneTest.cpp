/*
 * Plays the one-player scene through injected touches and back keys, then checks what the
 * controller, board, header, end screen and stored results say about it. A typical test opens a
 * level, waits until it is active, reads the pairs off the board and touches them in order, so
 * that no guessing or missed pair enters the score. The end of the game fills the controller's
 * result, which the header, the end screen and the saved history are compared with. Other tests
 * cover the resting loop, the back key, restarting and levels that cannot be opened. Loading a
 * scene replaces the controller, so it has to be looked up again afterwards.
 */
#include "scenes/GameSceneFixture.h"

#include <algorithm>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "modes/Puntuacion.h"
#include "modes/UIGameOver.h"

namespace memoria {
namespace {

using testing::GameSceneTest;

struct SinglePlayerTest : GameSceneTest {
  // Opens the scene and runs it, for at most 5 s, until play has begun, since touches before that
  // are not part of a game. A function that returns a value cannot use ASSERT, hence the EXPECTs
  // and the null return; callers assert on the pointer themselves.
  LevelManager* StartLevel(SceneParam::Map params) {
    Open("Progresivo", std::move(params));
    LevelManager* lm = Single();
    EXPECT_NE(lm, nullptr);
    if (!lm) return nullptr;
    world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
    EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
    return lm;
  }
  // Goes through the input path, at the centre of the button's rectangle, instead of calling its
  // handler. A failed ASSERT in here ends only this helper, not the test that called it.
  void TapButton(const char* path) {
    GameObject* button = engine().Find(path);
    ASSERT_NE(button, nullptr) << path;
    world->backend.InjectTap(button->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(2);
  }
};

TEST_F(SinglePlayerTest, LadderLevelPlayedByTouchToTheEnd) {
  LevelManager* lm = StartLevel({{"nivel", "1"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  TableroFichas* board = Board(lm);
  ASSERT_TRUE(board);
  const auto pairs = Pairs(*board);
  ASSERT_EQ(pairs.size(), 2u);

  TapCard(*board, pairs[0].first.first, pairs[0].first.second);
  TapCard(*board, pairs[0].second.first, pairs[0].second.second);
  EXPECT_EQ(board->Jugador()[0].Puntos, 300) << "first pair tried: 100 and the first-move bonus";

  // The last pair lands at about 30.9 s: the clock counts 30 whole seconds.
  world->run.Until([&] { return lm->TiempoSegundos >= 30.55f; }, 60);
  TapCard(*board, pairs[1].first.first, pairs[1].first.second);
  TapCard(*board, pairs[1].second.first, pairs[1].second.second);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  // Past the half second on purpose: rounding would give 31, so the 30 below shows that the result
  // drops the fraction.
  EXPECT_GT(lm->TiempoSegundos, 30.5f);
  EXPECT_EQ(lm->resultado.segundos, 30);
  EXPECT_EQ(lm->resultado.bonusTiempo, 1000);
  EXPECT_EQ(lm->resultado.total, 1400) << "the completing pair earns only its 100";
  EXPECT_EQ(lm->resultado.estrellas, 3);
  EXPECT_EQ(lm->txtPuntos->text, "1400") << "the header shows the final score";

  UIGameOver* screen = lm->GameOver.get();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->gameObject().activeInHierarchy());
  // The end screen splits the total: 100 for each of the two pairs is 200, the first-move bonus is
  // 200 and the time bonus 1000, together 1400.
  EXPECT_EQ(screen->txtPuntos->text, "200");
  EXPECT_EQ(screen->txtBonus->text, "200");
  EXPECT_EQ(screen->txtTiempo->text, "1000");
  EXPECT_EQ(screen->txtTotal->text, "1400");
  EXPECT_TRUE(screen->btnSiguiente->gameObject().activeSelf()) << "level 1 of 2 offers the next";
  EXPECT_TRUE(screen->NuevoRecord->activeSelf());
  EXPECT_EQ(PlayedSounds("HighScore"), 1);
  Frames(7);
  EXPECT_TRUE(screen->Estrella3->activeSelf());

  // Time for a second recording to happen, if the end of the game were handled in more than one
  // frame; the counts below must still be 1.
  Frames(30);
  const GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  EXPECT_EQ(datos.Niveles(1).cantJugadasHistoricas, 1) << "recorded once";
  EXPECT_EQ(datos.MejorPuntaje(1), 1400);
  EXPECT_EQ(datos.CantJugadasHistoricas(), 1);

  // Next level: the same scene with "nivel" moved on.
  TapButton("MainCanvas/GameOverUI/Panel/btnSiguiente");
  Frames(1);
  EXPECT_EQ(SceneParam::Get(engine(), "nivel"), "2");
  // From here on `lm` and `board` belong to the scene that was left, so the controller is fetched
  // afresh each time.
  ASSERT_NE(Single(), nullptr);
  world->run.Until([&] { return Single()->EstadoJuego == enmEstadoJuego::Activo; }, 5);
  EXPECT_EQ(Single()->_codNivel, 2);
  EXPECT_EQ(Board(Single())->CantidadColumnas(), 3);
}

// A board nobody touches is run only when the world says something is due, as a resting window
// loop does: its clock still shows every second when it falls, the hint button's reminder still
// plays frame by frame, and far fewer frames run than at the frame rate.
TEST_F(SinglePlayerTest, AStillBoardRunOnlyWhenDueShowsEverySecondOfItsClock) {
  LevelManager* lm = StartLevel({{"nivel", "1"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  TableroFichas* board = Board(lm);
  ASSERT_TRUE(board && lm->txtTiempo);
  world->backend.restsWhenStill = true;
  const double start = engine().time().time();
  int frames = 0, seconds = 0, movingFrames = 0;
  std::string last = lm->txtTiempo->text;
  while (engine().time().time() < start + 30) {
    const double shown = board->JugadorActual().Tiempo;
    // The rest a window loop would take: until the next due moment, but at least one frame, even
    // if that moment has passed, and at most kLongestRest. The check below looks one frame and 1
    // ms before the end of the rest. If the text turns at 3.5 s and 3.2 s is shown, a rest of 0.3
    // s looks at about 3.48 s and passes, while 0.4 s looks at 3.58 s and fails. The max keeps a
    // one-frame step from looking back before the present.
    const double step = std::clamp(engine().NextDue() - world->backend.Now(), 1.0 / 60, kLongestRest);
    // A change is seen within a frame of its moment.
    ASSERT_EQ(TextoTiempo(static_cast<float>(std::max(shown, shown + step - 1.0 / 60 - 1e-3))), lm->txtTiempo->text)
        << "at " << shown << " s the loop would rest " << step << " s past a change of the clock";
    const std::int64_t presented = engine().presentedFrames();
    world->backend.AdvanceClock(step);
    engine().Frame();
    ++frames;
    // Steps under 0.02 s are the one-frame ones (1/60 is about 0.017); of these only frames that
    // were really presented count as movement.
    if (step < 0.02 && engine().presentedFrames() > presented) ++movingFrames;
    ASSERT_EQ(lm->txtTiempo->text, TextoTiempo(board->JugadorActual().Tiempo));
    if (lm->txtTiempo->text != last) ++seconds;
    last = lm->txtTiempo->text;
  }
  EXPECT_GE(seconds, 29) << "every second shown";
  EXPECT_GT(movingFrames, 20) << "the reminder's pulse (after 10 to 14 s) runs at the frame rate";
  // A quarter of the 1800 frames that 30 s take at 60 a second: 450.
  EXPECT_LT(frames, 30 * 60 / 4) << "the loop rested between seconds";
}

// The second card of each pair gets a touch that runs a single frame, so a header that caught up
// one frame late would still show the old figures here.
TEST_F(SinglePlayerTest, HeaderFiguresChangeInTheFrameOfTheTouch) {
  LevelManager* lm = StartLevel({{"nivel", "1"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  TableroFichas* board = Board(lm);
  const auto pairs = Pairs(*board);
  ASSERT_EQ(pairs.size(), 2u);
  TapCard(*board, pairs[0].first.first, pairs[0].first.second);
  TouchCardOneFrame(*board, pairs[0].second.first, pairs[0].second.second);
  ASSERT_EQ(board->Jugador()[0].Movimientos, 1) << "the touch landed in this frame";
  EXPECT_EQ(lm->txtMovimientos->text, "1");
  EXPECT_EQ(lm->txtPuntos->text, std::to_string(board->Jugador()[0].Puntos));
  EXPECT_EQ(lm->txtTiempo->text, "00:00");

  TapCard(*board, pairs[1].first.first, pairs[1].first.second);
  TouchCardOneFrame(*board, pairs[1].second.first, pairs[1].second.second);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  EXPECT_EQ(lm->txtMovimientos->text, "2") << "the move that ends the game counts in the header";
  EXPECT_EQ(lm->txtPuntos->text, std::to_string(lm->resultado.total)) << "then the final score stays";
  Frames(3);
  EXPECT_EQ(lm->txtPuntos->text, std::to_string(lm->resultado.total));
}

TEST_F(SinglePlayerTest, ReplayingWithoutABetterScoreShowsNoRecord) {
  LevelManager* lm = StartLevel({{"nivel", "2"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  // Stored after the level has started, so the comparison must use the best score known when the
  // game ends.
  GlobalDataManager::Instance(engine()).FinNivel(2, 5000, 3, 1, 1);  // an earlier best
  for (const auto& pair : Pairs(*Board(lm))) {
    TapCard(*Board(lm), pair.first.first, pair.first.second);
    TapCard(*Board(lm), pair.second.first, pair.second.second);
  }
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  EXPECT_FALSE(lm->GameOver->NuevoRecord->activeSelf());
  EXPECT_EQ(PlayedSounds("Gana"), 1);
  EXPECT_FALSE(lm->GameOver->btnSiguiente->gameObject().activeSelf()) << "the last level has no next";
}

// The back key leaves the end screen for the menu, as it leaves every other screen; the end
// screen of two players too.
TEST_F(SinglePlayerTest, BackKeyOnTheEndScreensGoesToTheMenu) {
  for (bool dos : {false, true}) {
    SCOPED_TRACE(dos ? "two players" : "one player");
    LevelControllerBase* lm = nullptr;
    if (dos) {
      lm = StartTwoPlayers();
    } else {
      lm = StartLevel({{"nivel", "1"}, {"t_juego", "normal"}});
    }
    ASSERT_TRUE(lm);
    for (const auto& pair : Pairs(*Board(lm))) {
      // Chosen directly on the board, as first and second card of a move, because only the end
      // screen matters here and the same loop serves both controllers.
      Board(lm)->SeleccionarCarta(pair.first.first, pair.first.second, 1);
      Board(lm)->SeleccionarCarta(pair.second.first, pair.second.second, 2);
    }
    ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
    world->run.Until([&] { return lm->GameOverUI && lm->GameOverUI->activeSelf(); }, 5);
    ASSERT_TRUE(lm->GameOverUI->activeSelf());
    // The end screen must stay by itself for these frames; otherwise the menu reached below would
    // not prove that the back key led there.
    Frames(30);
    ASSERT_EQ(engine().scenes().activeSceneName(), dos ? "JuegoMultijugador" : "Progresivo");
    world->backend.InjectBack();
    world->run.Until([&] { return engine().scenes().activeSceneName() == "Menu"; }, 5);
    EXPECT_EQ(engine().scenes().activeSceneName(), "Menu");
  }
}

TEST_F(SinglePlayerTest, QuickGameOnAMissingDeckFallsBackAndNeverOffersNext) {
  // Listening starts before the scene opens, since the missing deck is reported while the level
  // loads.
  LogCapture logs(engine().log());
  LevelManager* lm = StartLevel({{"nivel", "1"}, {"t_juego", "rapido"}, {"tema", "c_no_existe"}});
  ASSERT_TRUE(lm);
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "c_no_existe"));
  ASSERT_EQ(Board(lm)->CardImages.size(), 36u);
  ASSERT_TRUE(Board(lm)->CardImages[0]);
  EXPECT_EQ(Board(lm)->CardImages[0]->name, "0") << "the built-in pictures";
  // Quick game 1 is recorded under 10001, so its plays do not count towards ladder level 1.
  EXPECT_EQ(lm->_codNivelLog, 10001);
  for (const auto& pair : Pairs(*Board(lm))) {
    TapCard(*Board(lm), pair.first.first, pair.first.second);
    TapCard(*Board(lm), pair.second.first, pair.second.second);
  }
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  EXPECT_FALSE(lm->GameOver->btnSiguiente->gameObject().activeSelf());
  EXPECT_EQ(GlobalDataManager::Instance(engine()).Niveles(10001).cantJugadasHistoricas, 1);
}

TEST_F(SinglePlayerTest, TimerTextAroundTheMinute) {
  LevelManager* lm = StartLevel({{"nivel", "2"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  // Frames here last about 0.1 s, so stopping at 59.35 and running one more gives about 59.45, and
  // two more 59.65. The header rounds to the nearest second: the first reads 00:59, the second
  // already carries into 01:00. The ASSERT_NEARs make sure the clock really stands on either side
  // of the half second.
  world->run.Until([&] { return Board(lm)->JugadorActual().Tiempo >= 59.35f; }, 80);
  Frames(1);
  ASSERT_NEAR(Board(lm)->JugadorActual().Tiempo, 59.45f, 0.06f);
  EXPECT_EQ(lm->txtTiempo->text, "00:59");
  Frames(2);
  ASSERT_NEAR(Board(lm)->JugadorActual().Tiempo, 59.65f, 0.06f);
  EXPECT_EQ(lm->txtTiempo->text, "01:00");
}

TEST_F(SinglePlayerTest, BackKeyPausesAndResumesButNotDuringTheHintDisplay) {
  LevelManager* lm = StartLevel({{"nivel", "2"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  world->backend.InjectBack();
  Frames(1);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
  EXPECT_EQ(engine().time().timeScale(), 0);
  EXPECT_EQ(Board(lm)->Estado, enmEstadoTablero::Inactivo);
  EXPECT_TRUE(lm->PausaUI->activeSelf());
  const float clock = lm->TiempoSegundos;
  Frames(10);
  EXPECT_FLOAT_EQ(lm->TiempoSegundos, clock) << "a paused game's clock stands";
  world->backend.InjectBack();
  Frames(1);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);
  EXPECT_EQ(engine().time().timeScale(), 1);
  EXPECT_FALSE(lm->PausaUI->activeSelf());

  // The hint display pauses the controller and the board without any screen.
  lm->EstadoJuego = enmEstadoJuego::Pausado;
  Board(lm)->Estado = enmEstadoTablero::Inactivo;
  world->backend.InjectBack();
  Frames(1);
  // The back key must not end a pause it did not start. The time scale of 1 and the hidden screen
  // tell this state from the pause above, where the scale was 0.
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
  EXPECT_FALSE(lm->PausaUI->activeSelf());
  EXPECT_EQ(engine().time().timeScale(), 1);
}

TEST_F(SinglePlayerTest, RestartFromThePauseScreenLogsOnlyWithServices) {
  auto* analytics = static_cast<RecordingAnalytics*>(ServicesOf(engine()).analytics.get());
  for (bool available : {false, true}) {
    analytics->events.clear();
    LevelManager* lm = StartLevel({{"nivel", "2"}, {"t_juego", "normal"}});
    ASSERT_TRUE(lm);
    FirebaseManager::Instance(engine()).SetEstadoForTesting(available ? enmEstadoFirebase::Disponible
                                                                      : enmEstadoFirebase::NoDisponible);
    // A Ref turns false once its object is destroyed, which a raw pointer cannot show; `lm` itself
    // must not be used after the tap.
    Ref<LevelManager> old = lm;
    lm->Pausa();
    Frames(1);
    TapButton("MainCanvas/PausaUI/Panel/btnReintentar");
    Frames(1);
    ASSERT_NE(Single(), nullptr);
    EXPECT_FALSE(old) << "the scene was loaded again";
    EXPECT_EQ(engine().time().timeScale(), 1);
    EXPECT_EQ(SceneParam::Get(engine(), "nivel"), "2");
    bool restart = false;
    for (const auto& e : analytics->events) restart |= e.name == "RestartLevel";
    // Both passes restart the level, but the event may be logged only in the one where the service
    // is available.
    EXPECT_EQ(restart, available);
  }
}

TEST_F(SinglePlayerTest, BadParametersAndListsGoBackToTheMenu) {
  // `expected` is a piece of the error that must be logged. Levels count from 1 in a list of two,
  // so 0 and 3 test both ends. A 3 by 3 board has nine cells, which cannot all be paired, and the
  // last template gives two values for four cells.
  struct Case {
    SceneParam::Map params;
    std::string ladder;  // replaces the ladder file; "-" removes it
    std::string expected;
  } cases[] = {
      {{{"t_juego", "normal"}}, "", "falta el parámetro"},
      {{{"nivel", "dos"}, {"t_juego", "normal"}}, "", "no es un número"},
      {{{"nivel", "0"}, {"t_juego", "normal"}}, "", "fuera de la lista"},
      {{{"nivel", "3"}, {"t_juego", "normal"}}, "", "fuera de la lista"},
      {{{"nivel", "1"}, {"t_juego", "normal"}}, "-", "ausente o dañada"},
      {{{"nivel", "1"}, {"t_juego", "normal"}}, "{\"levelList\": [", "ausente o dañada"},
      {{{"nivel", "1"}, {"t_juego", "normal"}}, R"({"levelList": [{"filas": 3, "columnas": 3}]})", "impar"},
      {{{"nivel", "1"}, {"t_juego", "normal"}}, R"({"levelList": [{"filas": 2, "columnas": 2, "tableroDef": [99, 99]}]})", "plantilla"},
  };
  for (const auto& c : cases) {
    SetUp();  // a fresh world and resource folder
    if (c.ladder == "-") std::filesystem::remove(assets / "Niveles/LevelList.json");
    else if (!c.ladder.empty()) testing::WriteFile(assets / "Niveles/LevelList.json", c.ladder);
    // Made after SetUp, because it listens to the new world's log, and before Open, which is where
    // the errors arise.
    LogCapture logs(engine().log());
    Open("Progresivo", c.params);
    Frames(2);
    EXPECT_EQ(engine().scenes().activeSceneName(), "Menu") << c.expected;
    EXPECT_TRUE(logs.Contains(LogLevel::Error, c.expected)) << c.expected;
  }
}

}  // namespace
}  // namespace memoria
