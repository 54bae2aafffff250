#pragma once
// The game-services account: sign-in and achievements. Answers arrive on the main thread.
#include <functional>
#include <string>

namespace memoria {

enum class SignInMode { Silent, Interactive };

class IGameServicesClient {
 public:
  using Done = std::function<void(bool success)>;
  virtual ~IGameServicesClient() = default;

  virtual void SignIn(SignInMode mode, Done done) = 0;
  virtual void SignOut() = 0;
  virtual bool IsSignedIn() const = 0;
  // Progress in percent; 100 unlocks.
  virtual void ReportProgress(const std::string& achievementId, double percent, Done done) = 0;
  virtual void Increment(const std::string& achievementId, int steps, Done done) = 0;
  virtual void SetStepsAtLeast(const std::string& achievementId, int steps, Done done) = 0;
  virtual void Reveal(const std::string& achievementId, Done done) = 0;
  virtual void ShowAchievements() = 0;
};

}  // namespace memoria
