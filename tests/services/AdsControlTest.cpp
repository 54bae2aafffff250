// The rewarded-video controller against an ad network the test drives: events raised on other
// threads, the main-thread hand-offs, and the flags and clocks around a show.
#include <gtest/gtest.h>

#include "data/GlobalDataManager.h"
#include "engine/Log.h"
#include "platform/services/Services.h"
#include "services/AdsControl.h"
#include "services/SoundManager.h"
#include "support/ServiceStandIns.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::OnAnotherThread;
using testing::ScriptedAdNetwork;
using testing::World;
constexpr auto kHint = enmRewardedAdsType::Hint;
constexpr auto kTicket = enmRewardedAdsType::OnlineTicket;

// Fixture with a fresh world and ad network for each test; the three counters tell which callback
// a show ended in.
struct AdsTest : ::testing::Test {
  World world;
  std::shared_ptr<ScriptedAdNetwork> network = std::make_shared<ScriptedAdNetwork>();
  AdsControl* ads = nullptr;
  int results = 0, cancels = 0, failures = 0;

  // The scripted network goes in before the controller is first asked for, so that the controller
  // starts with it. The failure callback is subscribed once here, while results and cancels are
  // handed over with each show.
  void SetUp() override {
    ServicesOf(world.engine).ads = network;
    world.OpenEmptyScene();
    ads = &AdsControl::Instance(world.engine);
    SoundManager::Instance(world.engine);
    world.run.Frame();
    ads->SubscribeFailAd([this] { ++failures; });
  }
  // Brings a video to the ready state: a forced load, answered from another thread as a real
  // network would do.
  ScriptedAdNetwork::Video& Loaded(enmRewardedAdsType type) {
    ads->LoadRewarded(type, true);
    auto& video = network->Last();
    OnAnotherThread([&] { video.RaiseLoaded(); });
    return video;
  }
  void Show(enmRewardedAdsType type) {
    ads->ShowRewardedAd(type, [this] { ++results; }, [this] { ++cancels; });
  }
  // Starts from 1, which no test expects, so a parameter that was never written cannot pass for 0
  // or -80.
  float Db(const char* parameter) {
    float v = 1;
    world.engine.mixer().GetFloat(parameter, v);
    return v;
  }
};

TEST_F(AdsTest, RequestsShareOneLoadingFlagAndReadyVideosAreKeptFor180Seconds) {
  EXPECT_FALSE(ads->IsRewardLoaded(kHint)) << "before any request";
  ads->LoadRewarded(kHint);
  ads->LoadRewarded(kHint);
  EXPECT_EQ(network->created.size(), 1u) << "the second returns while the first is out";
  ads->LoadRewarded(kTicket);
  EXPECT_EQ(network->created.size(), 1u) << "one loading flag for both purposes";
  EXPECT_FALSE(ads->IsRewardLoaded(kTicket));

  // No frame runs between the event and the checks, so the flag and the ready state have to change
  // in the event itself and not through the main-thread queue.
  OnAnotherThread([&] { network->Last().RaiseLoaded(); });
  EXPECT_FALSE(ads->rewardedLoading());
  EXPECT_TRUE(ads->IsRewardLoaded(kHint));
  // 179 s is just inside the 180 s a ready video is kept; the further 1.5 s below makes 180.5 s,
  // just past it.
  world.run.Seconds(179);
  ads->LoadRewarded(kHint);
  EXPECT_EQ(network->created.size(), 1u) << "a fresh ready video stays";
  world.run.Seconds(1.5);
  ads->LoadRewarded(kHint);
  EXPECT_EQ(network->created.size(), 2u) << "180 s on, a new one is asked for";

  // A failed load clears the flag; the failed object does not count as loaded.
  OnAnotherThread([&] { network->Last().RaiseFailedToLoad("no fill"); });
  EXPECT_FALSE(ads->rewardedLoading());
  EXPECT_FALSE(ads->IsRewardLoaded(kHint));
  ads->LoadRewarded(kHint);
  EXPECT_EQ(network->created.size(), 3u) << "asked again at once";
}

