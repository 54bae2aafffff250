// "M_Nivel" and "M_Nivel_Multi": the six board sizes of the chosen deck, each as its grid size
// ("4 x 3") over a small grid icon.
#include <algorithm>

#include "common/Accessibility.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "menus/LevelSelect.h"
#include "engine/ui/Canvas.h"
#include "modes/AjusteTablero.h"
#include "modes/LevelItem.h"
#include "mydecks/OwnDeckContent.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "ui/Locucion.h"

namespace memoria::scenes {
namespace {

// The grid icon's cells on a tile that cannot be picked: the board's shape without its colours.
constexpr Color kCeldaNoDisponible = Color::Hex(0xFFFFFF, 0.35f);

// `columnEachSide`: the game it leads to has a side column at each side of a landscape board
// (two players) rather than one at its left.
void BuildSizeScreen(Engine& engine, const char* titleKey, bool columnEachSide) {
  const ui::Kit kit = ScreenKit(engine);
  // Landscape: the six tiles in two rows of three.
  Transform& canvas = BuildMenuFrame(engine, kit, true);
  auto* manager = engine.CreateObject(LevelSelectManager::kObjectName)->AddComponent<LevelSelectManager>();
  MenuTitle(kit, canvas, titleKey);
  Button* volver = kit.IconButton(canvas, "btnVolver", "Sprites/IconoAnterior", ui::At({0, 1}, {140, 140}, {ui::kMargin, -ui::kMargin}),
                                  ui::Calls(manager, &LevelSelectManager::VolverDecks));
  ui::DichoComo(volver->gameObject(), "Voz.Volver");
  Button* inicio = kit.IconButton(canvas, "btnInicio", "Sprites/IconoInicio", ui::At({1, 1}, {140, 140}, {-ui::kMargin, -ui::kMargin}),
                                  ui::Calls(manager, &LevelSelectManager::LoadSceneHome));
  ui::DichoComo(inicio->gameObject(), "Voz.Inicio");
  const std::string tema = SceneParam::Get(engine, SceneParam::kTema);
  const ui::TextStyle deckStyle{ui::kTextButton, false, ui::kCaptionOnBackground};
  const ui::Spot deckSpot = ui::At(ui::kTop, {840, 80}, {0, -250});
  Text* deck = nullptr;
  if (const auto own = mydecks::IsOwnDeckKey(tema) ? mydecks::OwnDecksOf(engine).Find(tema) : std::nullopt)
    deck = kit.Label(canvas, "txtDeck", own->name, deckStyle, deckSpot);
  else
    deck = KeyLabel(kit, canvas, "txtDeck", "Deck." + tema, deckStyle, deckSpot);
  ui::ByShape(deck->gameObject(), deckSpot, ui::At(ui::kTop, {840, 64}, {0, -222}));

  const auto sizes = LevelItemList::Load(engine, LevelItemList::kQuickGame);
  const bool grandes = engine.prefs().GetInt(Accessibility::kCartasGrandes, 0) == 1;
  const bool contraste = engine.prefs().GetInt(Accessibility::kAltoContraste, 0) == 1;
  const int count = sizes ? static_cast<int>(sizes->levelList.size()) : 0;
  for (int i = 0; i < count; ++i) {
    const LevelItem& size = sizes->levelList[static_cast<std::size_t>(i)];
    const float x = (i % 2 == 0 ? -1.f : 1.f) * 246;
    const float y = 300 - static_cast<float>(i / 2) * 400;
    const ui::Spot lugar = ui::At(ui::kCentre, {468, 360}, {x, y});
    Image* tile = kit.Box(canvas, "Tamano" + std::to_string(i + 1), lugar, ui::kPanel, 40);
    ui::ByShape(tile->gameObject(), lugar,
                   ui::At(ui::kCentre, {468, 360}, {static_cast<float>(i % 3 - 1) * 500, 70 - static_cast<float>(i / 3) * 390}));
    Ref<LevelSelectManager> target = manager;
    const int nivel = i + 1;
    Button* button = tile->gameObject().AddComponent<Button>();
    button->onClick.Subscribe([target, nivel] {
      if (target) target->LoadSceneGame(nivel);
    });
    // Large cards: a board whose cards would be too small is shown but cannot be picked. It
    // reads as unavailable by its look, never by faint text: a solid dark tile (black with a
    // white edge in high contrast) under a padlock, its label in white.
    const bool disponible = !grandes || Accessibility::CabeConCartasGrandes(size.filas, size.columnas);
    if (!disponible) {
      button->interactable = false;
      button->fadeWhenOff = false;
      tile->color = contraste ? ui::kTextOnBackground : ui::kLockedTile;
      if (contraste) kit.Box(tile->transform(), "Fondo", ui::Fill(8, 8, 8, 8), Color::Hex(0x000000), 32)->raycastTarget = false;
    }
    // The grid icon: one small cell per card, at most 9 x 9, laid out as the board will be drawn
    // (columns across, rows up; lying down in a wide window when the board does), and its size
    // read the same way: across by up.
    const int filas = std::clamp(size.filas, 1, 9), columnas = std::clamp(size.columnas, 1, 9);
    GameObject* grid = kit.Node(tile->transform(), "Rejilla", ui::At(ui::kTop, {200, 170}, {0, -36}));
    std::vector<Ref<RectTransform>> cells;
    for (int c = 0; c < columnas; ++c)
      for (int r = 0; r < filas; ++r) {
        Image* dot = kit.Box(grid->transform(), "c", ui::At(ui::kCentre, {10, 10}), disponible ? ui::kCardBacks[(c + r) % 4] : kCeldaNoDisponible);
        dot->raycastTarget = false;
        cells.push_back(dot->gameObject().GetComponent<RectTransform>());
      }
    Text* label = kit.Label(tile->transform(), "txtTamano", "", {ui::kTextFigure, true, disponible ? ui::kTextOnPanel : ui::kTextOnBackground},
                            ui::At(ui::kBottom, {440, 110}, {0, 30}));
    Ref<Text> texto = label;
    Ref<GameObject> lienzo = &canvas.gameObject();
    const LevelItem dims = size;
    ui::OnShapeChange(tile->gameObject(), [cells, texto, lienzo, filas, columnas, dims, columnEachSide](bool apaisado) {
      bool tumbado = false;
      if (apaisado && lienzo)
        if (const Canvas* c = lienzo->GetComponent<Canvas>()) {
          // The board's room in a landscape game screen, and the grid in card units.
          const Vec2 ref = c->referenceSize();
          const float right = columnEachSide ? ui::kBoardSideInset : ui::kMargin;
          const Vec2 area{ref.x - ui::kBoardSideInset - right, ref.y - 2 * ui::kMargin};
          const auto units = [](int n) { return static_cast<float>(n) * 1.2f - 0.2f; };
          tumbado = TurnedFitsBetter({units(dims.columnas), units(dims.filas)}, area, dims.RotGrados);
        }
      const int across = tumbado ? filas : columnas, up = tumbado ? columnas : filas;
      const float cell = std::min(200.f / static_cast<float>(across), 170.f / static_cast<float>(up));
      std::size_t k = 0;
      for (int c = 0; c < columnas; ++c)
        for (int r = 0; r < filas; ++r, ++k) {
          RectTransform* rt = cells[k].get();
          if (!rt) continue;
          const int gx = tumbado ? filas - 1 - r : c, gy = tumbado ? c : r;
          rt->Place({0.5f, 0.5f}, {cell * 0.78f, cell * 0.78f},
                    {(static_cast<float>(gx) - static_cast<float>(across - 1) / 2.f) * cell, (static_cast<float>(gy) - static_cast<float>(up - 1) / 2.f) * cell});
          if (auto* img = rt->gameObject().GetComponent<Image>()) img->cornerRadius = cell * 0.15f;
        }
      if (Text* t = texto.get())
        t->text = std::to_string(tumbado ? dims.filas : dims.columnas) + " x " + std::to_string(tumbado ? dims.columnas : dims.filas);
    });
    if (!disponible)
      kit.Picture(tile->transform(), "Candado", "Sprites/IconoCandado", ui::At({1, 1}, {72, 72}, {-24, -24}), ui::kTextOnBackground);
  }
}

}  // namespace

void BuildMNivel(Engine& engine) { BuildSizeScreen(engine, "Tamano.Titulo", false); }
void BuildMNivelMulti(Engine& engine) { BuildSizeScreen(engine, "Tamano.TituloDos", true); }

}  // namespace memoria::scenes
