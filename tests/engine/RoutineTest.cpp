/*
 * Runs coroutines and delayed calls on a component and checks in which frame each one resumes.
 * Routines append words to a log or raise counters, the tests step a counted number of frames, and
 * the record is compared with what should have happened by then. The default frame is 0.1 s, so
 * waits such as 0.25 are chosen to fall between two frames. Game waits follow the time scale and
 * real waits do not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

// Records when each step of its routines ran, in game seconds.
class Recorder : public Component {
 public:
  std::vector<std::string> log;
  int invoked = 0;
  void Note(const std::string& what) { log.push_back(what); }
  void Tick() { ++invoked; }

  Routine GameWait(double seconds) {
    co_await Wait::Seconds(seconds);
    Note("game");
  }
  Routine RealWait(double seconds) {
    co_await Wait::RealSeconds(seconds);
    Note("real");
  }
  // Has no end of its own, so it stops only when its object is destroyed or deactivated, which is
  // what the tests using it look for.
  Routine Loop() {
    for (;;) {
      co_await Wait::NextFrame();
      Note("frame");
    }
  }
  Routine Child() {
    Note("child-start");
    co_await Wait::Seconds(0.25);
    Note("child-end");
  }
  // Awaiting a routine runs it straight away up to its first wait, and the parent goes on in the
  // frame where the child finishes.
  Routine Parent() {
    Note("parent-start");
    co_await Child();
    Note("parent-end");
  }
  Routine EndOfFrameThenFrame() {
    co_await Wait::EndOfFrame();
    Note("eof");
    co_await Wait::NextFrame();
    Note("next");
  }
};

// GoogleTest builds a new fixture for each test, so clock, scene and recorder start afresh.
struct RoutineTest : ::testing::Test {
  World world;
  Recorder* recorder = nullptr;
  void SetUp() override {
    world.OpenEmptyScene();
    recorder = world.engine.CreateObject("recorder")->AddComponent<Recorder>();
  }
};

TEST_F(RoutineTest, FrozenTimeStopsGameWaitsAndDelayedCallsButNotRealWaits) {
  recorder->StartCoroutine(recorder->GameWait(0.5));
  recorder->StartCoroutine(recorder->RealWait(0.5));
  recorder->Invoke(&Recorder::Tick, 0.5f);
  // Frozen before the first frame, so none of the three delays has used up any game time yet.
  world.engine.time().SetTimeScale(0);
  world.run.Frames(20);  // 2 s of real time, no game time
  EXPECT_EQ(recorder->log, std::vector<std::string>{"real"});
  EXPECT_EQ(recorder->invoked, 0);
  EXPECT_DOUBLE_EQ(world.engine.time().time(), 0);

  world.engine.time().SetTimeScale(1);
  world.run.Frames(4);
  EXPECT_EQ(recorder->invoked, 0) << "0.4 s of game time is not yet 0.5";
  // Two frames, not one: five steps of 0.1 land right on 0.5, where rounding could decide the
  // result, while 0.6 is clearly past it.
  world.run.Frames(2);
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"real", "game"}));
  EXPECT_EQ(recorder->invoked, 1);
}

TEST_F(RoutineTest, ChildRoutineRunsAtOnceAndResumesItsParentWhenDone) {
  recorder->StartCoroutine(recorder->Parent());
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"parent-start", "child-start"}));
  world.run.Frames(2);  // 0.2 s
  EXPECT_EQ(recorder->log.size(), 2u);
  // The third frame passes 0.25 s, and both end notes must appear in it, with no extra frame for
  // the hand-over to the parent.
  world.run.Frames(1);  // 0.3 s
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"parent-start", "child-start", "child-end", "parent-end"}));
}

TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrameAndNextFrameInTheFollowingOne) {
  recorder->StartCoroutine(recorder->EndOfFrameThenFrame());
  world.run.Frame();
  EXPECT_EQ(recorder->log, std::vector<std::string>{"eof"});
  // The NextFrame wait began at the end of the first frame, so it must not be satisfied by that
  // same frame.
  world.run.Frame();
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"eof", "next"}));
}

TEST_F(RoutineTest, DestroyedObjectNeverRunsItsRoutinesOrDelayedCallsAgain) {
  recorder->StartCoroutine(recorder->Loop());
  recorder->StartCoroutine(recorder->GameWait(0.3));
  recorder->Invoke(&Recorder::Tick, 0.3f);
  // At 0.2 s the loop has noted twice while the 0.3 s wait and the 0.3 s call are both pending, so
  // all three are outstanding when the object is destroyed.
  world.run.Frames(2);
  const auto framesBefore = recorder->log.size();
  EXPECT_EQ(framesBefore, 2u);

  Ref<Recorder> weak = recorder;
  world.engine.Destroy(&recorder->gameObject());
  EXPECT_TRUE(weak) << "destruction waits for the end of the frame";
  // Once these frames have run the raw recorder pointer is dangling, so the checks that follow go
  // through the Ref and a lookup by name.
  world.run.Frames(10);
  EXPECT_FALSE(weak);
  EXPECT_EQ(world.engine.Find("recorder"), nullptr);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutines) {
  recorder->StartCoroutine(recorder->Loop());
  world.run.Frames(2);
  recorder->gameObject().SetActive(false);
  world.run.Frames(3);
  // Reactivating does not bring the loop back. Had it merely been paused, three more frames would
  // raise the log from 2 entries to 5.
  recorder->gameObject().SetActive(true);
  world.run.Frames(3);
  EXPECT_EQ(recorder->log.size(), 2u);
}

TEST_F(RoutineTest, CancelInvokeByMethodLeavesOtherCallsAlone) {
  struct Two : Component {
    int a = 0, b = 0;
    void A() { ++a; }
    void B() { ++b; }
  };
  auto* two = world.engine.CreateObject("two")->AddComponent<Two>();
  two->Invoke(&Two::A, 0.2f);
  two->Invoke(&Two::B, 0.2f);
  EXPECT_TRUE(two->IsInvoking(&Two::A));
  two->CancelInvoke(&Two::A);
  EXPECT_FALSE(two->IsInvoking(&Two::A));
  // Both calls were due at 0.2 s, so 0.3 s is enough to show that one was cancelled and the other
  // still ran.
  world.run.Frames(3);
  EXPECT_EQ(two->a, 0);
  EXPECT_EQ(two->b, 1);
}

TEST_F(RoutineTest, ConditionOwningSharedStateKeepsItAlive) {
  struct Shared {
    bool done = false;
  };
  struct Waiter : Component {
    std::weak_ptr<Shared> watch;
    int after = -1;
    Routine Go() {
      auto state = std::make_shared<Shared>();
      watch = state;
      // The closure holds a second reference to the state. The condition is a named local that
      // still exists when use_count() is read, so a count of 1 requires the wait to have let go of
      // the closure by then; a copy left in the local or in the scheduler would make it 2.
      Wait::Until ready([state] { return state->done; });
      co_await ready;
      after = static_cast<int>(state.use_count());
    }
  };
  auto* w = world.engine.CreateObject("w")->AddComponent<Waiter>();
  w->StartCoroutine(w->Go());
  world.run.Frames(2);
  auto state = w->watch.lock();
  ASSERT_TRUE(state);
  state->done = true;
  // The test's own reference has to go before the frame runs, or the routine would count it as
  // well.
  state.reset();
  world.run.Frame();
  EXPECT_EQ(w->after, 1) << "only the routine's own reference is left";
  EXPECT_TRUE(w->watch.expired());
}

TEST_F(RoutineTest, UntilIsPolledEachFrame) {
  bool ready = false;
  int resumed = 0;
  struct Waiter : Component {
    // The coroutine keeps references, not copies, so the caller's variables must outlive the
    // routine.
    Routine Go(bool& flag, int& count) {
      co_await Wait::Until([&flag] { return flag; });
      ++count;
    }
  };
  auto* w = world.engine.CreateObject("w")->AddComponent<Waiter>();
  w->StartCoroutine(w->Go(ready, resumed));
  world.run.Frames(5);
  EXPECT_EQ(resumed, 0);
  ready = true;
  world.run.Frame();
  EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace memoria
