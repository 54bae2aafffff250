#pragma once
// The services a world talks to. app/ installs the embedded or remote implementations; until
// then every slot holds a silent stand-in (no sign-in, nothing logged), so game code never
// checks for null.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/services/AdNetwork.h"
#include "platform/services/Analytics.h"
#include "platform/services/Auth.h"
#include "platform/services/DocumentStore.h"
#include "platform/services/ContentSystem.h"
#include "platform/services/Device.h"
#include "platform/services/GameServicesClient.h"
#include "platform/services/HostedServices.h"
#include "platform/services/Localization.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/ServiceStatus.h"
#include "platform/services/Speech.h"

namespace memoria {

class Engine;

// The server this computer runs for the house (./play.sh --host), as the lobby shows it.
struct HouseServer {
  std::string url;               // what another computer gives as --server; empty: none runs here
  bool thisComputerOnly = false;  // it listens on loopback: nobody else can reach it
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
  // The hosted services' client library; none: the services stand or fall with remoteConfig.
  std::shared_ptr<IHostedServices> hosted;
  // The device; the defaults do nothing and answer "no".
  std::shared_ptr<IAuth> auth;
  std::shared_ptr<IDocumentStore> documents;  // the online database (embedded: in this process)
  std::shared_ptr<IPushMessaging> push;
  std::shared_ptr<INetwork> network;
  std::shared_ptr<IUrlOpener> urlOpener;
  std::shared_ptr<IShare> share;
  std::shared_ptr<IDisplay> display;
  std::shared_ptr<IAdNetwork> ads;
  std::shared_ptr<ISpeech> speech;  // the desktop's voice; none until app/ installs one
  AppInfo app;
  HouseServer house;
};

// The world's services (created with stand-ins on first use).
Services& ServicesOf(Engine& engine);

}  // namespace memoria
