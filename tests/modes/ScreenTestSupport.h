#pragma once
// A world with an interface canvas, and a stand-in controller that records what the screens
// asked of it.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "modes/ILevelManager.h"
#include "modes/INextLevel.h"
#include "support/RecordingServices.h"
#include "support/World.h"

namespace memoria::testing {

class FakeController : public Component, public ILevelManager, public INextLevel {
 public:
  std::vector<std::string> calls;
  // How many sounds had been started when each call arrived.
  std::vector<std::size_t> soundsAtCall;
  void Reintentar(bool levelEnded) override { Record(fmt::format("Reintentar({})", levelEnded)); }
  void MenuPrincipal(bool levelEnded) override { Record(fmt::format("MenuPrincipal({})", levelEnded)); }
  void Continuar() override { Record("Continuar"); }
  void SiguienteNivel() override { Record("SiguienteNivel"); }

 private:
  void Record(std::string call) {
    calls.push_back(std::move(call));
    soundsAtCall.push_back(engine().mixer().history().size());
  }
};

// A controller of the two-player kind: no next level.
class PlainController : public Component, public ILevelManager {
 public:
  int calls = 0;
  void Reintentar(bool) override { ++calls; }
  void MenuPrincipal(bool) override { ++calls; }
  void Continuar() override { ++calls; }
};

struct ScreenWorld {
  World world;
  GameObject* canvas = nullptr;
  FakeController* controller = nullptr;

  explicit ScreenWorld(Vec2 screen = {1080, 1920}) : world(screen) {
    InstallRecordingServices(world.engine);
    world.OpenEmptyScene();
    canvas = world.engine.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    controller = world.engine.CreateObject("LevelManager")->AddComponent<FakeController>();
  }
  Engine& engine() { return world.engine; }
  Transform& canvasTransform() { return canvas->transform(); }

  // The screen-space centre of a named object below `root`.
  static Vec2 Centre(GameObject& root, const std::string& path) {
    Transform* t = root.transform().Find(path);
    if (!t) return {-1, -1};
    auto* rt = t->gameObject().GetComponent<RectTransform>();
    return rt ? rt->ScreenRect().Center() : Vec2{-1, -1};
  }
  void Tap(Vec2 screen) {
    world.backend.InjectTap(screen);
    world.run.Frames(2);
  }
};

}  // namespace memoria::testing
