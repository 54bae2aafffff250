/*
 * Turns the catalog's view of one deck into two flags and three visible marks in Start; DeckSelect
 * then relies on those flags alone to choose between continuing with the deck and opening a popup.
 */
#include "services/BotonDeck.h"

#include "engine/Engine.h"
#include "services/ContentManager.h"

namespace memoria {
namespace {

void Show(const Ref<GameObject>& o, bool visible) {
  if (GameObject* g = o.get()) g->SetActive(visible);
}

// Popups are found inactive too: they wait hidden under the canvas.
GameObject* FindPopup(Engine& engine, const char* path) {
  GameObject* canvas = engine.Find("MainCanvas");
  if (!canvas) return nullptr;
  const std::string rest = std::string(path).substr(std::string("MainCanvas/").size());
  Transform* t = canvas->transform().Find(rest);
  return t ? &t->gameObject() : nullptr;
}

}  // namespace

void BotonDeck::Start() {
  ContentManager& catalog = ContentManager::Instance(engine());
  if (catalog.IsDeckAvailable(DeckKey)) {
    LevelEnable = true;
    const DeckData* deck = catalog.Deck(DeckKey);
    // Only a pending download counts as not downloaded; a deck missing from the catalog, or one
    // already cached, counts as present.
    LevelDownloaded = !(deck && deck->Estado == enmDeckStatus::DescargaPendiente);
    Show(Download, !LevelDownloaded);
    Show(AddImage, false);
    Show(NO_Panel, false);
  } else {
    LevelEnable = false;
    LevelDownloaded = false;
    Show(AddImage, true);
    Show(NO_Panel, true);
    Show(Download, false);
  }
}

void BotonDeck::DeckSelect() {
  if (LevelEnable && LevelDownloaded) {
    if (Seleccionar) Seleccionar(DeckKey);
    return;
  }
  // A locked deck opens the online invitation. An enabled deck still waiting for its pictures
  // opens the no-internet popup instead.
  const char* popup = kPopupOnline;
  if (LevelEnable) {
    engine().log().Info("BotonDeck - Categoría no descargada");
    popup = kPopupSinInternet;
  }
  if (GameObject* p = FindPopup(engine(), popup)) p->SetActive(true);
  else engine().log().Warningf("BotonDeck: no está la ventana '{}'", popup);
}

}  // namespace memoria
