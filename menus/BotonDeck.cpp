/*
 * Shows a deck's state on its button and decides where a press leads. Start turns the content
 * manager's answers into two flags and sets the badge, lock and greying from them. DeckSelect
 * relies on those flags without asking again, so Start must have run first.
 */
#include "menus/BotonDeck.h"

#include "engine/Engine.h"
#include "menus/LevelSelect.h"
#include "menus/Prompts.h"
#include "services/ContentManager.h"

namespace memoria {

void BotonDeck::Start() {
  ContentManager& content = ContentManager::Instance(engine());
  LevelEnable = content.IsDeckAvailable(DeckKey);
  const DeckData* deck = content.Deck(DeckKey);
  // A deck without data counts as downloaded; only a pending download clears this.
  LevelDownloaded = LevelEnable && !(deck && deck->Estado == enmDeckStatus::DescargaPendiente);
  if (GameObject* badge = Descarga.get()) badge->SetActive(LevelEnable && !LevelDownloaded);
  if (GameObject* lock = AddImage.get()) lock->SetActive(!LevelEnable);
  if (GameObject* grey = NO_Panel.get()) grey->SetActive(!LevelEnable);
}

void BotonDeck::DeckSelect() {
  Engine& e = engine();
  if (LevelEnable && LevelDownloaded) {
    GameObject* owner = e.Find(LevelSelectManager::kObjectName);
    if (LevelSelectManager* manager = owner ? owner->GetComponent<LevelSelectManager>() : nullptr) manager->LoadSceneNivel(DeckKey);
    return;
  }
  // Only the part after "MainCanvas/" reaches the child search, for example "No_Internet_Master".
  const char* panel = LevelEnable ? "MainCanvas/No_Internet_Master" : "MainCanvas/PopUp_Online_Invitation";
  if (LevelEnable) e.log().Info("BotonDeck - Categoría no descargada");
  // Hidden panels are not found by path; look among the canvas's children.
  if (GameObject* canvas = e.Find("MainCanvas"))
    if (Transform* t = canvas->transform().Find(std::string(panel).substr(std::string("MainCanvas/").size())))
      t->gameObject().SetActive(true);
}

}  // namespace memoria
