#pragma once
// The one place that picks the backend, the services and the first scene.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace memoria {

class Engine;

struct AppOptions {
  std::filesystem::path dataFolder;
  std::filesystem::path assetsFolder;
  std::string serverUrl;  // memoria-server's address; empty: the embedded services
  // The address another computer reaches this computer's own server at (./play.sh --host).
  std::string hostingUrl;
  std::uint64_t seed = 0;
  std::string scene = "Splash";
  // Scene parameters ("nivel", "t_juego", "tema") handed to the first scene.
  std::vector<std::pair<std::string, std::string>> params;
  long frames = 0;
  bool headless = false;
  double fixedDt = 0;
  // A script of steps to play; "-" reads them from standard input as they arrive.
  std::string script;
  // Window size in points, "WIDTHxHEIGHT".
  int windowWidth = 540;
  int windowHeight = 960;
  bool windowGiven = false;  // else a game played by hand opens at the size it was left at
  // Services: no network, hosted services that do not start, remote values set by hand.
  bool offline = false;
  bool servicesDown = false;
  std::map<std::string, std::string> remoteValues;
  double videoSeconds = 0;  // length of a rewarded video; 0: the network's own
  // "auto": the graphics card's renderer unless its OpenGL draws in software; "software";
  // "accelerated": the graphics card's renderer whatever it is.
  std::string renderer = "auto";
  // A folder of pictures to make the player's own deck from (then the game stops), and its name.
  std::filesystem::path importDeck;
  std::string deckName;
};

// Registers every scene of the game with the engine.
void RegisterScenes(Engine& engine);
// Splits "key=value"; false when there is no key or no '='.
bool ParseSceneParam(const std::string& text, std::pair<std::string, std::string>& out);
int RunGame(const AppOptions& options);

}  // namespace memoria