TEST_F(AdsTest, AScreenWaitingForAVideoAsksAgainWithAGrowingPauseAndEndsWhenOneIsReady) {
  bool ready = false;
  // The coroutine takes its data as parameters, which are copied into its frame, so it does not
  // lean on the lambda object. The reference is tested after the wait, as the controller may be
  // gone by then.
  auto screen = [](Ref<AdsControl> a, bool* done) -> Routine {
    co_await AdsControl::WaitForRewarded(a, kTicket);
    *done = a && a->IsRewardLoaded(kTicket);
  };
  ads->StartCoroutine(screen(ads, &ready));
  ASSERT_EQ(network->created.size(), 1u) << "asked at once";
  // Failed loads, each answered a frame after it was asked: the next waits longer every time.
  double asked = world.engine.time().realtimeSinceStartup();
  double lastPause = 0;
  // Six failures after the first request make seven loads in all, the count checked at the end.
  for (std::size_t failed = 1; failed <= 6; ++failed) {
    world.run.Frame();
    EXPECT_EQ(network->created.size(), failed) << "one load out at a time";
    OnAnotherThread([&] { network->Last().RaiseFailedToLoad("no fill"); });
    ASSERT_TRUE(world.run.Until([&] { return network->created.size() > failed; }, 40)) << "asked again after " << failed;
    const double now = world.engine.time().realtimeSinceStartup();
    const double pause = now - asked;
    EXPECT_GE(pause, AdsControl::kRetryFirst) << failed;
    // The half second of slack covers the frames between the end of a pause and the moment the new
    // request is noticed.
    EXPECT_LE(pause, AdsControl::kRetryMax + 0.5) << failed;
    // Once the pauses reach their ceiling they are equal but for frame rounding, hence the 0.05 s
    // of tolerance.
    EXPECT_GE(pause + 0.05, lastPause) << "never shorter than the one before";
    // Strict growth is asked of the first three pauses only. With pauses of 2, 4 and 8 s, each
    // beats the one before by more than a second; later ones run into kRetryMax.
    if (failed <= 3) {
      EXPECT_GT(pause, lastPause + 1) << "growing";
    }
    lastPause = pause;
    asked = now;
    EXPECT_FALSE(ready);
  }
  OnAnotherThread([&] { network->Last().RaiseLoaded(); });
  // Two frames give the waiting coroutine time to notice the video and set ready.
  world.run.Frame();
  world.run.Frame();
  EXPECT_TRUE(ready);
  EXPECT_EQ(ads->failedLoads(), 0) << "a success starts the pauses over";
  world.run.Seconds(1);
  EXPECT_EQ(network->created.size(), 7u) << "nothing more asked once one is ready";
}

TEST_F(AdsTest, ANetworkThatFailsAtOnceIsNotAskedEveryFrame) {
  network->failLoads = true;
  LogCapture log(world.engine.log());
  auto screen = [](Ref<AdsControl> a) -> Routine { co_await AdsControl::WaitForRewarded(a, kHint); };
  ads->StartCoroutine(screen(ads));
  world.run.SetDt(1.0 / 60.0);
  world.run.Seconds(60);
  // 60 s at 60 frames a second: asked at 0, 2, 6, 14, 30 and 60 s, not 3,600 times.
  EXPECT_GE(network->created.size(), 4u) << "still asked again now and then";
  EXPECT_LE(network->created.size(), 7u);
  EXPECT_EQ(log.Count(LogLevel::Warning), network->created.size()) << "one warning per request";
}

TEST_F(AdsTest, ShowingWithNothingReadyStartsAForcedLoadAndShowsNothing) {
  Show(kHint);
  EXPECT_EQ(network->created.size(), 1u);
  EXPECT_TRUE(ads->rewardedLoading());
  EXPECT_FALSE(ads->Showing());
  Show(kHint);
  EXPECT_EQ(network->created.size(), 1u) << "with a load out, nothing happens";
  EXPECT_EQ(network->Last().shows, 0);
  // Frames are run so that a callback wrongly left in the queue would show up in the sum.
  world.run.Frames(3);
  EXPECT_EQ(results + cancels + failures, 0);
}

