#include "scenes/Scenes.h"

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "ui/Palette.h"

namespace memoria::scenes {
namespace {

// Until the start-up sequence exists: the game's name on the background.
void BuildSplash(Engine& engine) {
  GameObject* camera = engine.CreateObject("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<Camera>()->backgroundColor = ui::kBackgroundTop;
  GameObject* canvas = engine.CreateObject("MainCanvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  GameObject* title = engine.CreateObject("Titulo", &canvas->transform());
  title->AddComponent<RectTransform>()->Place({0.5f, 0.6f}, {960, 200});
  Text* text = title->AddComponent<Text>();
  text->text = "Memoria";
  text->fontSize = 140;
  text->bold = true;
}

}  // namespace

void RegisterAll(Engine& engine) {
  engine.scenes().Register("Splash", {BuildSplash, {}});
  engine.scenes().Register("Menu", {BuildMenuProvisional, {}});
  engine.scenes().Register("Progresivo", {BuildProgresivo, {"Niveles/LevelList", "Niveles/JuegoRapidoList"}});
  engine.scenes().Register("JuegoMultijugador", {BuildJuegoMultijugador, {"Niveles/JuegoRapidoList"}});
}

}  // namespace memoria::scenes
