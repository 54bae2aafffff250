/*
 * Loads, shows and retires rewarded videos, with one slot per purpose and a single loading flag
 * for both. Each load subscribes handlers to a new ad; they update the shared atomics at once and
 * pass work that touches the engine to the network's hand-off, which LateUpdate drains. Cancel
 * callbacks go one step further, into the controller's own queue, which Update drains by starting
 * coroutines. Awake has to run before queued work can wake the loop, because it stores the main
 * queue's pointer.
 */
#include "services/AdsControl.h"

#include <algorithm>

#include "engine/Engine.h"
#include "platform/services/Services.h"
#include "services/SoundManager.h"

namespace memoria {

AdsControl& AdsControl::Instance(Engine& engine) { return InstanceOf<AdsControl>(engine, "AdsControlContainer"); }

IAdNetwork& AdsControl::Network() const { return *ServicesOf(engine()).ads; }

void AdsControl::Awake() {
  engine().RegisterInstance(std::type_index(typeid(AdsControl)), this);
  engine().DontDestroyOnLoad(&gameObject());
  // What the network hands to the main thread ends a rest of the loop (an empty action wakes it).
  mainQueue_ = &engine().mainThread();
  Network().SetWaker([queue = mainQueue_] { queue->Enqueue([] {}); });
}

// Reports when the loop must next run: now if either queue holds work, otherwise the moment a
// pending load times out. A load started at real second 100 is due at 160.
void AdsControl::NextDue(Due& due) const {
  const double now = engine().time().realtimeSinceStartup();
  {
    std::lock_guard lock(queueMutex_);
    if (!_executionQueue.empty()) due.AtReal(now);
  }
  if (Network().HasHandoff()) due.AtReal(now);
  if (shared_->loading) due.AtReal(loadStartedReal_ + kLoadTimeout);
}

void AdsControl::Start() {
  // Cleared before Initialize, so a callback that arrives at once is not overwritten.
  shared_->init = false;
  IAdNetwork& network = Network();
  network.SetPauseAppWhileShowing(true);
  auto shared = shared_;
  Logger* log = &engine().log();
  network.Initialize([shared, log](std::map<std::string, bool> adapters) {
    shared->init = true;
    for (const auto& [name, ready] : adapters)
      if (!ready) log->Warning("Adapter: " + name + " not ready.");
  });
}

Routine AdsControl::WaitForAdmob() {
  // The local copy keeps the flag alive across the suspensions, so the loop reads no member of the
  // component.
  auto shared = shared_;
  while (!shared->init) co_await Wait::NextFrame();
}

Routine AdsControl::WaitForRewarded(Ref<AdsControl> ads, enmRewardedAdsType type) {
  // The reference is tested again after every frame, before anything is read through it.
  while (ads && !ads->IsRewardLoaded(type)) {
    if (!ads->rewardedLoading() && ads->RetryDue()) ads->LoadRewarded(type);
    co_await Wait::NextFrame();
  }
}

bool AdsControl::RetryDue() const {
  // A network that fails at once must not be asked (and logged) every frame.
  const int failures = shared_->failures;
  if (failures <= 0) return true;
  // One failure gives 2 s, then 4, 8 and 16; the fifth reaches 32, which ends the doubling and is
  // cut to 30.
  double pause = kRetryFirst;
  for (int i = 1; i < failures && pause < kRetryMax; ++i) pause *= 2;
  return engine().time().realtimeSinceStartup() - loadStartedReal_ >= std::min(pause, kRetryMax);
}

void AdsControl::LoadRewarded(enmRewardedAdsType type, bool forceReload) {
  const double now = engine().time().time();
  if (!forceReload) {
    if (shared_->loading) return;
    // Game time, shared by both purposes: with the last load at 100, a ready video is kept at 250
    // but replaced at 280. The initial minus infinity lets the first load through.
    if (now - lastRewardTime < kReuseSeconds && IsRewardLoaded(type)) return;
  }
  // Set before the request, since a load that fails at once clears it from its handler.
  shared_->loading = true;
  lastRewardTime = now;
  const char* unit = type == enmRewardedAdsType::Hint ? kHintUnit : kTicketUnit;
  slotsCreated = true;
  auto& slot = rewarded[static_cast<std::size_t>(type)];
  // The object replaced is no longer listened to: its late events change nothing.
  if (slot) slot->Unsubscribe();
  slot = RequestRewardBasedVideo(unit, type);
  loadingAd_ = slot;
  loadStartedReal_ = engine().time().realtimeSinceStartup();
}

std::shared_ptr<RewardedAd> AdsControl::RequestRewardBasedVideo(const std::string& adUnitId, enmRewardedAdsType) {
  auto ad = Network().CreateRewardedAd(adUnitId);
  // Handlers go on before Load, so an immediate answer is not missed.
  Subscribe(ad);
  ad->Load();
  return ad;
}

void AdsControl::Subscribe(const std::shared_ptr<RewardedAd>& ad) {
  auto shared = shared_;
  IAdNetwork* network = &Network();
  Logger* log = &engine().log();
  Ref<AdsControl> self = this;
  // Weak, because the ad holds these handlers and a shared pointer here would keep it alive
  // through itself.
  std::weak_ptr<RewardedAd> weak = ad;
  RewardedAdHandlers h;
  h.failedToLoad = [shared, log](const std::string& message) {
    // Counted before the loading flag drops, so a waiting screen that sees the load ended also
    // sees the failure and observes the pause.
    ++shared->failures;
    shared->loading = false;
    log->Warning("rewarded failed to receive Ad with message: " + message);
  };
  h.loaded = [shared] {
    shared->failures = 0;
    shared->loading = false;
  };
  h.failedToShow = [network, self, weak](const std::string&) {
    network->RunOnMainThread([self, weak] {
      if (!self) return;
      // Restored first, so the failure handlers run with the game's time and sound already back.
      self->Restore(weak);
      self->RaiseFailAd();
    });
  };
  h.opening = [network, self] {
    network->RunOnMainThread([self] {
      if (!self) return;
      SoundManager::Instance(self->engine()).MuteStartAd();
      self->engine().time().SetTimeScale(0);
    });
  };
  h.earnedReward = [shared, network, self] {
    // Set here rather than in the hand-off, because the closed handler reads it before the main
    // thread may have run.
    shared->earned = true;
    network->RunOnMainThread([self] {
      if (self && self->resultCallback) self->resultCallback();
    });
  };
  h.closed = [shared, network, self, weak] {
    // Reward or cancel is decided now, from what has arrived so far.
    if (!shared->earned) {
      network->RunOnMainThread([self] {
        if (self && self->cancelCallback) self->Enqueue(self->cancelCallback);
      });
    }
    network->RunOnMainThread([self, weak] {
      if (self) self->Restore(weak);
    });
  };
  ad->Subscribe(std::move(h));
}

void AdsControl::Restore(const std::weak_ptr<RewardedAd>& weak) {
  // The destroyed ad stays in its slot; IsRewardLoaded tests for that, so a new load is needed
  // before the next show.
  if (auto ad = weak.lock()) ad->Destroy();
  showing_ = false;
  engine().time().SetTimeScale(1);
  SoundManager::Instance(engine()).SetSoundConfig();
}

bool AdsControl::IsRewardLoaded(enmRewardedAdsType type) const {
  if (!slotsCreated) return false;
  const auto& ad = rewarded[static_cast<std::size_t>(type)];
  return ad && !ad->destroyed() && ad->IsLoaded();
}

// When no video is ready, neither callback is kept or called: the request at most starts a load,
// and the caller must ask again.
void AdsControl::ShowRewardedAd(enmRewardedAdsType type, Action result, Action cancelAd) {
  if (IsRewardLoaded(type)) {
    resultCallback = std::move(result);
    cancelCallback = std::move(cancelAd);
    // Cleared before Show, or the previous video's reward would suppress this one's cancel.
    shared_->earned = false;
    showing_ = true;
    SoundManager::Instance(engine()).MuteStartAd();
    engine().time().SetTimeScale(0);
    rewarded[static_cast<std::size_t>(type)]->Show();
  } else if (!shared_->loading) {
    LoadRewarded(type, true);
  }
}

SubscriptionId AdsControl::SubscribeFailAd(Action handler) {
  std::lock_guard lock(failMutex_);
  return failAd_.Subscribe(std::move(handler));
}

void AdsControl::UnsubscribeFailAd(SubscriptionId id) {
  std::lock_guard lock(failMutex_);
  failAd_.Unsubscribe(id);
}

void AdsControl::RaiseFailAd() {
  Event<> handlers;
  {
    std::lock_guard lock(failMutex_);
    // Invoked from a copy with the lock released, so a handler may subscribe or unsubscribe
    // without deadlocking; its change counts from the next raise.
    handlers = failAd_;
  }
  handlers.Invoke();
}

void AdsControl::EnqueueRoutine(std::function<Routine()> routine) {
  Ref<AdsControl> self = this;
  {
    std::lock_guard lock(queueMutex_);
    // The routine is created when the queue is drained, not here, and is dropped if the controller
    // has gone by then.
    _executionQueue.push_back([self, routine = std::move(routine)] {
      if (self) self->StartCoroutine(routine());
    });
  }
  if (mainQueue_) mainQueue_->Enqueue([] {});
}

void AdsControl::Enqueue(Action action) {
  EnqueueRoutine([action = std::move(action)] { return ActionWrapper(action); });
}

std::future<bool> AdsControl::EnqueueAsync(Action action) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  // Blocking on the future from the main thread would stop the drain that fulfils it.
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  Enqueue([promise, action = std::move(action)] {
    try {
      action();
      promise->set_value(true);
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future;
}

// Taken by value so the coroutine's frame owns the action while it is suspended.
Routine AdsControl::ActionWrapper(Action action) {
  action();
  co_await Wait::NextFrame();
}

void AdsControl::Update() {
  // The lock is not held while an action runs: an action may queue another, which runs in this
  // same drain.
  while (true) {
    Action next;
    {
      std::lock_guard lock(queueMutex_);
      if (_executionQueue.empty()) break;
      next = std::move(_executionQueue.front());
      _executionQueue.pop_front();
    }
    next();
  }
}

void AdsControl::LateUpdate() {
  Network().DrainMainThread();
  // A load that never answers must not keep the screens waiting for ever.
  if (shared_->loading && engine().time().realtimeSinceStartup() - loadStartedReal_ >= kLoadTimeout) {
    engine().log().Warningf("rewarded: sin respuesta tras {} s; se da la carga por fallida", kLoadTimeout);
    // Unsubscribed so a late answer cannot alter the flags of a newer load. The 60 s already spent
    // exceed the longest retry pause, so a waiting screen may ask again straight away.
    if (auto ad = loadingAd_.lock()) ad->Unsubscribe();
    ++shared_->failures;
    shared_->loading = false;
  }
}

}  // namespace memoria
