#pragma once
// The services of a game with no server: remote values from the bundled file, analytics and
// crash reports to JSON-lines files, the game-services account in a local file, texts from the
// bundled language tables.
#include <string>

namespace memoria {
class Engine;
void InstallEmbeddedServices(Engine& engine);
// The device language reduced to a code the game has texts for ("es" or "en").
std::string DeviceLanguage();
}  // namespace memoria
