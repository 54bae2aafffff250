#include "platform/services/Services.h"

#include "engine/Engine.h"

namespace memoria {

namespace {

// What a world has before app/ installs its services: sign-in fails, every report is refused,
// nothing is logged.
class NoGameServices : public IGameServicesClient {
 public:
  void SignIn(SignInMode, Done done) override { Refuse(done); }
  void SignOut() override {}
  bool IsSignedIn() const override { return false; }
  void ReportProgress(const std::string&, double, Done done) override { Refuse(done); }
  void Increment(const std::string&, int, Done done) override { Refuse(done); }
  void SetStepsAtLeast(const std::string&, int, Done done) override { Refuse(done); }
  void Reveal(const std::string&, Done done) override { Refuse(done); }
  void ShowAchievements() override {}

 private:
  // Answers within the request itself, so a caller's completion runs before its call returns. An
  // empty completion is accepted.
  static void Refuse(const Done& done) {
    if (done) done(false);
  }
};

class NoAnalytics : public IAnalytics, public ICrashReports {
 public:
  void LogEvent(const std::string&, const AnalyticsParams&) override {}
  void SetUserProperty(const std::string&, const std::string&) override {}
  void LogNonFatal(const std::string&) override {}
  void Log(const std::string&) override {}
  void SetCustomKey(const std::string&, const std::string&) override {}
};

}  // namespace

Services::Services() {
  gameServices = std::make_shared<NoGameServices>();
  // One object fills both slots, and each slot owns a share of it, so replacing one leaves the
  // other working.
  auto silent = std::make_shared<NoAnalytics>();
  analytics = silent;
  crashReports = silent;
  localization = std::make_shared<TableLocalization>();
  auth = std::make_shared<NoAuth>();
  push = std::make_shared<NoPushMessaging>();
  network = std::make_shared<SwitchNetwork>(false);
  urlOpener = std::make_shared<NoUrlOpener>();
  share = std::make_shared<NoShare>();
  display = std::make_shared<DisplaySettings>();
  ads = std::make_shared<NoAdNetwork>();
  speech = std::make_shared<NoSpeech>();
}

Services& ServicesOf(Engine& engine) {
  Services& services = engine.Service<Services>();
  // Checked on every call, so a content system installed earlier is kept. Code that reads the
  // engine's set by another route may still find the slot empty.
  if (!services.content) services.content = std::make_shared<ResourceContentSystem>(engine);
  return services;
}

}  // namespace memoria
