#include "app/GameApp.h"

#include "app/EmbeddedServices.h"
#include "app/RemoteServices.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/ImportDeck.h"
#include "app/ScriptDriver.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "mydecks/OwnDeckContent.h"
#include "platform/services/LazySpeech.h"
#include "scenes/Announcer.h"
#if MEMORIA_HAVE_SPEECHD
#include "platform/speech/SpeechDispatcher.h"
#endif
#include "online/DatabaseAPI.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "scenes/VideoOverlay.h"
#if MEMORIA_HAVE_SDL
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlDesktop.h"
#endif

namespace memoria {
namespace {

std::filesystem::path DefaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "memoria";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/memoria";
  return std::filesystem::current_path() / "memoria-data";
}

std::filesystem::path DefaultAssetsFolder() {
  // Beside the executable in the build tree; under ../share/memoria once installed.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "assets";
  const auto beside = exe.parent_path() / "assets";
  const auto installed = exe.parent_path().parent_path() / "share/memoria/assets";
  if (!std::filesystem::is_directory(beside, ec) && std::filesystem::is_directory(installed, ec)) return installed;
  return beside;
}

constexpr double kFrameTime = 1.0 / 60.0;
// The window as the game was last closed: "WIDTHxHEIGHT" in points out of full screen, "X,Y" of
// its top-left corner, and 1 when it was full screen.
constexpr const char* kWindowSizeKey = "memoria.VentanaTamanio";
constexpr const char* kWindowPositionKey = "memoria.VentanaPosicion";
constexpr const char* kFullscreenKey = "memoria.VentanaCompleta";

#if MEMORIA_HAVE_SDL
SdlBackend::WindowPlace StoredWindow(const Preferences& prefs) {
  SdlBackend::WindowPlace place;
  int w = 0, h = 0, x = 0, y = 0;
  char tail = 0;
  if (std::sscanf(prefs.GetString(kWindowSizeKey).c_str(), "%dx%d%c", &w, &h, &tail) == 2) place.w = w, place.h = h;
  if (std::sscanf(prefs.GetString(kWindowPositionKey).c_str(), "%d,%d%c", &x, &y, &tail) == 2) place.position = {x, y};
  place.fullscreen = prefs.GetInt(kFullscreenKey) == 1;
  return place;
}

void StoreWindow(Preferences& prefs, const SdlBackend::WindowPlace& place) {
  prefs.SetString(kWindowSizeKey, std::to_string(place.w) + "x" + std::to_string(place.h));
  if (place.position) prefs.SetString(kWindowPositionKey, std::to_string(place.position->first) + "," + std::to_string(place.position->second));
  prefs.SetInt(kFullscreenKey, place.fullscreen ? 1 : 0);
}
#endif

int RunScript(ScriptRunner& runner, const std::string& script) {
  if (script == "-") return runner.RunStream(std::cin, std::cout);
  std::ifstream file(script);
  if (!file) {
    std::cerr << "memoria: cannot read the script '" << script << "'\n";
    return 2;
  }
  return runner.RunScript(ParseScript(file, script), script, std::cout, std::cerr);
}

// Opens the first scene with its parameters; false (after saying why) for an unknown scene.
bool OpenFirstScene(Engine& engine, const AppOptions& options) {
  ServiceOptions services{options.offline, options.servicesDown, options.remoteValues};
  if (options.videoSeconds > 0) services.videoSeconds = options.videoSeconds;
  InstallEmbeddedServices(engine, services);
  if (!options.serverUrl.empty() && !InstallRemoteServices(engine, options.serverUrl)) {
    std::cerr << "memoria: --server needs an address like http://127.0.0.1:8765, not '" << options.serverUrl << "'\n";
    return false;
  }
  if (!options.hostingUrl.empty() && !SetHouseServer(engine, options.hostingUrl)) {
    std::cerr << "memoria: --hosting needs an address like http://192.168.1.20:8765, not '" << options.hostingUrl << "'\n";
    return false;
  }
  // The player's own decks come before any other content, embedded or remote.
  mydecks::InstallOwnDeckContent(engine, MakeImageCodec());
  // The voice connects only once the setting or the settings panel asks for it.
#if MEMORIA_HAVE_SPEECHD
  ServicesOf(engine).speech = std::make_shared<LazySpeech>([] { return std::make_unique<SpeechDispatcher>(); });
#else
  ServicesOf(engine).speech = std::make_shared<NoSpeech>("built without speech-dispatcher");
#endif
  InstallAnnouncer(engine);
  RegisterScenes(engine);
  // The simulated ad network plays its videos on the game's own overlay.
  if (auto ads = std::dynamic_pointer_cast<SimulatedAdNetwork>(ServicesOf(engine).ads))
    ads->presenter = [&engine](VideoShow show) { scenes::ShowVideoOverlay(engine, std::move(show)); };
  if (!engine.scenes().Has(options.scene)) {
    std::cerr << "memoria: unknown scene '" << options.scene << "' (known:";
    for (const auto& name : engine.scenes().Names()) std::cerr << " " << name;
    std::cerr << ")\n";
    return false;
  }
  for (const auto& [key, value] : options.params) SceneParam::Set(engine, key, value);
  engine.scenes().Open(options.scene);
  return true;
}

EngineOptions MakeEngineOptions(const AppOptions& options) {
  EngineOptions engineOptions;
  engineOptions.dataFolder = options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder;
  const auto assets = options.assetsFolder.empty() ? DefaultAssetsFolder() : options.assetsFolder;
  engineOptions.resourceRoots = {assets};
  engineOptions.seed = options.seed;
  return engineOptions;
}

// Plays the script, or frames until quit (or the frame limit), and keeps the preferences.
// `frameStep`: what a manual clock moves each frame (0: the clock is real).
int PlayUntilDone(Engine& engine, double frameStep, const AppOptions& options) {
  int code = 0;
  // Online play goes through the services' document store (memoria-server with --server);
  // in this process with nobody else in its queue, the computer stands in after the wait.
  auto& documents = ServicesOf(engine).documents;
  if (!documents) documents = std::make_shared<EmbeddedDocumentStore>();
  DatabaseAPI::SetDefaultInstance(documents, &engine.mainThread());
  ScriptRunner runner(engine, frameStep);
  if (!options.script.empty()) {
    code = RunScript(runner, options.script);
  } else {
    for (long frame = 0; !engine.quitRequested() && (options.frames == 0 || frame < options.frames); ++frame) runner.Frame();
  }
  engine.prefs().Save();
  DatabaseAPI::SetDefaultInstance(nullptr, nullptr);
  return code;
}

int RunHeadless(const AppOptions& options) {
  HeadlessBackend backend({540, 960});
  Engine engine(backend, MakeEngineOptions(options));
  if (!OpenFirstScene(engine, options)) return 2;
  const double dt = options.fixedDt > 0 ? options.fixedDt : kFrameTime;
  const int code = PlayUntilDone(engine, dt, options);
  // Without a window nothing shows what happened: say what was run and how it ended.
  std::cerr << "memoria --headless: opened '" << options.scene << "'";
  for (const auto& [key, value] : options.params) std::cerr << " " << key << "=" << value;
  std::cerr << ", ran " << engine.time().frameCount() << " frames (" << engine.time().realtimeSinceStartup()
            << " s at " << dt << " s a frame), ended in '" << engine.scenes().activeSceneName() << "'";
  if (!options.script.empty()) std::cerr << "; script " << options.script << ": " << (code == 0 ? "ok" : "failed");
  std::cerr << "\n";
  return code;
}

#if MEMORIA_HAVE_SDL
int RunWindow(const AppOptions& options) {
  const EngineOptions engineOptions = MakeEngineOptions(options);
  // A game played by hand reopens as it was left (or, the first time, as large as fits the
  // display); scripted runs and a size given keep theirs.
  const bool byHand = options.script.empty() && !options.windowGiven;
  SdlOptions sdl;
  sdl.width = byHand ? 0 : options.windowWidth;
  sdl.height = byHand ? 0 : options.windowHeight;
  sdl.softwareRenderer = options.renderer == "software";
  sdl.forceAccelerated = options.renderer == "accelerated";
  sdl.manualClock = options.fixedDt > 0;
  // A scripted frame-exact run goes as fast as it can; a person gets 60 frames a second.
  sdl.frameRate = sdl.manualClock && !options.script.empty() ? 0 : 60;
  // A run of so many frames takes them at the frame rate, as long as it did before.
  sdl.restWhenStill = options.frames == 0;
  sdl.fontFolder = engineOptions.resourceRoots.front() / "Fonts";
  std::string error;
  auto backend = SdlBackend::Create(sdl, DefaultLogger(), error);
  if (!backend) {
    std::cerr << "memoria: cannot open the game's window: " << error << "\n"
              << "Without a display, run it offscreen: SDL_VIDEODRIVER=offscreen memoria ... (or use --headless).\n";
    return 1;
  }
  Engine engine(*backend, engineOptions);
  backend->SetLogger(engine.log());
  if (byHand) backend->RestoreWindow(StoredWindow(engine.prefs()));
  std::error_code ec;
  if (!std::filesystem::is_directory(engineOptions.resourceRoots.front(), ec))
    engine.log().Errorf("No se encuentra la carpeta de recursos {}", engineOptions.resourceRoots.front().string());
  if (!OpenFirstScene(engine, options)) return 2;
  // The game's target frame rate (the splash asks for 30) paces the window's loop.
  if (auto display = std::dynamic_pointer_cast<DesktopDisplay>(ServicesOf(engine).display))
    display->ConnectFrameRate([window = backend.get()](int fps) { window->SetFrameRate(fps); });
  const int code = PlayUntilDone(engine, options.fixedDt, options);
  if (byHand) {
    StoreWindow(engine.prefs(), backend->CurrentPlace());
    engine.prefs().Save();
  }
  return code;
}
#endif

}  // namespace

void RegisterScenes(Engine& engine) { scenes::RegisterAll(engine); }

bool ParseSceneParam(const std::string& text, std::pair<std::string, std::string>& out) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

int RunGame(const AppOptions& options) {
  if (!options.importDeck.empty())
    return ImportDeckFolder(MakeEngineOptions(options).dataFolder, options.importDeck, options.deckName, std::cout, std::cerr);
#if MEMORIA_HAVE_SDL
  if (!options.headless) return RunWindow(options);
#else
  if (!options.headless) std::cerr << "memoria: built without the window backend; running headless\n";
#endif
  return RunHeadless(options);
}

}  // namespace memoria
