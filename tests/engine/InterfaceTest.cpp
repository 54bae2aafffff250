/*
 * Exercises the interface from layout to input to drawing, on a screen of 540 by 1200. The fixture
 * makes one canvas, and the tests hang buttons, panels and texts below it. Touches are injected
 * into the backend and take effect when frames are run, so each test runs frames between an action
 * and its check. Drawing is checked through the engine's last draw list and the backend's count of
 * presented frames. Animator clips and event dispatch are tested here as well.
 */
#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/Event.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct InterfaceTest : ::testing::Test {
  World world{{540, 1200}};  // taller than the reference aspect: the canvas is letterboxed
  GameObject* canvas = nullptr;
  void SetUp() override {
    world.OpenEmptyScene();
    canvas = world.engine.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
  }
  // Sizes are in reference pixels, which this canvas shows at half size: 300 becomes 150 on the
  // screen.
  Button* MakeButton(Vec2 anchor, Vec2 size) {
    GameObject* o = world.engine.CreateObject("Button", &canvas->transform());
    o->AddComponent<RectTransform>()->Place(anchor, size);
    o->AddComponent<Image>();
    return o->AddComponent<Button>();
  }
};

TEST_F(InterfaceTest, CanvasKeepsItsAspectAndCentres) {
  auto* rt = canvas->GetComponent<RectTransform>();
  const Rect r = rt->ScreenRect();
  EXPECT_FLOAT_EQ(r.width, 540);
  EXPECT_FLOAT_EQ(r.height, 960);
  // The canvas is 960 tall on a screen of 1200, so the 240 left over is split into 120 below and
  // 120 above.
  EXPECT_FLOAT_EQ(r.y, 120);
  GameObject* header = world.engine.CreateObject("Header", &canvas->transform());
  auto* h = header->AddComponent<RectTransform>();
  h->anchorMin = {0, 1};
  h->anchorMax = {1, 1};
  h->pivot = {0.5f, 1};
  // With the anchors stretched across the width, this x is added to the canvas width: 1080 - 96 =
  // 984 reference pixels, or 492 on the screen, with 24 left free on each side.
  h->sizeDelta = {-96, 200};
  h->anchoredPosition = {0, -48};
  const Rect hr = h->ScreenRect();
  EXPECT_FLOAT_EQ(hr.x, 24);
  EXPECT_FLOAT_EQ(hr.width, 492);
  // The top edge hangs 48 reference pixels, 24 on the screen, below the canvas top at 120 + 960 =
  // 1080.
  EXPECT_FLOAT_EQ(hr.yMax(), 120 + 960 - 24);
  EXPECT_FLOAT_EQ(hr.height, 100);
}

TEST_F(InterfaceTest, TapClicksTheButtonUnderItOnly) {
  Button* a = MakeButton({0.25f, 0.5f}, {300, 300});
  Button* b = MakeButton({0.75f, 0.5f}, {300, 300});
  int clicksA = 0, clicksB = 0;
  a->onClick.Subscribe([&] { ++clicksA; });
  b->onClick.Subscribe([&] { ++clicksB; });
  const Vec2 centreA = a->gameObject().GetComponent<RectTransform>()->ScreenRect().Center();
  world.backend.InjectTap(centreA);
  // A tap needs two frames, one to begin and one to end; the third has no touch left.
  world.run.Frames(3);
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);

  // Pressed on A, released on B: nobody clicks.
  world.backend.TouchDown(centreA);
  world.run.Frame();
  // The press must have registered on A, or the release on B would prove nothing.
  EXPECT_TRUE(a->pressed());
  world.backend.TouchUp(b->gameObject().GetComponent<RectTransform>()->ScreenRect().Center());
  world.run.Frames(2);
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);

  a->interactable = false;
  world.backend.InjectTap(centreA);
  world.run.Frames(3);
  EXPECT_EQ(clicksA, 1) << "a disabled button ignores taps";
}

TEST_F(InterfaceTest, TouchPhasesAcrossFrames) {
  world.backend.InjectTap({10, 10});
  world.run.Frame();
  ASSERT_EQ(world.engine.input().touchCount(), 1);
  EXPECT_EQ(world.engine.input().GetTouch(0).phase, TouchPhase::Began);
  world.run.Frame();
  EXPECT_EQ(world.engine.input().GetTouch(0).phase, TouchPhase::Ended);
  world.run.Frame();
  EXPECT_EQ(world.engine.input().touchCount(), 0);
  // Back is a one-frame signal: seen in the next frame and gone in the one after.
  world.backend.InjectBack();
  world.run.Frame();
  EXPECT_TRUE(world.engine.input().BackPressed());
  world.run.Frame();
  EXPECT_FALSE(world.engine.input().BackPressed());
}

