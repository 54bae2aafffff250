/*
 * Builds what the game scenes have in common and leaves each scene to add its own controller and
 * screens. BuildGameSceneFrame makes sure of the managers, then creates the camera, the backdrop,
 * the canvas and the header bar, and hands back the last two. AddBoardArea hangs the board's area,
 * with the container inside it, from that canvas. The high-contrast preference is read once for
 * the camera's colour and again for the backdrop's picture, so both checks must agree.
 */
#include "scenes/GameSceneParts.h"

#include "common/Accessibility.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/RectTransform.h"
#include "modes/CameraBackground.h"
#include "platform/services/Services.h"
#include "scenes/Managers.h"

namespace memoria::scenes {

ui::Kit ScreenKit(Engine& engine) { return ui::Kit(engine, *ServicesOf(engine).localization); }

GameSceneFrame BuildGameSceneFrame(Engine& engine) {
  EnsureManagers(engine);
  const ui::Kit kit = ScreenKit(engine);
  const bool contraste = engine.prefs().GetInt(Accessibility::kAltoContraste, 0) == 1;
  kit.MainCamera(contraste ? Color::Hex(0x000000) : ui::kGameBackgroundTop);
  AddGameBackdrop(engine);
  GameObject* canvas = kit.MainCanvas(true);
  return {&canvas->transform(), &kit.HeaderBar(canvas->transform())};
}

void AddGameBackdrop(Engine& engine) {
  GameObject* backdrop = engine.CreateObject("Fondo");
  backdrop->transform().SetPosition({0, 0, 50});
  auto* renderer = backdrop->AddComponent<SpriteRenderer>();
  // The high-contrast look keeps the camera's plain black behind the board.
  if (engine.prefs().GetInt(Accessibility::kAltoContraste, 0) != 1) renderer->sprite = engine.resources().LoadSprite("Sprites/FondoJuego");
  renderer->sortingOrder = -100;
  auto* fit = engine.CreateObject("CameraBackground")->AddComponent<CameraBackground>();
  fit->BackGround = backdrop;
}

BoardArea AddBoardArea(Engine& engine, Transform& canvas, float below, bool columnEachSide) {
  const ui::Kit kit(engine);
  const float top = ui::kMargin + ui::kHeaderHeight + 24 + below;
  const ui::Spot retrato = ui::Fill(ui::kMargin, ui::kMargin, ui::kMargin, top);
  GameObject* area = kit.Node(canvas, "AreaTablero", retrato);
  // Between the side columns (beside the one column of a single player's game, centred in the
  // room it leaves); a strip of its own above it.
  const float right = columnEachSide ? ui::kBoardSideInset : ui::kMargin;
  // With `below` at 166, the landscape area starts 174 under the top margin, and the portrait one
  // 190 under the margin and header together. With 0 the landscape area starts right at the
  // margin.
  ui::ByShape(*area, retrato, ui::Fill(ui::kBoardSideInset, ui::kMargin, right, ui::kMargin + (below > 0 ? below + 8 : 0)));
  GameObject* container = kit.Node(area->transform(), "ContenedorTablero", ui::At(ui::kCentre, {100, 100}));
  return {area->GetComponent<RectTransform>(), container->GetComponent<RectTransform>()};
}

}  // namespace memoria::scenes
