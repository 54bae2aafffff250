#pragma once
// Service stand-ins that record what they were told, for tests to read back. World installs
// them in every test world; production worlds start with silent ones instead.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria {

// Records calls; answers success unless told to fail.
class RecordingGameServices : public IGameServicesClient {
 public:
  struct Call {
    std::string what;  // "progress", "increment", "steps", "reveal", "signin", "show"
    std::string id;
    double value = 0;
  };
  std::vector<Call> calls;
  bool fail = false;
  bool signedIn = false;

  void SignIn(SignInMode, Done done) override {
    calls.push_back({"signin", "", 0});
    signedIn = !fail;
    Answer(done);
  }
  void SignOut() override { signedIn = false; }
  bool IsSignedIn() const override { return signedIn; }
  void ReportProgress(const std::string& id, double percent, Done done) override {
    calls.push_back({"progress", id, percent});
    Answer(done);
  }
  void Increment(const std::string& id, int steps, Done done) override {
    calls.push_back({"increment", id, static_cast<double>(steps)});
    Answer(done);
  }
  void SetStepsAtLeast(const std::string& id, int steps, Done done) override {
    calls.push_back({"steps", id, static_cast<double>(steps)});
    Answer(done);
  }
  void Reveal(const std::string& id, Done done) override {
    calls.push_back({"reveal", id, 0});
    Answer(done);
  }
  void ShowAchievements() override { calls.push_back({"show", "", 0}); }

 private:
  void Answer(const Done& done) const {
    if (done) done(!fail);
  }
};

class RecordingAnalytics : public IAnalytics, public ICrashReports {
 public:
  struct EventRecord {
    std::string name;
    AnalyticsParams params;
  };
  std::vector<EventRecord> events;
  std::vector<std::string> nonFatals, breadcrumbs;
  std::vector<std::pair<std::string, std::string>> userProperties, customKeys;

  void LogEvent(const std::string& name, const AnalyticsParams& params) override { events.push_back({name, params}); }
  void SetUserProperty(const std::string& name, const std::string& value) override {
    userProperties.emplace_back(name, value);
  }
  void LogNonFatal(const std::string& message) override { nonFatals.push_back(message); }
  void Log(const std::string& breadcrumb) override { breadcrumbs.push_back(breadcrumb); }
  void SetCustomKey(const std::string& key, const std::string& value) override { customKeys.emplace_back(key, value); }
};

// Puts recording stand-ins in the world's game-services, analytics and crash-report slots.
inline void InstallRecordingServices(Engine& engine) {
  Services& services = ServicesOf(engine);
  services.gameServices = std::make_shared<RecordingGameServices>();
  auto recorder = std::make_shared<RecordingAnalytics>();
  services.analytics = recorder;
  services.crashReports = recorder;
}

}  // namespace memoria
