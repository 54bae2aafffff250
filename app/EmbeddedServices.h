#pragma once
// The services of a game with no server: remote values from the bundled file (kept in the data
// folder once activated), the identity and the game-services account in local files, analytics
// and crash reports to JSON-lines files, texts from the bundled language tables, decks copied
// from the published content folder into the data folder.
#include <map>
#include <string>

namespace memoria {
class Engine;

struct ServiceOptions {
  bool offline = false;       // no network: fetches, sign-in and downloads fail
  bool servicesDown = false;  // the hosted services do not start at all
  std::map<std::string, std::string> remoteValues;  // over the bundled remote values
  double adLoadDelay = 0.5;  // seconds before a rewarded video has loaded
  double videoSeconds = 5;   // length of a rewarded video
};

void InstallEmbeddedServices(Engine& engine, const ServiceOptions& options = {});
}  // namespace memoria
