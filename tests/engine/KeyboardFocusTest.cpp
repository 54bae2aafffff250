// The keyboard and the pointer on the interface: the focus reaches only what a touch could
// reach, Tab follows reading order, arrows go by direction, Enter clicks; the pointer hovers and
// its wheel scrolls the list under it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

// A screen of 540 by 960 matches the canvas aspect, so there are no empty bands. Tests press keys
// through Key, read the result through Focus and count clicks by button name.
struct KeyboardFocusTest : ::testing::Test {
  World world{{540, 960}};
  GameObject* canvas = nullptr;
  std::map<std::string, int> clicks;
  void SetUp() override {
    world.OpenEmptyScene();
    canvas = world.engine.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
  }
  // Places a button by its offset from the centre of its parent, with positive y upwards. The
  // click handler copies the name, since it runs long after this call has returned.
  Button* Make(const std::string& name, Vec2 offset, Transform* parent = nullptr) {
    GameObject* o = world.engine.CreateObject(name, parent ? parent : &canvas->transform());
    o->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {200, 120}, offset);
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    b->onClick.Subscribe([this, name] { ++clicks[name]; });
    return b;
  }
  EventSystem& events() { return world.engine.Service<EventSystem>(); }
  // Gives an empty string both when nothing has the focus and when the focus exists but its mark
  // is hidden.
  std::string Focus() {
    Selectable* s = events().focused();
    return s && events().focusVisible() ? s->gameObject().name() : "";
  }
  // Keys are handled during a frame, so one is run here and the caller can check the result at
  // once. Key::Tab still means the enum despite this function's name, because lookup before ::
  // ignores functions.
  void Key(Key k) {
    world.engine.input().FeedKey(k);
    world.run.Frame();
  }
};

TEST_F(KeyboardFocusTest, TabReadsRowsArrowsGoByDirectionEnterClicks) {
  // A 2 x 2 grid: A B on top, C D below.
  Make("A", {-150, 200});
  Make("B", {150, 200});
  Make("C", {-150, -200});
  Make("D", {150, -200});
  world.run.Frame();
  EXPECT_EQ(Focus(), "");
  Key(Key::Tab);
  EXPECT_EQ(Focus(), "A") << "the first key shows the focus on the first control";
  std::vector<std::string> order;
  // Four presses from A go once round the grid and wrap from D back to A; BackTab then wraps the
  // other way.
  for (int i = 0; i < 4; ++i) {
    Key(Key::Tab);
    order.push_back(Focus());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "D", "A"}));
  Key(Key::BackTab);
  EXPECT_EQ(Focus(), "D");
  Key(Key::Left);
  EXPECT_EQ(Focus(), "C");
  Key(Key::Up);
  EXPECT_EQ(Focus(), "A");
  Key(Key::Up);
  EXPECT_EQ(Focus(), "A") << "nothing above: the focus stays";
  Key(Key::Enter);
  EXPECT_EQ(clicks["A"], 1);
  // A touch hides the mark until the next key.
  world.backend.InjectTap(events().focused()->gameObject().GetComponent<RectTransform>()->ScreenRect().Center());
  // One frame for the touch to begin and one for it to end. The tap lands on A, so it also counts
  // as A's second click.
  world.run.Frames(2);
  EXPECT_EQ(Focus(), "");
  EXPECT_EQ(clicks["A"], 2);
}

