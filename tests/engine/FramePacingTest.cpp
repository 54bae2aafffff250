#include "engine/FramePacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/World.h"

namespace memoria {
namespace {

using testing::World;
constexpr double kNever = Due::kNever;
constexpr double kFrame = 1.0 / 60;

// The loop's next frame for every state it can be in: moving, just changed, still with or without
// something due, input waiting, unpaced.
TEST(FramePacingTest, NextFrameFollowsTheFrameRateWhileMovingAndRestsUntilDueWhenStill) {
  struct Case {
    const char* what;
    PaceInput in;
    double until;
    bool rest;
  };
  const double now = 100, tick = now + kFrame;
  const Case cases[] = {
      {"moving: the frame rate", {now, kFrame, tick, 0, now + 5, false}, tick, false},
      {"moving, something due sooner than a frame: still the frame rate", {now, kFrame, tick, 0, now + 0.001, false}, tick, false},
      {"changed three frames ago: not still yet", {now, kFrame, tick, kStillFramesBeforeRest, kNever, false}, tick, false},
      {"still, nothing due: the longest rest", {now, kFrame, tick, kStillFramesBeforeRest + 1, kNever, false}, now + kLongestRest, true},
      {"still, due in 0.4 s: until then", {now, kFrame, tick, 10, now + 0.4, false}, now + 0.4, true},
      {"still, due in 7 s: the longest rest", {now, kFrame, tick, 10, now + 7, false}, now + kLongestRest, true},
      {"still, due already: not sooner than the frame rate", {now, kFrame, tick, 10, now - 2, false}, tick, true},
      {"still, due within the frame: the frame rate", {now, kFrame, tick, 10, now + 0.002, false}, tick, true},
      {"still but input waiting: the frame rate", {now, kFrame, tick, 10, kNever, true}, tick, false},
      {"unpaced (scripted frame-exact runs): at once", {now, 0, now, 10, kNever, false}, now, false},
      {"unpaced while moving: at once", {now, 0, now, 0, now + 1, false}, now, false},
  };
  for (const Case& c : cases) {
    const PacePlan plan = PlanNextFrame(c.in);
    EXPECT_DOUBLE_EQ(plan.until, c.until) << c.what;
    EXPECT_EQ(plan.rest, c.rest) << c.what;
  }
}

// Game-time dues follow the time scale; real ones do not; a frozen game has no game-time due.
TEST(FramePacingTest, DueMomentsAreTakenToTheBackendClock) {
  struct Case {
    const char* what;
    double game, real;
    float scale;
    double expected;  // on a backend clock that reads 50 when the real clock reads 10
  };
  const Case cases[] = {
      {"nothing due", kNever, kNever, 1, kNever},
      {"game time at scale 1", 23, kNever, 1, 53},
      {"game time at half speed takes twice as long", 23, kNever, 0.5f, 56},
      {"game time frozen: never", 23, kNever, 0, kNever},
      {"frozen game time, a real due still counts", 23, 12, 0, 52},
      {"real time, whatever the scale", kNever, 10.5, 3, 50.5},
      {"the earlier of the two", 21.5, 12, 1, 51.5},
  };
  for (const Case& c : cases) {
    Due due;
    due.AtGame(c.game);
    due.AtReal(c.real);
    EXPECT_DOUBLE_EQ(due.OnBackendClock(20, 10, c.scale, 50), c.expected) << c.what;
  }
}

// A frame after a rest the loop chose counts the whole rest; a stall it did not choose is still
// cut to maximumDeltaTime.
TEST(FramePacingTest, AChosenRestCountsInFullWhileAStallIsCut) {
  Time time;
  time.Start(0);
  time.BeginFrame(0.5);
  EXPECT_FLOAT_EQ(time.deltaTime(), time.maximumDeltaTime) << "a stall of half a second is cut";
  time.AllowRest(0.9);
  time.BeginFrame(1.4);
  EXPECT_FLOAT_EQ(time.deltaTime(), 0.9f) << "a rest of 0.9 s counts in full";
  time.AllowRest(0.9);
  time.BeginFrame(4.4);
  EXPECT_FLOAT_EQ(time.deltaTime(), 0.9f + time.maximumDeltaTime) << "a rest overrun by a stall: the stall is cut";
  time.BeginFrame(5.4);
  EXPECT_FLOAT_EQ(time.deltaTime(), time.maximumDeltaTime) << "the allowance lasts one frame";
}

class Timers : public Component {
 public:
  double shownUntil = kNever;  // a label of its own that changes then (game time)
  void NextDue(Due& due) const override { due.AtGame(shownUntil); }
  void Nothing() {}
  Routine GameWait(double s) { co_await Wait::Seconds(s); }
  Routine RealWait(double s) { co_await Wait::RealSeconds(s); }
  Routine Condition() { co_await Wait::Until([] { return false; }); }
  Routine Nested(double s) { co_await GameWait(s); }
};

// What the engine gathers: delayed calls, routine waits (innermost child included), the
// components' own dues, a frozen time scale, and work queued for the main thread.
TEST(FramePacingTest, TheEngineGathersWhatIsDueFromTheWorld) {
  struct Case {
    const char* what;
    void (*arrange)(Engine&, Timers&);
    double inSeconds;  // from now, on the backend clock
  };
  const Case cases[] = {
      {"nothing", [](Engine&, Timers&) {}, kNever},
      {"a delayed call", [](Engine&, Timers& t) { t.Invoke(&Timers::Nothing, 2.5f); }, 2.5},
      {"a game-time wait", [](Engine&, Timers& t) { t.StartCoroutine(t.GameWait(3)); }, 3},
      {"a real-time wait", [](Engine&, Timers& t) { t.StartCoroutine(t.RealWait(4)); }, 4},
      {"a child routine's wait", [](Engine&, Timers& t) { t.StartCoroutine(t.Nested(1.5)); }, 1.5},
      {"a condition: looked at as often as before", [](Engine&, Timers& t) { t.StartCoroutine(t.Condition()); }, Due::kPollSeconds},
      {"the component's own due", [](Engine& e, Timers& t) { t.shownUntil = e.time().time() + 0.75; }, 0.75},
      {"the earliest of several",
       [](Engine& e, Timers& t) {
         t.Invoke(&Timers::Nothing, 2);
         t.StartCoroutine(t.RealWait(1.25));
         t.shownUntil = e.time().time() + 3;
       },
       1.25},
      {"game time frozen: only real waits",
       [](Engine& e, Timers& t) {
         t.Invoke(&Timers::Nothing, 0.5f);
         t.StartCoroutine(t.RealWait(2));
         e.time().SetTimeScale(0);
       },
       2},
      {"a destruction later", [](Engine& e, Timers& t) { e.Destroy(e.CreateObject("later"), 1.75f); (void)t; }, 1.75},
      {"work queued for the main thread: now", [](Engine& e, Timers&) { e.mainThread().Enqueue([] {}); }, 0},
  };
  for (const Case& c : cases) {
    World world;
    world.OpenEmptyScene();
    auto* timers = world.engine.CreateObject("timers")->AddComponent<Timers>();
    world.run.Frames(2);  // started
    c.arrange(world.engine, *timers);
    const double due = world.engine.NextDue() - world.backend.Now();
    if (std::isinf(c.inSeconds)) {
      EXPECT_TRUE(std::isinf(due)) << c.what << ": " << due;
    } else {
      EXPECT_NEAR(due, c.inSeconds, 1e-6) << c.what;
    }
  }
}

// A component added during a frame starts in the next one: the loop must not rest before that.
TEST(FramePacingTest, AComponentNotStartedYetIsDueNow) {
  World world;
  world.OpenEmptyScene();
  world.run.Frames(2);
  world.engine.CreateObject("new")->AddComponent<Timers>();
  EXPECT_NEAR(world.engine.NextDue(), world.backend.Now(), 1e-9);
  world.run.Frames(1);
  EXPECT_TRUE(std::isinf(world.engine.NextDue()));
}

// Work queued from another thread wakes a resting loop: the queue calls its waker.
TEST(FramePacingTest, QueuingForTheMainThreadCallsTheWaker) {
  MainThreadQueue queue;
  int woken = 0;
  queue.SetWaker([&] { ++woken; });
  queue.Enqueue([] {});
  queue.Enqueue([] {});
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(queue.Pending(), 2u);
}

}  // namespace
}  // namespace memoria
