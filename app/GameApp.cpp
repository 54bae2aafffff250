#include "app/GameApp.h"

#include <cstdlib>
#include <iostream>

#include "engine/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "scenes/Scenes.h"

namespace memoria {
namespace {

std::filesystem::path DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "memoria";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/memoria";
  return std::filesystem::current_path() / "memoria-data";
}

std::filesystem::path DefaultAssetsFolder() {
  // Installed next to the executable by the build.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path() / "assets";
  return "assets";
}

}  // namespace

void RegisterScenes(Engine& engine) { scenes::RegisterAll(engine); }

int RunGame(const AppOptions& options) {
  HeadlessBackend headless({540, 960});
  Backend& backend = headless;
  EngineOptions engineOptions;
  engineOptions.dataFolder = options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder;
  engineOptions.resourceRoots = {options.assetsFolder.empty() ? DefaultAssetsFolder() : options.assetsFolder};
  engineOptions.seed = options.seed;
  Engine engine(backend, engineOptions);
  RegisterScenes(engine);
  if (!engine.scenes().Has(options.scene)) {
    std::cerr << "memoria: unknown scene '" << options.scene << "'\n";
    return 2;
  }
  engine.scenes().Open(options.scene);
  const double dt = options.fixedDt > 0 ? options.fixedDt : 1.0 / 60.0;
  for (long frame = 0; !engine.quitRequested() && (options.frames == 0 || frame < options.frames); ++frame) {
    headless.AdvanceClock(dt);
    engine.Frame();
  }
  engine.prefs().Save();
  return 0;
}

}  // namespace memoria
