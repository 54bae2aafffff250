#pragma once
// Shared by the window tests: no display needed (offscreen video, dummy sound), and where the
// build put the game and its assets.
#include <cstdlib>
#include <filesystem>

namespace memoria::testing {

// Set before any test opens SDL; a caller's own choice of drivers wins.
inline const bool kSdlEnvironment = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  return true;
}();

// The build tree: this test binary lives in <build>/tests.
inline std::filesystem::path BuildDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path().parent_path();
}
inline std::filesystem::path AssetsDir() { return BuildDir() / "app" / "assets"; }
inline std::filesystem::path GameExe() { return BuildDir() / "app" / "memoria"; }

}  // namespace memoria::testing
