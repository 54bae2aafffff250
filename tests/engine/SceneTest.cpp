/*
 * Covers opening, switching and background loading of scenes, and the lookup of single instances
 * through InstanceOf. Open builds a scene at once, while LoadScene and LoadSceneAsync keep the
 * current one active until a frame ends, so tests run frames before looking for the new one.
 * Counter adds one per Update, which shows whether an object came through a switch with its state
 * and how many frames it has run.
 */
#include <gtest/gtest.h>

#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct Counter : Component {
  int value = 0;
  int destroyed = 0;
  bool awokeWithLabel = false;
  std::string label;
  void Awake() override { awokeWithLabel = !label.empty(); }
  void Update() override { ++value; }
};

struct SceneTest : ::testing::Test {
  World world;
  void SetUp() override {
    world.engine.scenes().Register("A", {[](Engine& e) {
                                           // The label is assigned after AddComponent has
                                           // returned, so Awake can see it only if it is held back
                                           // until the build function has set the fields.
                                           e.CreateObject("keeper")->AddComponent<Counter>()->label = "kept";
                                           e.CreateObject("local")->AddComponent<Counter>();
                                         },
                                         {}});
    world.engine.scenes().Register("B", {[](Engine& e) { e.CreateObject("b-object"); }, {"missing/one", "missing/two"}});
  }
};

TEST_F(SceneTest, BuildWiresFieldsBeforeAwake) {
  world.engine.scenes().Open("A");
  EXPECT_TRUE(world.engine.Find("keeper")->GetComponent<Counter>()->awokeWithLabel);
}

TEST_F(SceneTest, SurvivorsKeepTheirStateWhileTheRestIsDestroyed) {
  world.engine.scenes().Open("A");
  GameObject* keeper = world.engine.Find("keeper");
  world.engine.DontDestroyOnLoad(keeper);
  // Parented after the keeper was marked, and not marked itself: it survives through its parent.
  GameObject* child = world.engine.CreateObject("child", &keeper->transform());
  // A Ref tests false once its object is destroyed, where a plain pointer would dangle after the
  // switch.
  Ref<GameObject> local = world.engine.Find("local");
  world.run.Frames(5);
  ASSERT_EQ(keeper->GetComponent<Counter>()->value, 5);

  ASSERT_TRUE(world.engine.scenes().LoadScene("B"));
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "A") << "the switch waits for the end of the frame";
  world.run.Frame();
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "B");
  EXPECT_FALSE(local);
  ASSERT_EQ(world.engine.Find("keeper"), keeper);
  EXPECT_EQ(world.engine.Find("keeper/child"), child);
  EXPECT_NE(world.engine.Find("b-object"), nullptr);
  world.run.Frame();
  // Five frames before the load, the frame that ended in the switch, and one in B: 5 + 1 + 1 = 7,
  // with no update lost or repeated.
  EXPECT_EQ(keeper->GetComponent<Counter>()->value, 7);
}

// A game left from its pause panel stopped the clock; the next scene must not start frozen:
// its countdowns and popups run on game time.
TEST_F(SceneTest, ASceneStartsWithTheClockRunningThoughTheLastWasPaused) {
  world.engine.scenes().Open("A");
  world.engine.time().SetTimeScale(0);
  world.run.Frame();
  ASSERT_EQ(world.engine.time().deltaTime(), 0);
  ASSERT_TRUE(world.engine.scenes().LoadScene("B"));
  // The first frame carries out the switch; the second is the first to run wholly in B, so its
  // deltaTime shows the clock moving.
  world.run.Frames(2);
  EXPECT_EQ(world.engine.time().timeScale(), 1);
  EXPECT_GT(world.engine.time().deltaTime(), 0);
}

TEST_F(SceneTest, BackgroundLoadHoldsActivationUntilAllowedAndReportsProgress) {
  world.engine.scenes().Open("A");
  LogCapture logs(world.engine.log());
  auto op = world.engine.scenes().LoadSceneAsync("B");
  ASSERT_TRUE(op);
  // Set before any frame runs, so the load cannot activate B first.
  op->allowSceneActivation = false;
  world.run.Frame();
  // Preloading fills the range up to 0.9 and one of the two assets is dealt with per frame: 0.9 *
  // 1/2 = 0.45. A missing asset counts as dealt with, or progress would stall here.
  EXPECT_FLOAT_EQ(op->progress(), 0.45f);
  world.run.Frames(10);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "A");
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "missing/one")) << "a missing preload is reported, not fatal";

  op->allowSceneActivation = true;
  world.run.Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "B");
}

TEST_F(SceneTest, UnknownSceneIsAnErrorNotASwitch) {
  world.engine.scenes().Open("A");
  LogCapture logs(world.engine.log());
  EXPECT_FALSE(world.engine.scenes().LoadScene("Nope"));
  EXPECT_EQ(world.engine.scenes().LoadSceneAsync("Nope"), nullptr);
  world.run.Frame();
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "A");
  // One error for each refused call; the frame after them adds none.
  EXPECT_EQ(logs.Count(LogLevel::Error), 2u);
}

TEST_F(SceneTest, InstanceIsRegisteredElseFoundElseCreated) {
  world.engine.scenes().Open("A");
  // No object is called "Counter": the search goes by type, and the name serves only when an
  // object has to be created.
  Counter& found = InstanceOf<Counter>(world.engine, "Counter");
  EXPECT_EQ(&found.gameObject(), world.engine.Find("keeper")) << "found in the loaded scene";
  EXPECT_EQ(&InstanceOf<Counter>(world.engine, "Counter"), &found) << "then registered";

  struct Lonely : Component {};
  Lonely& made = InstanceOf<Lonely>(world.engine, "LonelyManager");
  EXPECT_EQ(made.gameObject().name(), "LonelyManager");
  world.engine.Destroy(&made.gameObject());
  world.run.Frame();
  // The registered instance is gone by now, so a new one must be made. It is checked by name, not
  // against made, which dangles and whose address may be reused.
  Lonely& again = InstanceOf<Lonely>(world.engine, "LonelyManager");
  EXPECT_NE(world.engine.Find("LonelyManager"), nullptr);
  EXPECT_EQ(&again.gameObject(), world.engine.Find("LonelyManager"));
}

}  // namespace
}  // namespace memoria
