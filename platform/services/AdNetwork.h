#pragma once
// The ad network for rewarded videos. Events of a video come on the network's own thread; the
// network also offers a hand-off that runs actions on the main thread, drained once a frame.
// The simulated network loads after a short delay on a worker thread and shows a video through
// a presenter (the game's full-screen overlay with a countdown).
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace memoria {

struct RewardedAdHandlers {
  std::function<void(const std::string& message)> failedToLoad;
  std::function<void()> loaded;
  std::function<void(const std::string& message)> failedToShow;
  std::function<void()> opening;
  std::function<void()> earnedReward;
  std::function<void()> closed;
};

// One rewarded video. Raising an event after Unsubscribe does nothing, so a replaced object's
// late events are ignored.
class RewardedAd {
 public:
  explicit RewardedAd(std::string unitId) : unitId_(std::move(unitId)) {}
  virtual ~RewardedAd() = default;
  const std::string& unitId() const { return unitId_; }

  void Subscribe(RewardedAdHandlers handlers);
  void Unsubscribe();
  virtual void Load() = 0;
  bool IsLoaded() const { return loaded_; }
  virtual void Show() = 0;
  virtual void Destroy() { destroyed_ = true; }
  bool destroyed() const { return destroyed_; }

  // The network's side: these run the subscribed handler, on the calling thread.
  void RaiseLoaded();
  void RaiseFailedToLoad(const std::string& message);
  void RaiseOpening();
  void RaiseEarnedReward();
  void RaiseClosed();
  void RaiseFailedToShow(const std::string& message);

 protected:
  std::atomic<bool> loaded_{false};
  std::atomic<bool> destroyed_{false};

 private:
  template <class F>
  F Handler(F RewardedAdHandlers::*member) const;
  std::string unitId_;
  mutable std::mutex mutex_;
  std::optional<RewardedAdHandlers> handlers_;
};

class IAdNetwork {
 public:
  virtual ~IAdNetwork() = default;
  // Completion (any thread) with the mediation adapters and whether each is ready.
  virtual void Initialize(std::function<void(std::map<std::string, bool> adapters)> done) = 0;
  virtual void SetPauseAppWhileShowing(bool pause) = 0;
  virtual void SetAppVolume(float volume) = 0;  // 0 to 1
  virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) = 0;

  // The main-thread hand-off: actions run in order by DrainMainThread.
  void RunOnMainThread(std::function<void()> action);
  void DrainMainThread();
  bool HasHandoff() const;
  // Called after each RunOnMainThread, on its thread: the game's loop is woken for it.
  void SetWaker(std::function<void()> wake);

 private:
  mutable std::mutex handoffMutex_;
  std::deque<std::function<void()>> handoff_;
  std::function<void()> wake_;
};

// What the presenter is given: how long the video runs, and where to say how it ended.
struct VideoShow {
  double seconds = 5;
  float volume = 0.5f;
  std::function<void(bool watchedToTheEnd)> finished;  // call once, on the main thread
};

// No ad network: every video fails to load at once.
class NoAdNetwork : public IAdNetwork {
 public:
  void Initialize(std::function<void(std::map<std::string, bool>)> done) override {
    if (done) done({});
  }
  void SetPauseAppWhileShowing(bool) override {}
  void SetAppVolume(float) override {}
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) override;
};

class SimulatedAdNetwork : public IAdNetwork {
 public:
  enum class Outcome { Watched, ClosedEarly, FailsToShow };
  struct Options {
    double loadDelay = 0.5;  // seconds of real time before a video has loaded
    double videoSeconds = 5;
  };
  explicit SimulatedAdNetwork(Options options) : options_(options) {}
  SimulatedAdNetwork() : SimulatedAdNetwork(Options{}) {}
  ~SimulatedAdNetwork() override;  // waits for its worker threads

  void Initialize(std::function<void(std::map<std::string, bool> adapters)> done) override;
  void SetPauseAppWhileShowing(bool pause) override { pauseWhileShowing = pause; }
  void SetAppVolume(float volume) override { appVolume = volume; }
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) override;

  // Shows videos; without one, or with a chosen outcome, the outcome is reported directly.
  std::function<void(VideoShow)> presenter;
  // Tests choose: loads fail or never answer, and how a show ends.
  std::atomic<bool> failLoads{false};
  std::atomic<bool> loadsNeverAnswer{false};
  std::optional<Outcome> outcome;
  std::atomic<bool> pauseWhileShowing{false};
  std::atomic<float> appVolume{0.5f};

 private:
  class Video;
  void Later(double seconds, std::function<void()> work);
  Options options_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
};

}  // namespace memoria
