/*
 * Builds the one-player end screen, the two-player end screen and the pause screen on a 1080 x
 * 1920 test canvas and checks their wiring, label texts, layout, taps and entrance. A typical test
 * builds a screen, which starts hidden, activates it, hands the one-player screen its result, and
 * runs frames until the panel rests before measuring or tapping. Taps enter through the test
 * backend at a control's centre, and the fake controller's list of calls shows what they reached.
 * Measuring or tapping before the panel has come to rest would use positions that are still
 * moving.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/UIGameOver.h"
#include "modes/UIGameOverVs.h"
#include "modes/UIPauseGame.h"
#include "platform/services/Services.h"
#include "ScreenTestSupport.h"
#include "engine/ui/Canvas.h"
#include "ui/Kit.h"
#include "ui/Palette.h"

namespace memoria {
namespace {

using testing::ScreenWorld;

// A path that finds nothing gives an empty Rect instead of a failure, so a caller that needs the
// object must check for it separately. An object that is found must carry a RectTransform, because
// the pointer is used unchecked.
Rect ScreenRectOf(GameObject& root, const std::string& path) {
  Transform* t = root.transform().Find(path);
  if (!t) return {};
  return t->gameObject().GetComponent<RectTransform>()->ScreenRect();
}

// The limits are written for the default 1080 x 1920 world, so this helper does not suit a test
// that resizes the window.
void ExpectInsideSafeArea(const Rect& r, const std::string& what) {
  constexpr float m = ui::kMargin;
  EXPECT_GE(r.x, m) << what;
  EXPECT_GE(r.y, m) << what;
  EXPECT_LE(r.xMax(), 1080 - m) << what;
  EXPECT_LE(r.yMax(), 1920 - m) << what;
}

// Every control of a screen: inside its panel, at least the touch-target height, not overlapping.
void ExpectControls(GameObject& root, const std::vector<std::string>& names) {
  const Rect panel = ScreenRectOf(root, "Panel");
  ExpectInsideSafeArea(panel, "panel");
  std::vector<Rect> rects;
  for (const auto& n : names) {
    Transform* t = root.transform().Find("Panel/" + n);
    // An ASSERT in a void helper leaves only the helper: the remaining names go unchecked, but the
    // calling test carries on.
    ASSERT_NE(t, nullptr) << n;
    EXPECT_NE(t->gameObject().GetComponent<Selectable>(), nullptr) << n << " takes taps";
    const Rect r = ScreenRectOf(root, "Panel/" + n);
    EXPECT_GE(r.height, ui::kTouchTarget) << n;
    EXPECT_TRUE(r.x >= panel.x && r.xMax() <= panel.xMax() && r.y >= panel.y && r.yMax() <= panel.yMax()) << n;
    // Two rectangles overlap only when their ranges cross on both axes. The comparisons are
    // strict, so buttons that merely touch pass: one ending at y 100 and one starting at y 100 do
    // not overlap. Comparing with the earlier names alone still covers each pair once.
    for (const Rect& o : rects)
      EXPECT_FALSE(r.x < o.xMax() && o.x < r.xMax() && r.y < o.yMax() && o.y < r.yMax()) << n << " overlaps";
    rects.push_back(r);
  }
}

// GoogleTest makes a new fixture for each test, so the canvas, the time scale and the controller's
// calls start fresh and need no tidying up.
struct GameScreensTest : ::testing::Test {
  ScreenWorld w;
  // The entrance takes 0.2 s, after the end screens' wait for the last pair.
  void Settle() { w.world.run.Frames(static_cast<int>((ui::kEndPanelDelay + ui::kPanelEntrance) / 0.1f) + 2); }
  // The path is relative to the panel. A control that is not found has its centre at (-1, -1), so
  // the tap lands off the screen and the mistake appears as a call that is absent from the list.
  void TapOn(GameObject& root, const std::string& path) { w.Tap(ScreenWorld::Centre(root, "Panel/" + path)); }
};

TEST_F(GameScreensTest, ScreensStartHiddenUnderTheCanvasWithEveryFieldWired) {
  UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
  UIGameOverVs* vs = BuildGameOverVsScreen(w.engine(), w.canvasTransform());
  UIPauseGame* pausa = BuildPauseScreen(w.engine(), w.canvasTransform());
  for (Component* s : std::initializer_list<Component*>{go, vs, pausa}) {
    EXPECT_FALSE(s->gameObject().activeSelf()) << s->gameObject().name();
    EXPECT_EQ(s->transform().parent(), &w.canvasTransform());
  }
  EXPECT_EQ(go->gameObject().name(), "GameOverUI");
  // Both end screens carry the same object name, so a lookup by name cannot tell which of the two
  // it has found.
  EXPECT_EQ(vs->gameObject().name(), "GameOverUI");
  EXPECT_EQ(pausa->gameObject().name(), "PausaUI");

  EXPECT_TRUE(go->Estrella1 && go->Estrella2 && go->Estrella3 && go->btnSiguiente && go->NuevoRecord);
  EXPECT_TRUE(go->txtPuntos && go->txtBonus && go->txtTiempo && go->txtTotal);
  EXPECT_FALSE(go->Estrella1->activeSelf() || go->Estrella2->activeSelf() || go->Estrella3->activeSelf());
  EXPECT_TRUE(vs->txtScore1 && vs->txtScore2 && vs->txtWin && vs->Player1 && vs->Player2);
  // Two fields wired to the same object would pass the null checks above, so they are also
  // compared with each other.
  EXPECT_NE(vs->Player1.get(), vs->Player2.get());
  EXPECT_TRUE(pausa->BotonMusica && pausa->BotonSonido);
  EXPECT_NE(pausa->BotonMusica.get(), pausa->BotonSonido.get());
}

TEST_F(GameScreensTest, LabelsComeFromTheLocalizationTable) {
  auto table = std::make_shared<TableLocalization>();
  table->texts = {{"Pausa.Continuar", "Seguir"}, {"GameOver.Reintentar", "Otra vez"}};
  // The labels are read right after building, with no activation or frame in between. The builders
  // themselves must therefore fill them in, and the table has to be in place before they run.
  ServicesOf(w.engine()).localization = table;
  UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
  UIPauseGame* pausa = BuildPauseScreen(w.engine(), w.canvasTransform());
  auto label = [](Component* s, const char* path) {
    return s->transform().Find(path)->gameObject().GetComponent<Text>()->text;
  };
  EXPECT_EQ(label(pausa, "Panel/btnContinuar/Texto"), "Seguir");
  EXPECT_EQ(label(go, "Panel/btnReintentar/Texto"), "Otra vez");
  EXPECT_EQ(label(go, "Panel/btnMenu/Texto"), "GameOver.Menu") << "an untranslated key shows itself";
}

TEST_F(GameScreensTest, LayoutsKeepToTheSafeAreaAndTouchTargets) {
  UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
  go->gameObject().SetActive(true);
  // The last argument decides whether the next-level button is shown; with true the panel is
  // measured with its full set of three buttons.
  go->SetFinJuego(1, 0, 0, 3, true);
  Settle();
  ExpectControls(go->gameObject(), {"btnSiguiente", "btnReintentar", "btnMenu"});
  go->gameObject().SetActive(false);

  UIGameOverVs* vs = BuildGameOverVsScreen(w.engine(), w.canvasTransform());
  vs->gameObject().SetActive(true);
  Settle();
  ExpectControls(vs->gameObject(), {"btnRematch", "btnMenu", "btnVolver"});
  vs->gameObject().SetActive(false);

  UIPauseGame* pausa = BuildPauseScreen(w.engine(), w.canvasTransform());
  pausa->gameObject().SetActive(true);
  Settle();
  ExpectControls(pausa->gameObject(), {"tglMusica", "tglSonido", "btnContinuar", "btnReintentar", "btnMenu"});
}

TEST_F(GameScreensTest, EndScreenButtonsWorkByTouch) {
  UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
  go->ObjetoLevelManager = w.controller;
  go->gameObject().SetActive(true);
  go->SetFinJuego(10, 0, 0, 1, true);
  Settle();
  TapOn(go->gameObject(), "btnSiguiente");
  TapOn(go->gameObject(), "btnReintentar");
  TapOn(go->gameObject(), "btnMenu");
  w.Tap({1080 / 2.f, 20});  // on the dim outside the panel
  // Comparing the whole list checks the order too, and shows that the tap on the dim added
  // nothing. The true in the text is levelEnded; the pause screen sends false for the same two
  // calls.
  EXPECT_EQ(w.controller->calls, (std::vector<std::string>{"SiguienteNivel", "Reintentar(true)", "MenuPrincipal(true)"}));
}

TEST_F(GameScreensTest, HiddenNextLevelButtonCannotBeTouched) {
  UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
  go->ObjetoLevelManager = w.controller;
  go->gameObject().SetActive(true);
  go->SetFinJuego(10, 0, 0, 1, true);
  Settle();
  // The position is taken while the button is still visible, because hiding it may change the
  // layout. An empty list afterwards means that neither the hidden button nor another one moved
  // into its place answered the tap.
  const Vec2 where = ScreenWorld::Centre(go->gameObject(), "Panel/btnSiguiente");
  go->SetFinJuego(10, 0, 0, 1, false);
  w.Tap(where);
  EXPECT_TRUE(w.controller->calls.empty());
}

TEST_F(GameScreensTest, TwoPlayerButtonsWorkByTouch) {
  UIGameOverVs* vs = BuildGameOverVsScreen(w.engine(), w.canvasTransform());
  vs->ObjetoLevelManager = w.controller;
  vs->gameObject().SetActive(true);
  Settle();
  TapOn(vs->gameObject(), "btnRematch");
  TapOn(vs->gameObject(), "btnMenu");
  EXPECT_EQ(w.controller->calls, (std::vector<std::string>{"Reintentar(true)", "MenuPrincipal(true)"}));
  int built = 0;
  // The return button opens a scene instead of calling the controller, so a scene that only counts
  // its builds is registered under that name before the tap.
  w.engine().scenes().Register(UIGameOverVs::kEscenaMazoMulti, {[&](Engine&) { ++built; }, {}});
  TapOn(vs->gameObject(), "btnVolver");
  EXPECT_EQ(built, 1);
}

TEST_F(GameScreensTest, PauseButtonsWorkByTouchWhilePaused) {
  UIPauseGame* pausa = BuildPauseScreen(w.engine(), w.canvasTransform());
  pausa->ObjetoLevelManager = w.controller;
  // With the time scale at 0, game time stands still. Settle still brings the panel to rest
  // because the entrance runs on real time, and the taps must work in this state as well.
  w.engine().time().SetTimeScale(0);
  pausa->gameObject().SetActive(true);
  Settle();
  TapOn(pausa->gameObject(), "btnContinuar");
  TapOn(pausa->gameObject(), "btnReintentar");
  TapOn(pausa->gameObject(), "btnMenu");
  EXPECT_EQ(w.controller->calls, (std::vector<std::string>{"Continuar", "Reintentar(false)", "MenuPrincipal(false)"}));
}

TEST_F(GameScreensTest, EntranceDimsAndSlidesInRealTimeEachShowing) {
  UIPauseGame* pausa = BuildPauseScreen(w.engine(), w.canvasTransform());
  auto* fondo = pausa->transform().Find("Fondo")->gameObject().GetComponent<Image>();
  auto* panel = pausa->transform().Find("Panel")->gameObject().GetComponent<RectTransform>();
  w.engine().time().SetTimeScale(0);
  // The second round catches an entrance that plays only once, or one that starts from where the
  // previous showing ended.
  for (int showing = 0; showing < 2; ++showing) {
    pausa->gameObject().SetActive(true);
    // No frame has run since the activation, so activating the screen must itself put the dim and
    // the panel at their starting values; otherwise the finished panel would flash up for a frame.
    EXPECT_FLOAT_EQ(fondo->color.a, 0);
    EXPECT_FLOAT_EQ(panel->anchoredPosition.y, -ui::kPanelSlide);
    w.world.run.Frame();
    EXPECT_GT(fondo->color.a, 0);
    // One frame in, the dim must be strictly between 0 and its resting 0.5, which an entrance that
    // jumps straight to its end would fail.
    EXPECT_LT(fondo->color.a, 0.5f);
    Settle();
    EXPECT_FLOAT_EQ(fondo->color.a, 0.5f);
    EXPECT_FLOAT_EQ(panel->anchoredPosition.y, 0);
    pausa->gameObject().SetActive(false);
  }
}

// A panel placed per shape slides in to the place of the window's shape at each showing, also
// after the window turned between two showings.
TEST(PanelEntranceTest, AfterTheWindowTurnsThePanelSlidesToItsNewPlace) {
  ScreenWorld w;
  w.canvas->GetComponent<Canvas>()->followsWindow = true;
  const ui::Kit kit(w.engine());
  ui::PanelScreen s = kit.Screen(w.canvasTransform(), "Prueba", 600);
  auto* panel = s.panel->gameObject().GetComponent<RectTransform>();
  // The first placement is for a tall window and rests at y -200; the second is for a wide one and
  // rests at y 0. The differing values reveal which placement the slide ended on.
  ui::ByShape(s.panel->gameObject(), ui::At(ui::kTop, {ui::kPanelWidth, 600}, {0, -200}), ui::Centred(ui::kCentre, {1200, 600}));
  for (auto [screen, rest] : {std::pair{Vec2{1080, 1920}, -200.f}, std::pair{Vec2{1920, 1080}, 0.f}, std::pair{Vec2{1080, 1920}, -200.f}}) {
    SCOPED_TRACE(::testing::Message() << screen.x << "x" << screen.y);
    w.world.backend.SetScreenSize(screen);
    // These frames run while the panel is hidden, so the canvas takes the new size before the
    // showing begins.
    w.world.run.Frames(3);
    s.root->SetActive(true);
    w.world.run.Frames(10);
    EXPECT_FLOAT_EQ(panel->anchoredPosition.y, rest);
    s.root->SetActive(false);
  }
}

// Without a next level the end panel leaves no empty row where its button would be.
TEST_F(GameScreensTest, EndPanelLeavesNoGapWhereTheNextButtonWouldBe) {
  for (bool siguiente : {true, false}) {
    SCOPED_TRACE(siguiente ? "with a next level" : "without");
    // The first round's screen stays active under the second one. That does no harm here, since
    // only rectangles are read and nothing is tapped.
    UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
    go->gameObject().SetActive(true);
    go->SetFinJuego(10, 0, 0, 1, siguiente);
    go->SetNewRecord(true);
    Settle();
    GameObject& root = go->gameObject();
    const float recordBottom = ScreenRectOf(root, "Panel/NuevoRecord").y;
    const Rect next = ScreenRectOf(root, "Panel/btnSiguiente");
    const Rect retry = ScreenRectOf(root, "Panel/btnReintentar");
    // y grows upwards, so yMax is a button's top edge and y is the bottom edge of the record mark.
    // Without a next level the retry button is the highest one, and the rectangle of the hidden
    // button is left out of the sum.
    const float highestButton = siguiente ? next.yMax() : retry.yMax();
    EXPECT_GT(recordBottom - highestButton, 0) << "the mark stays above the buttons";
    // A row kept for the hidden button would by itself make the gap at least one button high.
    EXPECT_LT(recordBottom - highestButton, ui::kButtonHeight) << "no room left for a hidden row";
    ExpectControls(root, siguiente ? std::vector<std::string>{"btnSiguiente", "btnReintentar", "btnMenu"}
                                   : std::vector<std::string>{"btnReintentar", "btnMenu"});
  }
}

TEST_F(GameScreensTest, StarsPopInAndSettleAtFullSize) {
  UIGameOver* go = BuildGameOverScreen(w.engine(), w.canvasTransform());
  go->gameObject().SetActive(true);
  // The smaller step makes the five frames below come to 0.25 s, early enough to look at the star
  // before its pop has finished.
  w.world.run.SetDt(0.05);
  go->SetFinJuego(10, 0, 0, 1, false);
  w.world.run.Frames(5);  // 0.25 s: the first star has just come out
  ASSERT_TRUE(go->Estrella1->activeSelf());
  const Vec3 early = go->Estrella1->transform().localScale();
  EXPECT_LT(early.x, 1.2f);
  // It pops once the panel is in place (the end panel waits for the last pair first).
  w.world.run.Frames(static_cast<int>((ui::kEndPanelDelay + ui::kPanelEntrance) / 0.05f) + 10);
  EXPECT_FLOAT_EQ(go->Estrella1->transform().localScale().x, 1);
  EXPECT_FLOAT_EQ(go->Estrella1->transform().localScale().y, 1);
}

}  // namespace
}  // namespace memoria
