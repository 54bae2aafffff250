#pragma once
// Stand-ins for the hosted services and the device that tests steer: a sign-in that answers on
// a worker thread at once or never, and an ad network whose videos the test makes load, fail,
// be watched or closed, each event raised from a thread of its own.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/AdNetwork.h"
#include "platform/services/Auth.h"

namespace memoria::testing {

class ScriptedAuth : public IAuth {
 public:
  enum class Mode { Succeed, Fail, NeverAnswer } mode = Mode::Succeed;
  std::string userId = "usuario-de-prueba";
  int attempts = 0;
  Done held;  // the answer a NeverAnswer sign-in keeps
  std::string currentUserId;  // what CurrentUserId says; empty: the service cannot say

  std::string CurrentUserId() const override { return currentUserId; }

  void SignInAnonymously(Done done) override {
    ++attempts;
    if (mode == Mode::NeverAnswer) {
      held = std::move(done);
      return;
    }
    SignInResult result;
    if (mode == Mode::Succeed) result = {SignInResult::Outcome::Success, userId, {}};
    else result = {SignInResult::Outcome::Faulted, {}, "sin red"};
    // Answered from another thread, as the real service does; joined so the test stays exact.
    std::thread([done = std::move(done), result] { done(result); }).join();
  }
};

// Raises `fire` on a thread of its own and waits for it.
inline void OnAnotherThread(const std::function<void()>& fire) { std::thread(fire).join(); }

class ScriptedAdNetwork : public IAdNetwork {
 public:
  class Video : public RewardedAd {
   public:
    using RewardedAd::RewardedAd;
    int loads = 0, shows = 0;
    bool failAtOnce = false;  // a network that answers every load with a failure, at once
    void Load() override {
      ++loads;
      if (failAtOnce) RaiseFailedToLoad("no network");
    }
    void Show() override {
      ++shows;
      loaded_ = false;
    }
  };

  std::vector<std::shared_ptr<Video>> created;
  bool failLoads = false;  // every video made from now on fails its loads at once
  float appVolume = -1;
  bool pauseWhileShowing = false;
  std::function<void(std::map<std::string, bool>)> initDone;

  void Initialize(std::function<void(std::map<std::string, bool>)> done) override { initDone = std::move(done); }
  void SetPauseAppWhileShowing(bool pause) override { pauseWhileShowing = pause; }
  void SetAppVolume(float volume) override { appVolume = volume; }
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) override {
    created.push_back(std::make_shared<Video>(unitId));
    created.back()->failAtOnce = failLoads;
    return created.back();
  }
  Video& Last() { return *created.back(); }
};

}  // namespace memoria::testing
