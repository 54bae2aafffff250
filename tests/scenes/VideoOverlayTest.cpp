// The simulated network's video overlay: a countdown in real time, the close control and the
// back key as "closed early", and taps kept from the game below.
#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "scenes/VideoOverlay.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct OverlayTest : ::testing::Test {
  World world;
  // One entry for each call of the ending callback, true when watched to the end. The size
  // therefore shows a repeated call and the value shows how the video ended.
  std::vector<bool> endings;
  int gameTaps = 0;

  void SetUp() override {
    world.run.SetDt(1.0 / 60.0);
    world.OpenEmptyScene();
    // A button of the game under the overlay.
    GameObject* canvas = world.engine.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* button = world.engine.CreateObject("Juego", &canvas->transform());
    // Stretched over the whole canvas, so a tap that got past the overlay would be counted
    // wherever it landed.
    button->AddComponent<RectTransform>()->Stretch();
    button->AddComponent<Image>();
    button->AddComponent<Button>()->onClick.Subscribe([this] { ++gameTaps; });
    world.engine.time().SetTimeScale(0);  // as during a video
    scenes::ShowVideoOverlay(world.engine, {3, 0.5f, [this](bool watched) { endings.push_back(watched); }});
    world.run.Frame();
  }
  void TapCentre() {
    world.backend.InjectTap(world.engine.screenSize() * 0.5f);
    world.run.Frames(2);
  }
  // Valid only while the overlay is open, as the label is looked up by name and used directly.
  std::string Countdown() { return world.engine.Find("Cuenta")->GetComponent<Text>()->text; }
};

TEST_F(OverlayTest, CountsDownInRealTimeAndEndsWatched) {
  EXPECT_NE(Countdown().find('3'), std::string::npos) << Countdown();
  TapCentre();
  EXPECT_EQ(gameTaps, 0) << "the game under it takes no taps";
  world.run.Seconds(1.5);
  // About 1.55 s have passed, counting the three single frames, so 1.45 s remain and the label
  // still shows 2: it rounds up.
  EXPECT_NE(Countdown().find('2'), std::string::npos) << "game time is frozen, the countdown is not";
  EXPECT_TRUE(endings.empty());
  world.run.Seconds(1.6);
  EXPECT_EQ(endings, std::vector<bool>{true});
  world.run.Frames(2);
  EXPECT_EQ(world.engine.Find(scenes::VideoOverlay::kObjectName), nullptr);
}

TEST_F(OverlayTest, TheCloseControlAndTheBackKeyCloseItEarly) {
  GameObject* close = world.engine.Find("btnCerrarVideo");
  ASSERT_NE(close, nullptr);
  world.backend.InjectTap(close->GetComponent<RectTransform>()->ScreenRect().Center());
  world.run.Frames(2);
  EXPECT_EQ(endings, std::vector<bool>{false});

  // Emptied so that the second overlay, closed with the back key, is judged on its own.
  endings.clear();
  scenes::ShowVideoOverlay(world.engine, {3, 0.5f, [this](bool watched) { endings.push_back(watched); }});
  world.run.Frame();
  world.backend.InjectBack();
  world.run.Frames(2);
  EXPECT_EQ(endings, std::vector<bool>{false});
  // Longer than the three-second video: a countdown still running after the early close would add
  // a second ending.
  world.run.Seconds(4);
  EXPECT_EQ(endings.size(), 1u) << "told once";
  EXPECT_EQ(gameTaps, 0);
}

}  // namespace
}  // namespace memoria
