#pragma once
// The one place that talks to the ad network: one rewarded video per purpose, whether it is
// ready, showing it with the game frozen and silent, and the outcome told back through two
// callbacks. The network's events come on its own thread: they only set flags and hand the rest
// to the main thread, through the network's hand-off and through this controller's own queue.
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>

#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Event.h"

namespace memoria {

class IAdNetwork;
class MainThreadQueue;
class RewardedAd;

class AdsControl : public Component {
 public:
  using Action = std::function<void()>;
  static constexpr double kReuseSeconds = 180;  // game time a ready video is kept
  static constexpr double kLoadTimeout = 60;    // real time a load may stay unanswered
  // A waiting screen asks again after a failed load no sooner than this, in real seconds from the
  // failed load's start, doubling with each failure in a row up to kRetryMax.
  static constexpr double kRetryFirst = 2;
  static constexpr double kRetryMax = 30;
  static constexpr const char* kHintUnit = "rewarded-hint";
  static constexpr const char* kTicketUnit = "rewarded-ticket";

  static AdsControl& Instance(Engine& engine);

  std::array<std::shared_ptr<RewardedAd>, 2> rewarded;
  bool slotsCreated = false;
  double lastRewardTime = -std::numeric_limits<double>::infinity();
  Action resultCallback, cancelCallback;
  // Flags the network's thread writes (one loading flag for both purposes).
  bool rewardedLoading() const { return shared_->loading; }
  bool rewardEarned() const { return shared_->earned; }
  bool admobInit() const { return shared_->init; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void NextDue(Due& due) const override;

  // Called by the start-up sequence so that the network starts before the menu opens.
  void InitAdsControl() {}
  Routine WaitForAdmob();
  // Until a video of `type` is ready, asking for it again after a load failed or timed out (with
  // a growing pause, see RetryDue), so a screen does not wait for nothing; ends at once when
  // `ads` is gone.
  static Routine WaitForRewarded(Ref<AdsControl> ads, enmRewardedAdsType type);
  // Failed loads since the last one that succeeded, and whether a waiting screen may ask again.
  int failedLoads() const { return shared_->failures; }
  bool RetryDue() const;
  void LoadRewarded(enmRewardedAdsType type, bool forceReload = false);
  std::shared_ptr<RewardedAd> RequestRewardBasedVideo(const std::string& adUnitId, enmRewardedAdsType type);
  bool IsRewardLoaded(enmRewardedAdsType type) const;
  void ShowRewardedAd(enmRewardedAdsType type, Action result, Action cancelAd = {});
  // A video is on screen: from the show until it has closed or failed to show.
  bool Showing() const { return showing_; }

  // Raised on the main thread when a video fails to show. Subscribing is safe from any thread.
  SubscriptionId SubscribeFailAd(Action handler);
  void UnsubscribeFailAd(SubscriptionId id);

  // The controller's queue, drained every frame on the main thread.
  void EnqueueRoutine(std::function<Routine()> routine);
  void Enqueue(Action action);
  std::future<bool> EnqueueAsync(Action action);
  static Routine ActionWrapper(Action action);

 private:
  IAdNetwork& Network() const;
  void Subscribe(const std::shared_ptr<RewardedAd>& ad);
  void Restore(const std::weak_ptr<RewardedAd>& ad);
  void RaiseFailAd();

  mutable std::mutex queueMutex_;
  std::deque<Action> _executionQueue;
  MainThreadQueue* mainQueue_ = nullptr;  // woken when an action is queued from another thread
  std::mutex failMutex_;
  Event<> failAd_;
  bool showing_ = false;
  double loadStartedReal_ = 0;
  std::weak_ptr<RewardedAd> loadingAd_;
  // Shared with handlers that may run on the network's thread after this object is gone.
  struct Shared {
    std::atomic<bool> loading{false};
    std::atomic<bool> earned{false};
    std::atomic<bool> init{false};
    std::atomic<int> failures{0};
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace memoria
