// "M_Deck" and "M_Deck_Multi": the decks in a scrolling grid, two a row, each with three of its
// pictures and its name, a lock on locked decks and a badge on decks not downloaded yet.
#include <algorithm>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "menus/LevelSelect.h"
#include "menus/ScrollClip.h"
#include "mydecks/DeckPanels.h"
#include "mydecks/OwnDeckContent.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "ui/Locucion.h"
#include "services/BotonDeck.h"
#include "services/ContentManager.h"

namespace memoria::scenes {
namespace {

// The list shows whole rows only (a row cut by its frame is hidden), so the rows are sized for
// four to fill its height and the list ends on a row: no empty band under the last one shown.
constexpr float kArribaLista = 260;
// Height left for the list once the top 260 units and the bottom margin are taken off. The view's
// Fill insets use the same two values, so changing one without the other would put the rows out of
// step with their frame.
constexpr float kAltoLista = ui::kCanvasHeight - kArribaLista - ui::kMargin;
constexpr int kFilasVisibles = 4;
// Distance from the top of one row to the top of the next. The 12 taken off is the gap above the
// first row, so that gap plus four steps fill the list exactly.
constexpr float kPasoFila = (kAltoLista - 12) / kFilasVisibles;
constexpr float kAnchoTile = 468;
// The 32 left out of each step is the empty space between one row and the next.
constexpr float kAltoTile = kPasoFila - 32;

// A picture of a deck, built in or downloaded; nothing when neither is here.
SpritePtr DeckPicture(Engine& engine, const std::string& key, int index) {
  // Built-in art is tried first, so it wins when both folders hold the same key and index. Resolve
  // is asked before LoadSprite, so a picture that is absent from both ends in nullptr.
  for (const char* folder : {"Temas/", "decks/"}) {
    const std::string path = folder + key + "/" + std::to_string(index);
    if (engine.resources().Resolve(path, {".png"})) return engine.resources().LoadSprite(path);
  }
  return nullptr;
}

// Three of a deck's pictures on its tile; a downloaded or own deck's arrive a frame later.
void TileFaces(Engine& engine, const ui::Kit& kit, Transform& tile, const std::string& key) {
  std::vector<Ref<Image>> dibujos;
  for (int p = 0; p < 3; ++p) {
    // Offsets of -144, 0 and 144 with a width of 132 leave 12 units between the faces.
    Image* face = kit.Box(tile, "Carta" + std::to_string(p), ui::At(ui::kTop, {132, 168}, {(p - 1) * 144.f, -28}), ui::kSecondary, 16);
    face->raycastTarget = false;
    dibujos.push_back(kit.Picture(face->transform(), "Dibujo", DeckPicture(engine, key, p), ui::Fill(10, 10, 10, 10), ui::kSecondary));
  }
  // The first picture stands for the whole set: if it was found at once, no load is requested,
  // even if the second or third is empty.
  if (dibujos[0]->sprite) return;
  // The callback holds Refs, not raw pointers, because the player may leave the screen before the
  // pictures arrive; images that are gone are skipped. Without a result the plain faces stay, and
  // a set shorter than three fills only the first ones.
  ContentManager::Instance(engine).LoadDeckPictures(key, [dibujos](std::optional<std::vector<SpritePtr>> pictures) {
    if (!pictures) return;
    for (std::size_t p = 0; p < dibujos.size() && p < pictures->size(); ++p)
      if (Image* image = dibujos[p].get()) {
        image->sprite = (*pictures)[p];
        // The image was created with the kSecondary colour, which would tint the sprite, so it
        // goes back to white.
        image->color = Color::White();
      }
  });
}

// Builds either deck screen. Tiles are first placed in the two-column portrait grid, then the
// shape callback at the end places the same tiles again by its own arithmetic, so the two sets of
// formulas have to agree for portrait.
void BuildDeckScreen(Engine& engine, const char* titleKey) {
  const ui::Kit kit = ScreenKit(engine);
  // Landscape: three tiles a row, as many whole rows as the window's height holds.
  Transform& canvas = BuildMenuFrame(engine, kit, true);
  auto* manager = engine.CreateObject(LevelSelectManager::kObjectName)->AddComponent<LevelSelectManager>();
  MenuTitle(kit, canvas, titleKey);
  ui::DichoComo(kit.IconButton(canvas, "btnInicio", "Sprites/IconoInicio", ui::At({0, 1}, {140, 140}, {ui::kMargin, -ui::kMargin}),
                               ui::Calls(manager, &LevelSelectManager::LoadSceneBackDeck))
                    ->gameObject(),
                "Voz.Inicio");

  GameObject* view = kit.Node(canvas, "ListaDecks", ui::Fill(ui::kMargin, ui::kMargin, ui::kMargin, kArribaLista));
  view->AddComponent<Image>()->color = ui::kTouchOnly;  // takes drags between the tiles
  auto* scroll = view->AddComponent<ScrollRect>();
  auto* clip = view->AddComponent<ScrollClip>();
  clip->paso = kPasoFila;  // and it rests on whole rows
  const auto& keys = ContentManager::CatalogKeys();
  // The player's own decks follow the catalog, then the tile that makes a new one.
  const auto own = mydecks::OwnDecksOf(engine).List();
  const std::size_t tiles = keys.size() + own.size() + 1;
  // Rounds up so that an odd last tile gets its own row: 11 tiles make 6 rows.
  const int filas = static_cast<int>((tiles + 1) / 2);
  // The content is never shorter than the view and grows by one full step per extra row, so the
  // scroll range is a whole number of rows. With 6 rows it is two steps.
  GameObject* content = kit.Node(view->transform(), "Contenido", ui::At(ui::kTop, {984, kAltoLista + std::max(0, filas - kFilasVisibles) * kPasoFila}));
  scroll->content = content->GetComponent<RectTransform>();
  manager->ScrollContent = content->GetComponent<RectTransform>();

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    // Column centres sit at -246 and 246: half a 468 tile plus half of the 24 gap.
    const float x = (i % 2 == 0 ? -1.f : 1.f) * (kAnchoTile / 2 + 12);
    const float y = -static_cast<float>(i / 2) * kPasoFila - 12;
    Image* tile = kit.Box(content->transform(), key, ui::At(ui::kTop, {kAnchoTile, kAltoTile}, {x, y}), ui::kPanel, 40);
    auto* deck = tile->gameObject().AddComponent<BotonDeck>();
    deck->DeckKey = key;
    // The Ref makes a selection do nothing once the manager is gone.
    deck->Seleccionar = [target = Ref<LevelSelectManager>(manager)](const std::string& tema) {
      if (LevelSelectManager* m = target.get()) m->LoadSceneNivel(tema);
    };
    tile->gameObject().AddComponent<Button>()->onClick.Subscribe(ui::Calls(deck, &BotonDeck::DeckSelect));
    TileFaces(engine, kit, tile->transform(), key);
    KeyLabel(kit, tile->transform(), "Nombre", "Deck." + key, {ui::kTextButton, true, ui::kTextOnPanel},
             ui::At(ui::kBottom, {kAnchoTile - 32, 120}, {0, 40}));
    Image* grey = kit.Box(tile->transform(), "NO_Panel", ui::Fill(), ui::kLockedVeil, 40);
    // The veil covers the whole tile, so it must not catch the touches meant for the tile's
    // Button.
    grey->raycastTarget = false;
    deck->NO_Panel = &grey->gameObject();
    Image* lock = kit.Box(tile->transform(), "Candado", ui::At(ui::kCentre, {150, 150}, {0, 40}), ui::kPrimary, 75);
    lock->raycastTarget = false;
    kit.Picture(lock->transform(), "Icono", "Sprites/IconoCandado", ui::At(ui::kCentre, {90, 90}));
    deck->AddImage = &lock->gameObject();
    Image* badge = kit.Box(tile->transform(), "Descarga", ui::At({1, 1}, {96, 96}, {-16, -16}), ui::kAmber, 48);
    badge->raycastTarget = false;
    kit.Picture(badge->transform(), "Icono", "Sprites/IconoDescarga", ui::At(ui::kCentre, {60, 60}));
    deck->Download = &badge->gameObject();
    // All three marks start hidden; the BotonDeck already holds them through the fields set above.
    grey->gameObject().SetActive(false);
    lock->gameObject().SetActive(false);
    badge->gameObject().SetActive(false);
  }
  // Same grid as the catalog loop, with an index that runs on past it: after 7 catalog decks the
  // first own deck is index 7, right column, fourth row.
  auto place = [&](std::size_t i) {
    return ui::At(ui::kTop, {kAnchoTile, kAltoTile},
                  {(i % 2 == 0 ? -1.f : 1.f) * (kAnchoTile / 2 + 12), -static_cast<float>(i / 2) * kPasoFila - 12});
  };
  // Built before the own tiles because their clicks, and the new-deck tile's, open these panels.
  mydecks::OwnDeckPanels* panels = mydecks::BuildOwnDeckPanels(kit, canvas);
  panels->Jugar = [target = Ref<LevelSelectManager>(manager)](const std::string& tema) {
    if (LevelSelectManager* m = target.get()) m->LoadSceneNivel(tema);
  };
  // Reloading the active scene by name runs its builder again, which reads the own decks afresh,
  // and keeps the player on whichever of the two deck screens is open.
  panels->Cambiado = [&engine] { engine.scenes().LoadScene(engine.scenes().activeSceneName()); };
  Ref<mydecks::OwnDeckPanels> panelsRef = panels;
  for (std::size_t j = 0; j < own.size(); ++j) {
    // A copy, since the click handler outlives the local list of own decks.
    const std::string key = own[j].key;
    Image* tile = kit.Box(content->transform(), key, place(keys.size() + j), ui::kPanel, 40);
    tile->gameObject().AddComponent<Button>()->onClick.Subscribe([panelsRef, key] {
      if (panelsRef) panelsRef->MostrarMazo(key);
    });
    TileFaces(engine, kit, tile->transform(), key);
    kit.Label(tile->transform(), "Nombre", own[j].name, {ui::kTextButton, true, ui::kTextOnPanel},
              ui::At(ui::kBottom, {kAnchoTile - 32, 120}, {0, 40}));
  }
  Image* nuevo = kit.Box(content->transform(), "NuevoMazo", place(keys.size() + own.size()), ui::kSecondary, 40);
  nuevo->gameObject().AddComponent<Button>()->onClick.Subscribe(ui::Calls(panels, &mydecks::OwnDeckPanels::MostrarNuevo));
  kit.Label(nuevo->transform(), "Mas", "+", {ui::kTextTitle * 1.6f, true, ui::kTextOnPanel}, ui::At(ui::kTop, {200, 180}, {0, -28}));
  KeyLabel(kit, nuevo->transform(), "Nombre", "MisDecks.Nuevo", {ui::kTextButton, true, ui::kTextOnPanel},
           ui::At(ui::kBottom, {kAnchoTile - 32, 120}, {0, 40}));
  // Every tile in its order, laid out again for the window's shape.
  std::vector<Ref<RectTransform>> todos;
  // Has to run after the last tile is added: a tile created later would keep its portrait place
  // when the shape changes.
  for (Transform* t : content->transform().children())
    if (auto* rt = t->gameObject().GetComponent<RectTransform>()) todos.push_back(rt);
  Ref<RectTransform> contenido = content->GetComponent<RectTransform>();
  Ref<ScrollClip> corte = clip;
  Ref<GameObject> lienzo = &canvas.gameObject();
  ui::OnShapeChange(*view, [todos, contenido, corte, lienzo](bool apaisado) {
    const Canvas* c = lienzo ? lienzo->GetComponent<Canvas>() : nullptr;
    // Portrait, or a missing canvas, uses the fixed height, which gives back kAltoLista and so the
    // same step as the first layout.
    const float alto = (apaisado && c ? c->referenceSize().y : ui::kCanvasHeight) - kArribaLista - ui::kMargin;
    const int columnas = apaisado ? 3 : 2;
    // Landscape takes the row count that brings the step nearest to 390, then stretches the step
    // to fit: a height of 1000 gives 988 / 390, rounded to 3 rows of about 329. The minimum of 1
    // keeps the division below from having a zero divisor.
    const int visibles = apaisado ? std::max(1, static_cast<int>(std::lround((alto - 12) / 390))) : kFilasVisibles;
    const float paso = (alto - 12) / static_cast<float>(visibles);
    const int rows = static_cast<int>((todos.size() + static_cast<std::size_t>(columnas) - 1) / static_cast<std::size_t>(columnas));
    for (std::size_t i = 0; i < todos.size(); ++i)
      if (RectTransform* rt = todos[i].get()) {
        // Column offset from the centre: -0.5 and 0.5 for two columns, -1, 0 and 1 for three.
        const float col = static_cast<float>(static_cast<int>(i) % columnas) - static_cast<float>(columnas - 1) / 2;
        rt->Place(ui::kTop, {kAnchoTile, paso - 32}, {col * (kAnchoTile + 24), -static_cast<float>(static_cast<int>(i) / columnas) * paso - 12});
      }
    if (RectTransform* r = contenido.get()) {
      r->Place(ui::kTop, {static_cast<float>(columnas) * (kAnchoTile + 24), alto + static_cast<float>(std::max(0, rows - visibles)) * paso});
      r->anchoredPosition.y = 0;  // back to the first row
    }
    // The clip comes last, so it works with the new step on rows and content already in their new
    // places.
    if (ScrollClip* sc = corte.get()) {
      sc->paso = paso;
      sc->Apply();
    }
  });
  BuildNoInternet(kit, canvas);
  BuildOnlineInvitation(kit, canvas);
}

}  // namespace

void BuildMDeck(Engine& engine) { BuildDeckScreen(engine, "Decks.Titulo"); }
void BuildMDeckMulti(Engine& engine) { BuildDeckScreen(engine, "Decks.TituloDos"); }

}  // namespace memoria::scenes
