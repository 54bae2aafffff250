#pragma once
// The services a world talks to. app/ installs the embedded or remote implementations; until
// then every slot holds a quiet stand-in that records what it was told, so game code never
// checks for null.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/Analytics.h"
#include "platform/services/Auth.h"
#include "platform/services/ContentSystem.h"
#include "platform/services/Device.h"
#include "platform/services/GameServicesClient.h"
#include "platform/services/HostedServices.h"
#include "platform/services/Localization.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/ServiceStatus.h"

namespace memoria {

class Engine;

// Records calls; answers success unless told to fail. Tests read what it recorded.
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

  void SignIn(SignInMode, Done done) override;
  void SignOut() override { signedIn = false; }
  bool IsSignedIn() const override { return signedIn; }
  void ReportProgress(const std::string& id, double percent, Done done) override;
  void Increment(const std::string& id, int steps, Done done) override;
  void SetStepsAtLeast(const std::string& id, int steps, Done done) override;
  void Reveal(const std::string& id, Done done) override;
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

struct Services {
  Services();
  std::shared_ptr<IGameServicesClient> gameServices;
  std::shared_ptr<IAnalytics> analytics;
  std::shared_ptr<ICrashReports> crashReports;
  std::shared_ptr<ILocalization> localization;
  std::shared_ptr<IRemoteConfig> remoteConfig;  // empty: the hosted services cannot start
  std::shared_ptr<IContentSystem> content;      // installed on first use when empty
  // Set by the services gateway; shared so a background load can keep reading it.
  std::shared_ptr<ServiceStatus> status = std::make_shared<ServiceStatus>();
  // The device and the hosted services' client; the defaults do nothing and answer "no".
  std::shared_ptr<IHostedServices> hosted;
  std::shared_ptr<IAuth> auth;
  std::shared_ptr<IPushMessaging> push;
  std::shared_ptr<INetwork> network;
  std::shared_ptr<IUrlOpener> urlOpener;
  std::shared_ptr<IShare> share;
  std::shared_ptr<IDisplay> display;
  AppInfo app;
};

// The world's services (created with stand-ins on first use).
Services& ServicesOf(Engine& engine);

}  // namespace memoria
