/*
 * Delivers the events of a rewarded video to its one set of handlers, and passes work from other
 * threads to the main one. A raised event runs its handler on the raising thread; a handler that
 * needs the main thread goes through RunOnMainThread, whose queue waits for DrainMainThread. The
 * simulated network answers Load and Show from worker threads, joined when it is destroyed, while
 * the empty network answers inside the call itself.
 */
#include "platform/services/AdNetwork.h"

#include <chrono>

namespace memoria {

void RewardedAd::Subscribe(RewardedAdHandlers handlers) {
  std::lock_guard lock(mutex_);
  handlers_ = std::move(handlers);
}

void RewardedAd::Unsubscribe() {
  std::lock_guard lock(mutex_);
  handlers_.reset();
}

// Copies the handler out under the lock and leaves the call to the caller, after release, so a
// handler may itself subscribe or unsubscribe without locking the mutex twice. With no subscriber
// the result is an empty function, which the callers skip.
template <class F>
F RewardedAd::Handler(F RewardedAdHandlers::*member) const {
  std::lock_guard lock(mutex_);
  return handlers_ ? (*handlers_).*member : F{};
}

void RewardedAd::RaiseLoaded() {
  // Set before the handler runs, so that the handler can call Show straight away.
  loaded_ = true;
  if (auto h = Handler(&RewardedAdHandlers::loaded)) h();
}
void RewardedAd::RaiseFailedToLoad(const std::string& message) {
  loaded_ = false;
  if (auto h = Handler(&RewardedAdHandlers::failedToLoad)) h(message);
}
void RewardedAd::RaiseOpening() {
  if (auto h = Handler(&RewardedAdHandlers::opening)) h();
}
void RewardedAd::RaiseEarnedReward() {
  if (auto h = Handler(&RewardedAdHandlers::earnedReward)) h();
}
void RewardedAd::RaiseClosed() {
  if (auto h = Handler(&RewardedAdHandlers::closed)) h();
}
void RewardedAd::RaiseFailedToShow(const std::string& message) {
  if (auto h = Handler(&RewardedAdHandlers::failedToShow)) h(message);
}

void IAdNetwork::RunOnMainThread(std::function<void()> action) {
  std::function<void()> wake;
  {
    std::lock_guard lock(handoffMutex_);
    handoff_.push_back(std::move(action));
    // Copied here and called after the lock is released, so the waker may call HasHandoff; the
    // action is already queued by then.
    wake = wake_;
  }
  if (wake) wake();
}

bool IAdNetwork::HasHandoff() const {
  std::lock_guard lock(handoffMutex_);
  return !handoff_.empty();
}

void IAdNetwork::SetWaker(std::function<void()> wake) {
  std::lock_guard lock(handoffMutex_);
  wake_ = std::move(wake);
}

void IAdNetwork::DrainMainThread() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(handoffMutex_);
    // Takes the whole queue at once: an action that queues another does not block on the mutex,
    // and the new one waits for the next drain.
    batch.swap(handoff_);
  }
  for (auto& action : batch) action();
}

namespace {
class NoVideo : public RewardedAd {
 public:
  using RewardedAd::RewardedAd;
  void Load() override { RaiseFailedToLoad("No hay red de anuncios"); }
  void Show() override { RaiseFailedToShow("No hay red de anuncios"); }
};
}  // namespace

std::shared_ptr<RewardedAd> NoAdNetwork::CreateRewardedAd(const std::string& unitId) {
  return std::make_shared<NoVideo>(unitId);
}

// ---------------------------------------------------------------- the simulated network

class SimulatedAdNetwork::Video : public RewardedAd {
 public:
  Video(SimulatedAdNetwork& network, std::string unitId) : RewardedAd(std::move(unitId)), network_(network) {}
  // Weak, since a video that owned itself would never be freed; each worker's work holds a shared
  // pointer instead, which keeps the video alive until it is done.
  std::weak_ptr<Video> self;

  void Load() override {
    if (network_.loadsNeverAnswer) return;
    auto me = self.lock();
    // Read now, so switching failLoads during the delay does not change this load.
    const bool fail = network_.failLoads;
    network_.Later(network_.options_.loadDelay, [me, fail] {
      if (fail) me->RaiseFailedToLoad("No fill (simulated)");
      else me->RaiseLoaded();
    });
  }

  void Show() override {
    auto me = self.lock();
    if (!loaded_) {
      network_.Later(0, [me] { me->RaiseFailedToShow("Ad not ready"); });
      return;
    }
    loaded_ = false;  // cleared at once, as a real network does
    const auto outcome = network_.outcome;
    if (outcome == Outcome::FailsToShow) {
      network_.Later(0, [me] { me->RaiseFailedToShow("Failed to show (simulated)"); });
      return;
    }
    if (outcome || !network_.presenter) {
      // No chosen outcome and no presenter counts as watched; ClosedEarly gives false, which skips
      // the reward but still reports the closing.
      const bool watched = outcome.value_or(Outcome::Watched) == Outcome::Watched;
      network_.Later(0, [me, watched] { me->Finish(watched); });
      return;
    }
    network_.Later(0, [me] { me->RaiseOpening(); });
    SimulatedAdNetwork* network = &network_;
    network_.presenter({network_.options_.videoSeconds, network_.appVolume, [me, network](bool watched) {
                          // One worker raises both, so the reward comes before the closing; two
                          // Later calls would have no set order.
                          network->Later(0, [me, watched] {
                            if (watched) me->RaiseEarnedReward();
                            me->RaiseClosed();
                          });
                        }});
  }

  void Finish(bool watched) {
    RaiseOpening();
    if (watched) RaiseEarnedReward();
    RaiseClosed();
  }

 private:
  SimulatedAdNetwork& network_;
};

SimulatedAdNetwork::~SimulatedAdNetwork() {
  // Set before joining: sleeping workers notice it at their next 10 ms step and skip their work.
  stopping_ = true;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void SimulatedAdNetwork::Later(double seconds, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  workers_.emplace_back([this, seconds, work = std::move(work)] {
    // Sleeps in small steps so that closing the game does not wait out a long delay.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stopping_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!stopping_) work();
  });
}

void SimulatedAdNetwork::Initialize(std::function<void(std::map<std::string, bool> adapters)> done) {
  Later(0, [done = std::move(done)] {
    if (done) done({{"SimulatedAdapter", true}});
  });
}

std::shared_ptr<RewardedAd> SimulatedAdNetwork::CreateRewardedAd(const std::string& unitId) {
  auto video = std::make_shared<Video>(*this, unitId);
  // Needed before Load or Show, whose workers would otherwise be given a null pointer.
  video->self = video;
  return video;
}

}  // namespace memoria
