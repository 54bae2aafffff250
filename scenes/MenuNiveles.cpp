// "Menu_Niveles": the ladder in pages of 4 x 4 level buttons, the star total at the top, page
// arrows, and the way home.
#include <cmath>

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "menus/LevelSelect.h"
#include "menus/Settings.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "ui/Locucion.h"

namespace memoria::scenes {
namespace {

// On the next level's mark: its button breathes gently, 100 % to 106 % and back once a second.
class Pulso : public Component {
 public:
  // The scale is worked out afresh from the clock, not added to the last one, so the frame rate
  // does not change the rhythm and no error builds up. It goes on the parent, so the whole tile
  // breathes and not just the mark.
  void Update() override {
    const float s = 1.03f + 0.03f * std::sin(static_cast<float>(engine().time().time()) * 6.2831853f);
    if (Transform* tile = transform().parent()) tile->SetLocalScale({s, s, 1});
  }
};

// Side of a tile and distance from one tile to the next: 236 - 200 leaves a gap of 36, and half of
// that, 18, as the border round the grid.
constexpr float kLado = 200;
constexpr float kPaso = 236;

// A level's number in the colour of what lies under it: dark on the white tile, white on the
// solid tile of a locked level.
class NumberOnLock : public Component {
 public:
  Ref<GameObject> veil;
  Ref<Text> number;
  void LateUpdate() override {
    const GameObject* v = veil.get();
    if (Text* t = number.get()) t->color = v && v->activeSelf() ? ui::kTextOnBackground : ui::kTextOnPanel;
  }
};

}  // namespace

void BuildMenuNiveles(Engine& engine) {
  const ui::Kit kit = ScreenKit(engine);
  // Landscape: the title, the star total and the page buttons at the left, the page of levels
  // at the right.
  Transform& canvas = BuildMenuFrame(engine, kit, true);
  constexpr float kLeft = -560;
  auto* menu = engine.CreateObject("LevelMenu")->AddComponent<LevelMenu>();
  Text* titulo = MenuTitle(kit, canvas, "Niveles.Titulo");
  ui::ByShape(titulo->gameObject(), ui::At(ui::kTop, {700, 190}, {0, -ui::kMargin}), ui::At(ui::kCentre, {700, 190}, {kLeft, 270}));

  const ui::Spot totalSpot = ui::At(ui::kTop, {400, 100}, {0, -250});
  GameObject* total = kit.Node(canvas, "Total", totalSpot);
  ui::ByShape(*total, totalSpot, ui::At(ui::kCentre, {400, 100}, {kLeft, 110}));
  kit.Picture(total->transform(), "IconoEstrella", "Sprites/Estrella", ui::At(ui::kLeft, {88, 88}), ui::kStarGold);
  menu->TotEstrellas = kit.Label(total->transform(), "TotEstrellas", "0/240", {ui::kTextFigure, true, ui::kTextOnBackground},
                                 ui::At(ui::kRight, {300, 100}));

  const ui::Spot grilla = ui::At(ui::kCentre, {4 * kPaso, 4 * kPaso}, {0, 20});
  GameObject* container = kit.Node(canvas, "ContenedorBotones", grilla);
  ui::ByShape(*container, grilla, ui::At(ui::kCentre, {4 * kPaso, 4 * kPaso}, {320, -20}));
  menu->ContenedorBotones = container;
  const SpritePtr lleno = engine.resources().LoadSprite("Sprites/Estrella");
  const SpritePtr vacio = engine.resources().LoadSprite("Sprites/EstrellaVacia");
  for (int p = 0; p < LevelMenu::MAX_NIVELES / LevelMenu::BOTONES_POR_PAGINA; ++p) {
    GameObject* page = kit.Node(container->transform(), "Pagina" + std::to_string(p + 1), ui::Fill());
    menu->Paginas.push_back(page);
    for (int i = 0; i < LevelMenu::BOTONES_POR_PAGINA; ++i) {
      const int nivel = p * LevelMenu::BOTONES_POR_PAGINA + i + 1;
      const int col = i % 4, fila = i / 4;
      Image* tile = kit.Box(page->transform(), "Nivel" + std::to_string(nivel),
                            ui::At({0, 1}, {kLado, kLado}, {col * kPaso + (kPaso - kLado) / 2, -fila * kPaso - (kPaso - kLado) / 2}),
                            ui::kPanel, 40);
      // A locked level reads as locked by its solid tile and padlock, not by fading: its number
      // stays readable.
      tile->gameObject().AddComponent<Button>()->fadeWhenOff = false;
      auto* boton = tile->gameObject().AddComponent<BotonNivel>();
      boton->Nivel = nivel;
      // Locked: a solid tile under the number, which turns white on it, and the padlock below the
      // number, where a finished level's stars go.
      Image* off = kit.Box(tile->transform(), "Bloqueado", ui::Fill(), ui::kLockedTile, 40);
      off->raycastTarget = false;
      kit.Picture(off->transform(), "Candado", "Sprites/IconoCandado", ui::At(ui::kBottom, {64, 64}, {0, 8}), ui::kTextOnBackground);
      boton->imgOff = &off->gameObject();
      Text* numero = kit.Label(tile->transform(), "Numero", std::to_string(nivel), {ui::kTextFigure, true, ui::kTextOnPanel},
                               ui::At(ui::kTop, {kLado, 110}, {0, -16}));
      auto* tinta = numero->gameObject().AddComponent<NumberOnLock>();
      tinta->veil = &off->gameObject();
      tinta->number = numero;
      Ref<ToggleButton>* stars[3] = {&boton->Estrella1, &boton->Estrella2, &boton->Estrella3};
      for (int s = 0; s < 3; ++s) {
        Image* star = kit.Box(tile->transform(), "Estrella" + std::to_string(s + 1),
                              ui::At(ui::kBottom, {52, 52}, {(s - 1) * 56.f, s == 1 ? 22.f : 16.f}),
                              lleno ? Color::White() : ui::kStarEmptyOnPanel);
        star->preserveAspect = true;
        star->raycastTarget = false;
        auto* toggle = star->gameObject().AddComponent<ToggleButton>();
        toggle->ImagenOn = lleno;
        toggle->ImagenOff = vacio;
        toggle->usarColores = !lleno;
        toggle->colorOn = ui::kStarGold;
        toggle->colorOff = ui::kStarEmptyOnPanel;
        star->gameObject().SetActive(false);  // shown on finished levels
        *stars[s] = toggle;
      }
      Image* next = kit.Picture(tile->transform(), "Proximo", "Sprites/IconoJugar", ui::At(ui::kBottom, {64, 64}, {0, 14}),
                                ui::kAmber);
      next->gameObject().AddComponent<Pulso>();
      next->gameObject().SetActive(false);
      boton->marcaProximo = &next->gameObject();
    }
  }

  const ui::Spot navSpot = ui::At(ui::kBottom, {840, 140}, {0, ui::kMargin + 200});
  GameObject* nav = kit.Node(canvas, "Paginas", navSpot);
  ui::ByShape(*nav, navSpot, ui::At(ui::kCentre, {640, 140}, {kLeft, -120}));
  ui::DichoComo(kit.IconButton(nav->transform(), "btnAnterior", "Sprites/IconoAnterior", ui::At(ui::kLeft, {140, 140}),
                               ui::Calls(menu, &LevelMenu::PaginaAnterior))
                    ->gameObject(),
                "Voz.Anterior");
  menu->txtPagina = kit.Label(nav->transform(), "txtPagina", "1 / 5", ui::kFigureOnBackground, ui::At(ui::kCentre, {400, 140}));
  ui::DichoComo(kit.IconButton(nav->transform(), "btnSiguiente", "Sprites/IconoSiguiente", ui::At(ui::kRight, {140, 140}),
                               ui::Calls(menu, &LevelMenu::PaginaSiguiente))
                    ->gameObject(),
                "Voz.Siguiente");
  ui::DichoComo(kit.IconButton(canvas, "btnInicio", "Sprites/IconoInicio", ui::At({0, 1}, {140, 140}, {ui::kMargin, -ui::kMargin}),
                               ui::Calls(menu, &LevelMenu::LoadSceneHome))
                    ->gameObject(),
                "Voz.Inicio");
}

}  // namespace memoria::scenes
