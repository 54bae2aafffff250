#include "scenes/GameSceneParts.h"

#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "modes/CameraBackground.h"
#include "scenes/Managers.h"
#include "scenes/SceneKit.h"

namespace memoria::scenes {

GameSceneFrame BuildGameSceneFrame(Engine& engine) {
  EnsureManagers(engine);
  kit::MainCamera(engine, Color::Hex(0x23306F));
  AddGameBackdrop(engine);
  GameObject* canvas = kit::MainCanvas(engine);
  GameObject* header = kit::Node(engine, canvas->transform(), "Header", {0.5f, 1}, {1080 - 2 * kit::kMargin, kHeaderHeight},
                                 {0, -kit::kMargin});
  return {&canvas->transform(), &header->transform()};
}

void AddGameBackdrop(Engine& engine) {
  GameObject* backdrop = engine.CreateObject("Fondo");
  backdrop->transform().SetPosition({0, 0, 50});
  auto* renderer = backdrop->AddComponent<SpriteRenderer>();
  renderer->sprite = engine.resources().LoadSprite("Sprites/FondoJuego");
  renderer->sortingOrder = -100;
  auto* fit = engine.CreateObject("CameraBackground")->AddComponent<CameraBackground>();
  fit->BackGround = backdrop;
}

BoardArea AddBoardArea(Engine& engine, Transform& canvas, float topInset) {
  GameObject* area = kit::Fill(engine, canvas, "AreaTablero", kit::kMargin, kit::kMargin, kit::kMargin, topInset);
  GameObject* container = kit::Node(engine, area->transform(), "ContenedorTablero", {0.5f, 0.5f}, {100, 100});
  return {area->GetComponent<RectTransform>(), container->GetComponent<RectTransform>()};
}

Text* HeaderFigure(Engine& engine, Transform& header, const std::string& name, const std::string& captionKey,
                   float anchorX) {
  GameObject* group = kit::Node(engine, header, name, {anchorX, 0.5f}, {240, 180});
  group->GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};  // centred on its share of the bar
  kit::Label(engine, group->transform(), name + "_Titulo", kit::T(engine, captionKey), 34, false,
             Color::Hex(0xFFFFFF, 0.8f), {0.5f, 1}, {240, 50}, {0, -10});
  return kit::Label(engine, group->transform(), "txt" + name, "0", 64, true, kit::kTextOnBackground, {0.5f, 0},
                    {240, 100}, {0, 10});
}

}  // namespace memoria::scenes