TEST_F(InterfaceTest, DrawListHasTheInterfaceWithFillAndDisabledLook) {
  Button* a = MakeButton({0.5f, 0.5f}, {200, 100});
  a->interactable = false;
  auto* image = a->gameObject().GetComponent<Image>();
  image->type = Image::Type::Filled;
  image->fillAmount = 0.25f;
  world.run.Frame();
  const DrawList& frame = world.engine.lastFrame();
  // The button is the one thing drawn; the canvas adds no item of its own.
  ASSERT_EQ(frame.items.size(), 1u);
  EXPECT_FLOAT_EQ(frame.items[0].quad.fillAmount, 0.25f);
  // The disabled look is an alpha of 0.4.
  EXPECT_FLOAT_EQ(frame.items[0].quad.color.a, 0.4f);
  // Taken after the first drawn frame, so the checks below count only what later frames present.
  const int presented = world.backend.presentCount();
  world.run.Frames(5);
  EXPECT_EQ(world.backend.presentCount(), presented) << "an unchanged frame is not drawn again";
  // A changed graphic must cause exactly one new present.
  image->fillAmount = 0.5f;
  world.run.Frame();
  EXPECT_EQ(world.backend.presentCount(), presented + 1);
}

// A text is rasterised at the size it is drawn: a scale on the way down from the canvas (a
// popping star, a pulsing button) scales its letters with its rectangle, not only the box.
TEST_F(InterfaceTest, TextIsDrawnAtTheSizeOfItsScaledRectangle) {
  GameObject* panel = world.engine.CreateObject("Panel", &canvas->transform());
  panel->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {600, 200});
  GameObject* label = world.engine.CreateObject("Label", &panel->transform());
  label->AddComponent<RectTransform>()->Stretch();
  auto* text = label->AddComponent<Text>();
  text->text = "37/240";
  text->fontSize = 64;
  // Runs a frame first, so the list reflects the latest scale, then returns the first text item.
  // Without one it returns zeros, which the first size check rejects.
  const auto drawn = [&] {
    world.run.Frame();
    for (const DrawItem& item : world.engine.lastFrame().items)
      if (item.kind == DrawItem::Kind::Text) return std::pair{item.text.fontSize, item.text.rect.height};
    return std::pair{0.0f, 0.0f};
  };
  const auto [size, height] = drawn();
  EXPECT_FLOAT_EQ(size, 32) << "64 reference pixels on a canvas at half the reference size";
  // The scale is set on the parent, not on the label, so it has to be carried down: the font goes
  // from 32 to 16.
  panel->transform().SetLocalScale({0.5f, 0.5f, 1});
  const auto [scaledSize, scaledHeight] = drawn();
  EXPECT_FLOAT_EQ(scaledHeight, height / 2);
  EXPECT_FLOAT_EQ(scaledSize, size / 2) << "the letters follow their rectangle";
}

TEST_F(InterfaceTest, AnimatorTriggersAndClipLength) {
  auto* anim = world.engine.CreateObject("anim")->AddComponent<Animator>();
  anim->AddClip({"Idle", 0, true, nullptr, ""});
  anim->AddClip({"Pop", 0.8f, false, nullptr, "Idle"});
  anim->AddTransition({"", "Pop", "show", "", true});
  // No trigger has been set yet, so the clip added first is the one that plays.
  world.run.Frame();
  EXPECT_EQ(anim->currentClip(), "Idle");
  anim->SetTrigger("show");
  world.run.Frame();
  EXPECT_EQ(anim->currentClip(), "Pop");
  EXPECT_FLOAT_EQ(anim->currentClipLength(), 0.8f);
  // These nine frames must carry the clip past its 0.8 seconds, so the number depends on how much
  // time World gives a frame.
  world.run.Frames(9);
  EXPECT_EQ(anim->currentClip(), "Idle") << "a finished clip moves on";
}

TEST(EventTest, SubscribersInOrderAndSafeRemovalDuringDispatch) {
  Event<int> event;
  std::vector<std::string> calls;
  // The first subscriber captures this by reference. It is filled in after that subscription but
  // before Invoke, so the handler sees the real id.
  SubscriptionId second = 0;
  event.Subscribe([&](int v) {
    calls.push_back("first " + std::to_string(v));
    event.Unsubscribe(second);
  });
  second = event.Subscribe([&](int) { calls.push_back("second"); });
  event.Subscribe([&](int v) { calls.push_back("third " + std::to_string(v)); });
  event.Invoke(7);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 7", "third 7"}));
  // The removed subscriber is gone for good, not just skipped in this dispatch; the first and
  // third remain.
  EXPECT_EQ(event.Count(), 2u);
}

}  // namespace
}  // namespace memoria
