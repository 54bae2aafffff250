/*
 * Points part of an engine's services at a server, and records the address of a server this
 * computer hosts. Both functions parse the address before they touch anything, so a refused one
 * leaves the services as they were. InstallRemoteServices has to run after the embedded services
 * are installed, because it hands their network switch on to the new clients.
 */
#include "app/RemoteServices.h"

#include "engine/Engine.h"
#include "platform/remote/RemoteContent.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "platform/remote/RemoteServices.h"
#include "platform/services/Services.h"

namespace memoria {

bool InstallRemoteServices(Engine& engine, const std::string& url) {
  std::string host, port;
  if (!ParseServerUrl(url, host, port)) return false;
  Services& services = ServicesOf(engine);
  const auto data = engine.dataFolder();
  const std::string base = "http://" + host + ":" + port;
  // This one identity is shared by sign-in, remote values, analytics, documents and decks.
  auto identity = std::make_shared<RemoteIdentity>(base, data / "server_identity.json");
  services.auth = std::make_shared<RemoteAuth>(identity);
  FileRemoteConfig::Options config;
  config.cacheFile = data / "remote_config.json";
  config.network = services.network;
  services.remoteConfig = std::make_shared<RemoteConfigClient>(identity, data / "remote_config_server.json", engine.log(),
                                                               &engine.mainThread(), config);
  auto analytics = std::make_shared<RemoteAnalytics>(identity);
  services.analytics = analytics;
  services.crashReports = analytics;
  RemoteDocumentStore::Options store;
  store.host = host;
  store.port = port;
  store.identity = identity;
  services.documents = std::make_shared<RemoteDocumentStore>(store);
  // The decks come from the server too, into the same cache folder.
  services.content = std::make_shared<RemoteContentSystem>(engine, identity, data / "decks", services.network);
  engine.log().Info("Servicios en " + base);
  return true;
}

bool SetHouseServer(Engine& engine, const std::string& url) {
  std::string host, port;
  if (!ParseServerUrl(url, host, port)) return false;
  auto& house = ServicesOf(engine).house;
  house.url = "http://" + host + ":" + port;
  house.thisComputerOnly = host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1" || host == "[::1]";
  return true;
}

}  // namespace memoria
