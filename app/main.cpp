// memoria: starts the engine on a backend and runs the game's scenes.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/GameApp.h"

int main(int argc, char** argv) {
  memoria::AppOptions options;
  CLI::App cli{"Memoria: a memory-matching card game"};
  cli.add_option("--data-dir", options.dataFolder, "Folder for saved games and settings");
  cli.add_option("--assets", options.assetsFolder, "Folder of the game's resources");
  cli.add_option("--seed", options.seed, "Seed of the random source, for a repeatable deal (0: random)");
  cli.add_option("--scene", options.scene, "Scene to open first");
  cli.add_option("--frames", options.frames, "Stop after this many frames (0: run until quit)");
  cli.add_flag("--headless", options.headless, "Run without a window");
  cli.add_option("--fixed-dt", options.fixedDt, "Advance game time by this many seconds per frame");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "memoria: " << e.what() << "\n" << "Try 'memoria --help'.\n";
    return 2;
  }
  return memoria::RunGame(options);
}