// Each case loads, shows and ends one video. The two cases that begin at speeds 0.5 and 0 show
// that the controller sets the scale to 1 afterwards instead of putting back what it found.
TEST_F(AdsTest, EveryWayAVideoEndsLeavesTimeAtNormalSpeedAndTheSoundAsSaved) {
  enum class End { Watched, ClosedEarly, FailsToShow };
  struct Case {
    const char* name;
    End end;
    float scaleBefore;
    bool effectsOn;
    int results, cancels, failures;
  } cases[] = {
      {"watched", End::Watched, 1, true, 1, 0, 0},
      {"closed early", End::ClosedEarly, 1, true, 0, 1, 0},
      {"fails to show", End::FailsToShow, 1, true, 0, 0, 1},
      {"watched, slowed before", End::Watched, 0.5f, false, 1, 0, 0},
      {"closed early, paused before", End::ClosedEarly, 0, false, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results = cancels = failures = 0;
    // The saved setting decides what the sound returns to: 0 dB and an app volume of 0.5 when on,
    // -80 dB and 0 when off.
    GlobalDataManager::Instance(world.engine).SetGameSound(c.effectsOn);
    auto& video = Loaded(kHint);
    world.engine.time().SetTimeScale(c.scaleBefore);
    Show(kHint);
    EXPECT_EQ(video.shows, 1);
    EXPECT_FLOAT_EQ(world.engine.time().timeScale(), 0);
    EXPECT_FLOAT_EQ(Db("FxVolume"), -80) << "silent while it plays";
    EXPECT_FALSE(ads->IsRewardLoaded(kHint)) << "a shown video is used up";
    // A video that fails to show raises neither opening nor closed. For the others the closing
    // event ends the show, and whether the reward came before it decides between result and
    // cancel.
    OnAnotherThread([&] {
      if (c.end == End::FailsToShow) return video.RaiseFailedToShow("broken");
      video.RaiseOpening();
      if (c.end == End::Watched) video.RaiseEarnedReward();
      video.RaiseClosed();
    });
    EXPECT_EQ(results + cancels + failures, 0) << "nothing runs on the network's thread";
    world.run.Frames(3);
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_EQ(failures, c.failures);
    EXPECT_FLOAT_EQ(world.engine.time().timeScale(), 1);
    EXPECT_FLOAT_EQ(Db("FxVolume"), c.effectsOn ? 0 : -80);
    EXPECT_FLOAT_EQ(network->appVolume, c.effectsOn ? 0.5f : 0);
    EXPECT_TRUE(video.destroyed());
    EXPECT_FALSE(ads->Showing());
    // More frames, so that a callback queued twice would be counted.
    world.run.Frames(3);
    EXPECT_EQ(results + cancels + failures, c.results + c.cancels + c.failures) << "each runs once";
  }
}

TEST_F(AdsTest, AReplacedVideosLateEventsAreIgnoredAndASilentLoadTimesOut) {
  ads->LoadRewarded(kHint);
  // Kept separately because Last() will mean the second video once that is created.
  auto first = network->created.back();
  world.run.Seconds(AdsControl::kLoadTimeout + 1);
  EXPECT_FALSE(ads->rewardedLoading()) << "a load that never answers is given up";
  ads->LoadRewarded(kHint);
  ASSERT_EQ(network->created.size(), 2u);
  EXPECT_TRUE(ads->rewardedLoading());
  // If the controller took this event for its current load, the flag would drop and another
  // request could go out beside the second one.
  OnAnotherThread([&] { first->RaiseFailedToLoad("late"); });
  EXPECT_TRUE(ads->rewardedLoading()) << "the old object's answer changes nothing";
  // The current video's own answer still counts after the stale one.
  OnAnotherThread([&] { network->Last().RaiseLoaded(); });
  EXPECT_TRUE(ads->IsRewardLoaded(kHint));
}

// Action 1 queues 3 while the queue is being drained, when 2 and 4 are already waiting. So 3 goes
// to the end, yet still runs in the same frame: 1, 2, 4, 3.
TEST_F(AdsTest, TheQueueRunsWhatActionsQueueInTheSameDrainAndReportsErrors) {
  std::vector<int> order;
  ads->Enqueue([&] {
    order.push_back(1);
    ads->Enqueue([&] { order.push_back(3); });
  });
  ads->Enqueue([&] { order.push_back(2); });
  OnAnotherThread([&] { ads->Enqueue([&] { order.push_back(4); }); });
  world.run.Frame();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));

  auto ok = ads->EnqueueAsync([] {});
  auto bad = ads->EnqueueAsync([] { throw std::runtime_error("roto"); });
  // The frame has to come before get(): the queue is drained on this thread, so waiting for a
  // future first would block for good. An exception thrown by an action travels through its future
  // to whoever calls get().
  world.run.Frame();
  EXPECT_TRUE(ok.get());
  EXPECT_THROW(bad.get(), std::runtime_error);
}

TEST_F(AdsTest, TheNetworkStartsWithTheControllerAndWarnsOfAdaptersNotReady) {
  LogCapture log(world.engine.log());
  EXPECT_TRUE(network->pauseWhileShowing);
  EXPECT_FALSE(ads->admobInit());
  // One adapter that is not ready costs a warning but does not keep the controller from counting
  // as initialised.
  OnAnotherThread([&] { network->initDone({{"Uno", true}, {"Dos", false}}); });
  EXPECT_TRUE(ads->admobInit());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Adapter: Dos not ready."));
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "Adapter: Uno"));
}

}  // namespace
}  // namespace memoria
