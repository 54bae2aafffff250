// "Splash": the game's name over a fan of card backs, the progress bar under it, and the
// update offer that the start-up sequence shows when a newer version is published.
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Managers.h"
#include "scenes/Scenes.h"
#include "menus/SplashScreen.h"
#include "ui/Kit.h"

namespace memoria::scenes {

void BuildSplash(Engine& engine) {
  EnsureManagers(engine);
  AddMenuMusic(engine);
  const ui::Kit kit = ScreenKit(engine);
  kit.MainCamera(ui::kBackgroundTop);
  Transform& root = kit.MainCanvas()->transform();
  kit.Box(root, "Fondo", ui::Fill(), ui::kBackgroundTop)->raycastTarget = false;

  // The fan: four card backs spread in an arc, overlapping.
  GameObject* fan = kit.Node(root, "Abanico", ui::At({0.5f, 0.63f}, {1000, 420}));
  const float xs[4] = {-270, -90, 90, 270};
  const float ys[4] = {0, 40, 40, 0};
  for (int i = 0; i < 4; ++i)
    kit.Picture(fan->transform(), "Dorso" + std::to_string(i), "Cartas/Back" + std::to_string(i),
                ui::At(ui::kCentre, {300, 300}, {xs[i], ys[i]}), ui::kCardBacks[i]);
  kit.Label(root, "Titulo", "Memoria", {170, true, ui::kTextOnBackground}, ui::At({0.5f, 0.42f}, {1000, 240}));

  // The progress bar under the name.
  Transform& barra = kit.Box(root, "Barra", ui::At({0.5f, 0.3f}, {720, 36}), ui::kBarTrack, 18)->transform();
  Image* relleno = kit.Box(barra, "Relleno", ui::Fill(), ui::kAmber, 18);
  relleno->type = Image::Type::Filled;
  relleno->fillAmount = 0;
  relleno->raycastTarget = false;

  auto* splash = engine.CreateObject("SplashScreen")->AddComponent<SplashScreen>();
  splash->progress = relleno;

  // The update offer.
  ui::PanelScreen offer = kit.Screen(root, "UpdateUI", 760);
  kit.Label(*offer.panel, "Titulo", kit.T("Update.Titulo"), ui::kTitleOnPanel,
            ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  kit.Label(*offer.panel, "Texto", kit.T("Update.Texto"), ui::kBodyOnPanel, ui::At(ui::kCentre, {820, 260}, {0, 60}));
  kit.Pill(*offer.panel, "btnUpdateNow", kit.T("Update.Ahora"), ui::kPillPrimary,
           ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 32}),
           ui::Calls(splash, &SplashScreen::UpdateNow));
  kit.Pill(*offer.panel, "btnUpdateLater", kit.T("Update.Luego"), ui::kPillSecondary,
           ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(splash, &SplashScreen::UpdateLater));
  splash->UpdateUI = offer.root;
}

}  // namespace memoria::scenes
