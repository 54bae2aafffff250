// memoria: starts the engine on a backend and runs the game's scenes.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/GameApp.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Turns the command line into one AppOptions and hands it to RunGame, whose result becomes the
// exit code. Most options are bound to a field of that struct and filled in while cli.parse runs;
// --param, --remote-value and --window land in local strings first and are converted after it.
// RunGame is reached only once all of these have been accepted: a bad argument ends the program
// with 2, while --help and --version print their text and end early.
int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Large buffers (a picture being rasterised, a decoded bitmap) go back to the system when freed.
  // By default the allocator raises this threshold after the first such free and then keeps
  // those buffers in its arenas for good: megabytes of a game's resident memory.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  // An option left off the command line leaves its field untouched, so the defaults are the
  // initial values in AppOptions.
  memoria::AppOptions options;
  std::vector<std::string> params;
  CLI::App cli{"Memoria: a memory-matching card game"};
  // The two strings are joined at compile time, so MEMORIA_VERSION has to be a string literal.
  cli.set_version_flag("--version", "memoria " MEMORIA_VERSION, "Print the version and stop");
  cli.add_option("--data-dir", options.dataFolder, "Folder for saved games and settings");
  cli.add_option("--assets", options.assetsFolder, "Folder of the game's resources");
  cli.add_option("--seed", options.seed, "Seed of the random source, for a repeatable deal (0: random)");
  cli.add_option("--scene", options.scene, "Scene to open first");
  cli.add_option("--param", params, "Scene parameter key=value for the first scene (repeatable)");
  cli.add_option("--frames", options.frames, "Stop after this many frames (0: run until quit)");
  cli.add_flag("--headless", options.headless, "Run without a window");
  cli.add_option("--server", options.serverUrl,
                 "Play online through memoria-server at this address (http://host:port); default: embedded services");
  cli.add_option("--hosting", options.hostingUrl,
                 "The address (http://host:port) at which another computer reaches the server this computer hosts "
                 "(./play.sh --host sets it), shown in the lobby");
  cli.add_flag("--offline", options.offline, "Play as without network: no remote values, sign-in or deck downloads");
  cli.add_flag("--services-down", options.servicesDown, "The hosted services do not start (the game uses its own values)");
  cli.add_option("--video-seconds", options.videoSeconds, "Length of a rewarded video's countdown (default 5)")
      ->check(CLI::Range(0.5, 120.0));
  // CLI11 keeps a reference to each bound variable and writes to it during the parse, so these
  // locals must live until cli.parse has returned.
  std::vector<std::string> remoteValues;
  cli.add_option("--remote-value", remoteValues, "Remote configuration value key=value, over the bundled ones (repeatable)");
  std::string window;
  cli.add_option("--window", window, "Window size in points, WIDTHxHEIGHT (default: as it was left last time, else as large as fits the display)")
      ->check([](const std::string& text) -> std::string {
        int w = 0, h = 0;
        char tail = 0;
        // The extra %c catches trailing text: "1080x2160" converts two items and passes,
        // "1080x2160px" converts three and is refused, and "1080" converts only one.
        if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 100 || h < 100 || w > 8192 || h > 8192)
          return "expected WIDTHxHEIGHT between 100 and 8192, e.g. 1080x2160";
        // To CLI11 an empty string from a check means the value is accepted; other text is the
        // error message.
        return {};
      });
  cli.add_option("--renderer", options.renderer,
                 "auto (the graphics card, unless its OpenGL draws in software), software or accelerated")
      ->check(CLI::IsMember({"auto", "software", "accelerated"}));
  // The value may be left out: a bare --fixed-dt takes the default string, about 1/60, while
  // "--fixed-dt 0.02" takes 0.02.
  cli.add_option("--fixed-dt", options.fixedDt, "Advance the clock by exactly this many seconds per frame (default 1/60)")
      ->expected(0, 1)
      ->default_str("0.0166666667");
  cli.add_option("--import-deck", options.importDeck,
                 "Make a deck of your own from a folder of pictures (PNG, JPEG, WebP, SVG; 2 to 36), say what became of "
                 "each picture, and stop");
  cli.add_option("--deck-name", options.deckName, "Name of the deck --import-deck makes (default: the folder's name)");
  cli.add_option("--script", options.script,
                 "Play the steps of a script file; '-' reads them from standard input and answers each one");
  // Help text only, kept by hand: a step added to or changed in ParseScriptLine has to be changed
  // here as well.
  cli.footer(
      "Script steps, one a line: wait SECONDS | wait-real SECONDS | tap X Y (window pixels from the top-left) |\n"
      "tap-object NAME | back | key NAME | type TEXT | wheel NOTCHES X Y | screenshot PATH | print-text NAME | inspect [NAME] | # comment.\n"
      "  wait SECONDS       let SECONDS of game time pass (stops while the game is paused)\n"
      "  wait-real SECONDS  let SECONDS of real time pass\n"
      "  tap X Y            touch and release at window pixels X Y, counted from the top-left corner\n"
      "  tap-object NAME    touch the centre of the active object NAME (a name, or a path from a root: a/b/c)\n"
      "  back               press the back key (Escape)\n"
      "  key NAME           press a key: up, down, left, right, tab, backtab (Shift+Tab), enter, backspace\n"
      "  type TEXT          type TEXT into the field that takes text (a deck's name)\n"
      "  wheel NOTCHES X Y  turn the mouse wheel over window pixels X Y (positive scrolls up)\n"
      "  screenshot PATH    save the current frame as a PNG file\n"
      "  print-text NAME    print the text of the object NAME\n"
      "  inspect [NAME]     print the scene's objects (or those under NAME), one JSON line each: path, active,\n"
      "                     text, sprite, interactable, focused, rect [x, y, width, height] in window pixels from the\n"
      "                     top-left\n"
      "With --script -, each step's answer is one line (ok, ok TEXT or error: ...); inspect's JSON lines come first.\n"
      "Without a display: SDL_VIDEODRIVER=offscreen memoria ...");
  // The help and version exceptions derive from ParseError, so they are caught first; otherwise
  // --help would be reported as an error and return 2.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    // Printed here rather than through cli.exit, which would give CLI11's own exit code for each
    // kind of error instead of a uniform 2.
    std::cerr << "memoria: " << e.what() << "\n" << "Try 'memoria --help'.\n";
    return 2;
  }
  for (const auto& text : params) {
    std::pair<std::string, std::string> param;
    if (!memoria::ParseSceneParam(text, param)) {
      std::cerr << "memoria: --param needs key=value, not '" << text << "'\n";
      return 2;
    }
    // Pairs keep their command-line order, and a repeated key is passed on twice.
    options.params.push_back(std::move(param));
  }
  for (const auto& text : remoteValues) {
    std::pair<std::string, std::string> value;
    if (!memoria::ParseSceneParam(text, value)) {
      std::cerr << "memoria: --remote-value needs key=value, not '" << text << "'\n";
      return 2;
    }
    // Here a repeated key overwrites the earlier one: "a=1" followed by "a=2" leaves 2.
    options.remoteValues[value.first] = value.second;
  }
  // The check on --window has already proved that both numbers are there and between 100 and 8192,
  // so the count sscanf returns is not needed.
  if (!window.empty()) std::sscanf(window.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight);
  // Tells a size asked for apart from the default one, even when the numbers are equal.
  options.windowGiven = !window.empty();
  return memoria::RunGame(options);
}
