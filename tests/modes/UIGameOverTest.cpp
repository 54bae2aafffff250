/*
 * Runs the end-of-game screen in a small engine world and checks its stars, figures, next-level
 * button, record mark and the calls it passes on. The fixture builds the screen, gives it the
 * recording controller and activates it. Each test then hands over a result with SetFinJuego, or
 * triggers an operation, and reads the widgets or the controller's list of calls. Stars come out
 * over game time, so frames must run before they can be checked.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/UIGameOver.h"
#include "ScreenTestSupport.h"

namespace memoria {
namespace {

using testing::ScreenWorld;

struct UIGameOverTest : ::testing::Test {
  ScreenWorld w;
  UIGameOver* screen = nullptr;

  void SetUp() override {
    screen = BuildGameOverScreen(w.engine(), w.canvasTransform());
    screen->ObjetoLevelManager = w.controller;
    w.world.run.Frames(2);
    screen->gameObject().SetActive(true);
    w.world.run.Frame();
  }
  std::vector<bool> Stars() const {
    return {screen->Estrella1->activeSelf(), screen->Estrella2->activeSelf(), screen->Estrella3->activeSelf()};
  }
};

TEST_F(UIGameOverTest, ZeroStarsShowsNone) {
  screen->SetFinJuego(80, 0, 0, 0, false);
  w.world.run.Frames(20);
  EXPECT_EQ(Stars(), (std::vector<bool>{false, false, false}));
}

TEST_F(UIGameOverTest, ThreeStarsAppearOneByOneInGameTime) {
  // At 0.05 s a frame, the samples bracket 0.2, 0.4 and 0.6 s with one frame to spare on each
  // side, so rounding in the accumulated time cannot decide whether a star counts as shown.
  w.world.run.SetDt(0.05);
  screen->SetFinJuego(300, 40, 120, 3, true);
  const std::vector<std::pair<int, std::vector<bool>>> steps = {
      {3, {false, false, false}},  // 0.15 s
      {2, {true, false, false}},   // 0.25 s
      {2, {true, false, false}},   // 0.35 s
      {2, {true, true, false}},    // 0.45 s
      {2, {true, true, false}},    // 0.55 s
      {2, {true, true, true}},     // 0.65 s
  };
  int frames = 0;
  for (const auto& [n, expected] : steps) {
    w.world.run.Frames(n);
    frames += n;
    EXPECT_EQ(Stars(), expected) << "after " << frames << " frames of 0.05 s";
  }
}

TEST_F(UIGameOverTest, StarsWaitWhileGameTimeIsFrozen) {
  // A scale of 0 stops game time while frames keep running. The pending stars must be held, not
  // dropped: they come out after the scale returns to 1 without a second SetFinJuego.
  w.engine().time().SetTimeScale(0);
  screen->SetFinJuego(300, 0, 0, 3, false);
  w.world.run.Frames(30);
  EXPECT_EQ(Stars(), (std::vector<bool>{false, false, false}));
  w.engine().time().SetTimeScale(1);
  w.world.run.Frames(8);
  EXPECT_EQ(Stars(), (std::vector<bool>{true, true, true}));
}

TEST_F(UIGameOverTest, TwoStarsShowTheFirstTwoOnly) {
  screen->SetFinJuego(300, 0, 0, 2, false);
  w.world.run.Frames(20);
  EXPECT_EQ(Stars(), (std::vector<bool>{true, true, false}));
}

TEST_F(UIGameOverTest, ASecondResultReplacesTheFirstStars) {
  screen->SetFinJuego(300, 0, 0, 3, false);
  w.world.run.Frames(3);  // the first star is out, two are still pending
  // The new result must hide the star already out at once, since no frame runs before the next
  // check, and cancel the two pending ones, or they would still appear during the 20 frames below.
  screen->SetFinJuego(100, 0, 0, 1, false);
  EXPECT_EQ(Stars(), (std::vector<bool>{false, false, false}));
  w.world.run.Frames(20);
  EXPECT_EQ(Stars(), (std::vector<bool>{true, false, false}));
}

TEST_F(UIGameOverTest, FiguresInDecimalAndTheirSum) {
  screen->SetFinJuego(1234, 56, 300, 2, false);
  EXPECT_EQ(screen->txtPuntos->text, "1234");
  EXPECT_EQ(screen->txtBonus->text, "56");
  EXPECT_EQ(screen->txtTiempo->text, "300");
  EXPECT_EQ(screen->txtTotal->text, "1590");

  screen->SetFinJuego(-20, 0, 7, 0, false);
  EXPECT_EQ(screen->txtPuntos->text, "-20");
  EXPECT_EQ(screen->txtTotal->text, "-13");

  // INT_MAX + INT_MAX + 1 is 4294967295, which does not fit a 32-bit int, so the sum has to be
  // made in a wider type.
  screen->SetFinJuego(INT_MAX, INT_MAX, 1, 3, false);
  EXPECT_EQ(screen->txtTotal->text, "4294967295") << "the total must not wrap";
}

TEST_F(UIGameOverTest, NextLevelButtonShownExactlyWhenThereIsOne) {
  EXPECT_FALSE(screen->btnSiguiente->gameObject().activeSelf()) << "hidden before any result";
  screen->SetFinJuego(10, 0, 0, 1, true);
  EXPECT_TRUE(screen->btnSiguiente->gameObject().activeSelf());
  screen->SetFinJuego(10, 0, 0, 1, false);
  EXPECT_FALSE(screen->btnSiguiente->gameObject().activeSelf());
}

TEST_F(UIGameOverTest, NewRecordMarkFollowsTheFlag) {
  EXPECT_FALSE(screen->NuevoRecord->activeSelf());
  screen->SetNewRecord(true);
  EXPECT_TRUE(screen->NuevoRecord->activeInHierarchy());
  screen->SetNewRecord(false);
  EXPECT_FALSE(screen->NuevoRecord->activeSelf());
}

TEST_F(UIGameOverTest, OperationsSteerTheControllerAsAFinishedGame) {
  screen->Reintentar();
  screen->MenuPrincipal();
  screen->Siguiente();
  EXPECT_EQ(w.controller->calls, (std::vector<std::string>{"Reintentar(true)", "MenuPrincipal(true)", "SiguienteNivel"}));
}

TEST_F(UIGameOverTest, GoneControllerIsReportedAndNothingHappens) {
  w.engine().Destroy(&w.controller->gameObject());
  // The frame lets the destruction take effect. ObjetoLevelManager is not cleared by hand, so the
  // screen itself has to notice that its target is gone, and each of the three operations must log
  // one error.
  w.world.run.Frame();
  LogCapture log(w.engine().log());
  screen->Reintentar();
  screen->MenuPrincipal();
  screen->Siguiente();
  EXPECT_EQ(log.Count(LogLevel::Error), 3u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "UIGameOver.Siguiente"));
}

TEST_F(UIGameOverTest, AControllerWithoutNextLevelRefusesOnlySiguiente) {
  // This controller implements ILevelManager but not INextLevel. The final count of 1 comes from
  // Reintentar alone, which also shows that Siguiente called nothing on it.
  auto* plain = w.engine().CreateObject("Plain")->AddComponent<testing::PlainController>();
  screen->ObjetoLevelManager = plain;
  LogCapture log(w.engine().log());
  screen->Siguiente();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "UIGameOver.Siguiente"));
  screen->Reintentar();
  EXPECT_EQ(plain->calls, 1);
}

}  // namespace
}  // namespace memoria
