#pragma once
// The game-services account kept on this machine: sign-in state and achievement progress in a
// JSON file in the data folder. Answers come on the main thread in a later frame, like a real
// client's. Failures can be switched on for tests.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/GameServicesClient.h"

namespace memoria {

class Logger;
class MainThreadQueue;
class SaveFaults;

class EmbeddedGameServices : public IGameServicesClient {
 public:
  struct Achievement {
    double percent = 0;  // complete-kind progress
    int steps = 0;       // incremental and step kinds
    bool revealed = false;
    bool unlocked = false;
    std::string unlockedOn;  // "YYYY-MM-DD", local day of the unlock
  };

  // The file's content: every entry an object whose members, where present, have their own
  // types; nullopt (with why) for anything else, however well-formed.
  static std::optional<std::map<std::string, Achievement>> Decode(std::string_view text, std::string* why = nullptr);

  // `faults`, when given, hears of a failed save and of a damaged file set aside.
  EmbeddedGameServices(std::filesystem::path file, MainThreadQueue& mainThread, Logger& log,
                       SaveFaults* faults = nullptr);

  void SignIn(SignInMode mode, Done done) override;
  void SignOut() override;
  bool IsSignedIn() const override { return signedIn_; }
  void ReportProgress(const std::string& id, double percent, Done done) override;
  void Increment(const std::string& id, int steps, Done done) override;
  void SetStepsAtLeast(const std::string& id, int steps, Done done) override;
  void Reveal(const std::string& id, Done done) override;
  void ShowAchievements() override;

  // Steps that unlock an incremental or step achievement, by identifier.
  std::map<std::string, int> totalSteps;
  // Today's date as "YYYY-MM-DD"; replaceable for tests.
  std::function<std::string()> today;

  // Tests: every later request fails (sign-in included).
  void SetFailing(bool failing) { failing_ = failing; }
  const std::map<std::string, Achievement>& achievements() const { return achievements_; }
  int achievementsScreenRequests() const { return screenRequests_; }

 private:
  void Answer(Done done, bool ok);
  void Unlock(const std::string& id, Achievement& a);
  void Load();
  void Save();
  std::filesystem::path file_;
  MainThreadQueue& mainThread_;
  Logger& log_;
  SaveFaults* faults_;
  std::map<std::string, Achievement> achievements_;
  bool signedIn_ = false;
  bool failing_ = false;
  int screenRequests_ = 0;
};

}  // namespace memoria
