/*
 * Runs panels through a whole World: tests switch panel objects on and off, run frames, then
 * compare the open list and the log of who got the back key. SetUp gives the scene an answer of
 * its own, so a press that no panel takes shows up in the log as "scene". The stack takes in
 * changes when a frame ends, hence the frame run between switching an object and reading the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/PanelStack.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct Owner : Component {};

struct PanelStackTest : ::testing::Test {
  World world;
  std::vector<std::string> heard;  // what the back key reached, in order
  Component* owner = nullptr;

  void SetUp() override {
    world.OpenEmptyScene();
    owner = world.engine.CreateObject("Owner")->AddComponent<Owner>();
    world.engine.panels().SetSceneBack(*owner, [this] { heard.push_back("scene"); });
  }
  // The object is switched off before it becomes a panel, so it joins the stack only once a test
  // activates it. Without an answer, onBack stays unset and a press leaves nothing in heard.
  GameObject* MakePanel(const std::string& name, int layer, bool withAnswer = true) {
    GameObject* o = world.engine.CreateObject(name);
    o->SetActive(false);
    Panel& p = AsPanel(*o, layer);
    if (withAnswer)
      p.onBack = [this, name, o] {
        heard.push_back(name);
        o->SetActive(false);
      };
    return o;
  }
  // The frame both delivers the press and settles the stack, so consecutive calls each meet the
  // panel left on top by the one before.
  void Back() {
    world.backend.InjectBack();
    world.run.Frame();
  }
  std::vector<std::string> Open() {
    std::vector<std::string> names;
    for (const auto& p : world.engine.panels().open())
      if (p) names.push_back(p->gameObject().name());
    return names;
  }
};

TEST_F(PanelStackTest, BackClosesTheTopPanelThenAsksTheScene) {
  GameObject* a = MakePanel("a", 0);
  GameObject* b = MakePanel("b", 0);
  a->SetActive(true);
  world.run.Frame();
  b->SetActive(true);
  world.run.Frame();
  EXPECT_EQ(Open(), (std::vector<std::string>{"a", "b"}));
  Back();
  Back();
  Back();
  EXPECT_EQ(heard, (std::vector<std::string>{"b", "a", "scene"}));
  EXPECT_TRUE(Open().empty());
}

TEST_F(PanelStackTest, AHigherLayerStaysOnTopOfPanelsOpenedAfterIt) {
  // A popup that came by itself (layer 5) over a screen the player opens later (layer 1).
  struct Case {
    std::vector<std::pair<const char*, int>> opened;  // in opening order
    std::vector<std::string> stack;                   // bottom first
  };
  // In the last case z opens last but has the lowest layer, so it goes to the bottom, while x and
  // y share layer 2 and keep their opening order: z, x, y.
  const Case cases[] = {
      {{{"popup", 5}, {"screen", 1}}, {"screen", "popup"}},
      {{{"screen", 1}, {"popup", 5}}, {"screen", "popup"}},
      {{{"x", 2}, {"y", 2}, {"z", 1}}, {"z", "x", "y"}},
  };
  for (const Case& c : cases) {
    // A fresh scene per case, or panels still open from the previous case would be listed too.
    world.OpenEmptyScene();
    std::vector<GameObject*> objects;
    for (const auto& [name, layer] : c.opened) objects.push_back(MakePanel(name, layer));
    for (GameObject* o : objects) o->SetActive(true);
    world.run.Frame();
    EXPECT_EQ(Open(), c.stack);
  }
}

TEST_F(PanelStackTest, PushesAndPopsWaitForTheEndOfTheFrame) {
  GameObject* a = MakePanel("a", 0);
  a->SetActive(true);
  EXPECT_TRUE(Open().empty()) << "not before the frame ends";
  world.run.Frame();
  EXPECT_EQ(Open(), std::vector<std::string>{"a"});
  // A panel whose answer opens another: the new one takes the next press, not this one.
  GameObject* b = MakePanel("b", 0);
  // Only a is open here, so front() is a, and this replaces the answer MakePanel gave it.
  world.engine.panels().open().front()->onBack = [this, a, b] {
    heard.push_back("a");
    a->SetActive(false);
    b->SetActive(true);
  };
  Back();
  EXPECT_EQ(heard, std::vector<std::string>{"a"});
  EXPECT_EQ(Open(), std::vector<std::string>{"b"});
  Back();
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
}

TEST_F(PanelStackTest, HiddenOrDestroyedPanelsLeaveTheStackAndTheDefaultAnswerHides) {
  GameObject* a = MakePanel("a", 0, false);
  GameObject* b = MakePanel("b", 1);
  a->SetActive(true);
  b->SetActive(true);
  world.run.Frame();
  world.engine.Destroy(b);
  world.run.Frame();
  EXPECT_EQ(Open(), std::vector<std::string>{"a"});
  Back();
  EXPECT_FALSE(a->activeSelf()) << "a panel with no answer of its own is hidden";
  EXPECT_TRUE(heard.empty());
  // Hidden by its own close button, the panel no longer takes the key even in that frame.
  a->SetActive(true);
  world.run.Frame();
  a->SetActive(false);
  // Called directly, not through Back(), so no frame ends between hiding the panel and the press.
  world.engine.panels().Back();
  EXPECT_EQ(heard, std::vector<std::string>{"scene"});
}

TEST_F(PanelStackTest, ANewSceneStartsWithNoPanelAndNoAnswer) {
  MakePanel("a", 0)->SetActive(true);
  world.run.Frame();
  world.engine.scenes().Register("Otra", {nullptr, {}});
  world.engine.scenes().LoadScene("Otra");
  world.run.Frame();
  EXPECT_TRUE(Open().empty());
  Back();
  EXPECT_TRUE(heard.empty()) << "the old scene's answer went with it";
}

}  // namespace
}  // namespace memoria