TEST_F(KeyboardFocusTest, APanelOverTheScreenKeepsTheFocusInsideIt) {
  Make("Debajo", {0, -300});
  Button* lejos = Make("Lejos", {0, 600});
  // A panel covering the lower half, with its own button.
  GameObject* panel = world.engine.CreateObject("Panel", &canvas->transform());
  panel->AddComponent<RectTransform>()->Place({0.5f, 0}, {1080, 960});
  panel->AddComponent<Image>();
  Make("Aceptar", {0, 0}, &panel->transform());
  // Lejos lies in the upper half, clear of the panel, so being switched off is what has to keep
  // the focus away from it.
  lejos->interactable = false;
  world.run.Frame();
  std::set<std::string> seen;
  // More presses than there are controls, so a wrong stop would show up in the set. A hidden focus
  // would add an empty string and fail too.
  for (int i = 0; i < 6; ++i) {
    Key(Key::Tab);
    seen.insert(Focus());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Aceptar"})) << "covered and switched-off controls are never reached";
  // With the panel closed and Lejos still switched off, Debajo is the one control left to reach.
  panel->SetActive(false);
  Key(Key::Tab);
  EXPECT_EQ(Focus(), "Debajo") << "a focus left under a closed panel starts again";
}

TEST_F(KeyboardFocusTest, PointerHoversAndItsWheelScrollsTheListUnderIt) {
  Button* b = Make("B", {0, 600});
  GameObject* view = world.engine.CreateObject("Vista", &canvas->transform());
  view->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {1000, 800}, {0, -300});
  view->AddComponent<Image>();
  auto* scroll = view->AddComponent<ScrollRect>();
  GameObject* content = world.engine.CreateObject("Contenido", &view->transform());
  auto* rt = content->AddComponent<RectTransform>();
  // Fixed to the top of the view, so y is 0 at the start of the list and grows as the content
  // moves up.
  rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 1};
  // The content is 2400 tall in a view of 800, so there is something to scroll; a list that fits
  // could not show movement.
  rt->sizeDelta = {1000, 2400};
  scroll->content = rt;
  world.run.Frame();
  world.engine.input().FeedPointer(b->gameObject().GetComponent<RectTransform>()->ScreenRect().Center());
  world.run.Frame();
  EXPECT_TRUE(b->hovered());
  // The list lies wholly below the button, so moving the pointer here also has to end the hover.
  world.engine.input().FeedPointer(view->GetComponent<RectTransform>()->ScreenRect().Center());
  world.engine.input().FeedWheel(-2);  // towards the player: further down the list
  world.run.Frame();
  EXPECT_FALSE(b->hovered());
  EXPECT_GT(rt->anchoredPosition.y, 0);
  const float down = rt->anchoredPosition.y;
  // Five steps back after two forward would pass the top of the list, so the position has to stop
  // at 0. The pointer is not fed again: its last place still counts.
  world.engine.input().FeedWheel(5);
  world.run.Frame();
  EXPECT_LT(rt->anchoredPosition.y, down);
  EXPECT_GE(rt->anchoredPosition.y, 0) << "kept inside the list";
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

TEST_F(KeyboardFocusTest, LeftAndRightMoveAFocusedSliderUpAndDownMoveTheFocus) {
  Make("Arriba", {0, 300});
  GameObject* o = world.engine.CreateObject("Edad", &canvas->transform());
  o->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {600, 120}, {0, 0});
  o->AddComponent<Image>();
  auto* slider = o->AddComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 100;
  slider->wholeNumbers = true;
  // Set before subscribing, so the starting value does not appear among the recorded changes.
  slider->SetValue(10);
  std::vector<float> seen;
  slider->onValueChanged.Subscribe([&](float v) { seen.push_back(v); });
  world.run.Frame();
  Key(Key::Tab);
  // The first Tab shows the focus on Arriba, the higher control, and the second moves it to the
  // slider.
  Key(Key::Tab);
  ASSERT_EQ(Focus(), "Edad");
  Key(Key::Right);
  Key(Key::Right);
  Key(Key::Left);
  // Each key moves the slider by one from its start of 10, and each change is reported once.
  EXPECT_EQ(seen, (std::vector<float>{11, 12, 11}));
  EXPECT_EQ(Focus(), "Edad") << "left and right keep the focus on the slider";
  // Twenty steps down from 11 would end at -9, so the lower limit has to hold.
  for (int i = 0; i < 20; ++i) Key(Key::Left);
  EXPECT_EQ(slider->value(), 0) << "kept within its range";
  Key(Key::Up);
  EXPECT_EQ(Focus(), "Arriba");
}

}  // namespace
}  // namespace memoria
