#pragma once
// The one place that picks the backend, the services and the first scene.
#include <cstdint>
#include <filesystem>
#include <string>

namespace memoria {

class Engine;

struct AppOptions {
  std::filesystem::path dataFolder;
  std::filesystem::path assetsFolder;
  std::uint64_t seed = 0;
  std::string scene = "Splash";
  long frames = 0;
  bool headless = false;
  double fixedDt = 0;
};

// Registers every scene of the game with the engine.
void RegisterScenes(Engine& engine);
int RunGame(const AppOptions& options);

}  // namespace memoria
