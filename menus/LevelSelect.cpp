/*
 * Fills the ladder's pages of level buttons from the saved progress, and takes quick and
 * two-player games from deck to size to play. A handler first stores the choice in a member,
 * because the load that follows takes no arguments and may run only after the click's length. The
 * deck crosses scenes as the kTema parameter, while TipoJuegoSeleccionado in the global data picks
 * the quick or the two-player scenes. Awake sets what the back key does and Start restores what
 * the previous screen left.
 */
#include "menus/LevelSelect.h"

#include <algorithm>
#include <cmath>

#include "common/SceneParam.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "data/PrefKeys.h"
#include "engine/Engine.h"
#include "engine/PanelStack.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "menus/ButtonSound.h"
#include "menus/Prompts.h"
#include "menus/Settings.h"
#include "mydecks/DeckPanels.h"

namespace memoria {
namespace {

// Walks depth first and appends an object's own buttons before those of its children, so the
// caller must pass an emptied list.
void CollectButtons(GameObject& object, std::vector<BotonNivel*>& out) {
  for (BotonNivel* b : object.GetComponents<BotonNivel>()) out.push_back(b);
  for (Transform* child : object.transform().children()) CollectButtons(child->gameObject(), out);
}

// The popups of the selection screens, which the back key closes before it leaves: the own
// decks' panels over the no-connection panel over the online invitation.
void StackPopups(Engine& engine) {
  if (auto* invite = engine.FindObjectOfType<UIOnLineInvitation>(true)) AsPanel(invite->gameObject(), 0);
  if (auto* noNet = engine.FindObjectOfType<MenuNoInternet>(true)) {
    Ref<MenuNoInternet> panel = noNet;
    AsPanel(noNet->gameObject(), 1, [panel] {
      if (panel) panel->CloseMenu();  // refused while its retry runs
    });
  }
  if (auto* own = engine.FindObjectOfType<mydecks::OwnDeckPanels>(true)) {
    Ref<mydecks::OwnDeckPanels> panels = own;
    // The four own-deck panels share layer 2 and one owner, so back on one of them goes through
    // Cerrar() instead of just hiding the object.
    for (const auto* part : {&own->nuevo, &own->resultado, &own->mazo, &own->renombrar})
      if (GameObject* g = part->get())
        AsPanel(*g, 2, [panels] {
          if (panels) panels->Cerrar();
        });
  }
}

}  // namespace

// ---------------------------------------------------------------- level button

void BotonNivel::Awake() {
  // The three state setters reach the button through this cached reference; before Awake has
  // filled it they leave interactable as it was.
  _boton = gameObject().GetComponent<Button>();
  if (Button* b = _boton.get()) {
    Ref<BotonNivel> self = this;
    b->onClick.Subscribe([self] {
      if (self) self->AbrirNivel();
    });
  }
}

// Shows all three stars and lights the first cantEstrellas of them. With 2, the test passes for i
// = 0 and 1 and fails for i = 2, so the third star is visible but its value is left alone.
void BotonNivel::setCompletado(int cantEstrellas) {
  if (Button* b = _boton.get()) b->interactable = true;
  if (GameObject* off = imgOff.get()) off->SetActive(false);
  if (GameObject* next = marcaProximo.get()) next->SetActive(false);
  const Ref<ToggleButton>* stars[3] = {&Estrella1, &Estrella2, &Estrella3};
  for (int i = 0; i < 3; ++i) {
    ToggleButton* star = stars[i]->get();
    if (!star) continue;
    star->gameObject().SetActive(true);
    if (cantEstrellas >= i + 1) star->SetValor(true);
  }
}

// Leaves the stars untouched, as this level has no result yet.
void BotonNivel::setProximo() {
  if (Button* b = _boton.get()) b->interactable = true;
  if (GameObject* off = imgOff.get()) off->SetActive(false);
  if (GameObject* next = marcaProximo.get()) next->SetActive(true);
}

// Changes only the button; imgOff and the next-level mark keep the state the scene gave them.
void BotonNivel::setBloqueado() {
  if (Button* b = _boton.get()) b->interactable = false;
}

// Ladder and quick games load the same "Progresivo" scene, so kTipoJuego is what tells them apart.
// The level travels as text.
void BotonNivel::AbrirNivel() {
  SceneParam::LoadScene(engine(), "Progresivo",
                        {{SceneParam::kTipoJuego, SceneParam::kNormal}, {SceneParam::kNivel, std::to_string(Nivel)}});
}

// ---------------------------------------------------------------- ladder

int LevelMenu::PaginaInicial(int ultimo) {
  if (ultimo <= 0) return 0;
  // A tampered record may name a level past the ladder: show its last page, never a missing one.
  const int paginas = (MAX_NIVELES + BOTONES_POR_PAGINA - 1) / BOTONES_POR_PAGINA;
  // Subtracting 1 keeps the last level of a page on that page: level 16 gives 15 / 16 = 0 and
  // level 17 gives 1. With 80 levels there are (80 + 15) / 16 = 5 pages, so a stored level 200
  // gives 12 and is held to index 4.
  return std::clamp((ultimo - 1) / BOTONES_POR_PAGINA, 0, paginas - 1);
}

void LevelMenu::Start() {
  GlobalDataManager::Instance(engine()).LogEvent(
      EventIds::event_screen_view,
      {{EventIds::param_screen_name, std::string("Menu_Niveles")}, {EventIds::param_screen_class, std::string("LevelMenu")}});
  initMenu();
}

// Sorts the buttons into finished, next and locked around the last finished level. The list and
// the total are reset first, so a repeated call doesn't count a button twice.
void LevelMenu::initMenu() {
  _lBotones.clear();
  if (GameObject* container = ContenedorBotones.get()) CollectButtons(*container, _lBotones);
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  const int ultimo = datos.UltimoNivel();
  total_ = 0;
  for (BotonNivel* b : _lBotones) {
    // With ultimo at 5, buttons 1 to 5 are finished, 6 is the next one and those from 7 on are
    // locked.
    if (b->Nivel <= ultimo) {
      // Clamped before it is added, so a bad star count in the record can't distort the total.
      const int s = std::clamp(datos.Niveles(b->Nivel).estrellas, 0, 3);
      b->setCompletado(s);
      total_ += s;
    } else if (b->Nivel == ultimo + 1) {
      b->setProximo();
    } else {
      b->setBloqueado();
    }
  }
  MostrarPagina(PaginaInicial(ultimo));
  if (Text* t = TotEstrellas.get()) t->text = std::to_string(total_) + "/" + std::to_string(kTotalEstrellas);
}

void LevelMenu::MostrarPagina(int pagina) {
  // At least 1 even with no pages, since std::clamp needs an upper bound no lower than its lower
  // one; the label then reads "1 / 1".
  const int paginas = std::max<int>(1, static_cast<int>(Paginas.size()));
  // PaginaSiguiente and PaginaAnterior pass an index one past either end here, and the clamp makes
  // them stay on the last or first page.
  pagina_ = std::clamp(pagina, 0, paginas - 1);
  for (std::size_t i = 0; i < Paginas.size(); ++i)
    if (GameObject* p = Paginas[i].get()) p->SetActive(static_cast<int>(i) == pagina_);
  if (Text* t = txtPagina.get()) t->text = std::to_string(pagina_ + 1) + " / " + std::to_string(paginas);
}

void LevelMenu::Awake() {
  // The handler holds a Ref and tests it, so a back press after this component is gone does
  // nothing.
  engine().panels().SetSceneBack(*this, [self = Ref<LevelMenu>(this)] {
    if (self) self->LoadSceneHome();
  });
}

void LevelMenu::LoadSceneHome() { AfterButtonSound(*this, &LevelMenu::CargaHome); }
void LevelMenu::CargaHome() { SceneParam::LoadScene(engine(), "Menu"); }

// ---------------------------------------------------------------- deck and size screens

void LevelSelectManager::Start() {
  const std::string scene = engine().scenes().activeSceneName();
  if (scene == "M_Deck" || scene == "M_Deck_Multi") {
    const float stored = engine().prefs().GetFloat(PrefKeys::LastScrollPos, 0);
    RectTransform* content = ScrollContent.get();
    // A stored 0 counts as no position. NaN also differs from 0, so the finite test is what keeps
    // it out of the layout.
    if (stored != 0 && std::isfinite(stored) && content) {
      content->anchoredPosition.y = stored;
      // A position from a longer list (or a tampered store) is brought back inside this one.
      if (ScrollRect* view = content->gameObject().GetComponentInParent<ScrollRect>()) view->Clamp();
    }
  } else if (scene == "M_Nivel" || scene == "M_Nivel_Multi") {
    // CambiarCartas sent the deck as a parameter from the previous scene; it is kept here because
    // the game loads below pass it on.
    Tema = SceneParam::Get(engine(), SceneParam::kTema);
  }
}

void LevelSelectManager::Awake() {
  StackPopups(engine());
  engine().panels().SetSceneBack(*this, [self = Ref<LevelSelectManager>(this)] {
    if (!self) return;
    // The scene is looked up at the moment of the press, since this one component serves both
    // steps: a size screen goes back to its decks, a deck screen to the menu.
    const std::string scene = self->engine().scenes().activeSceneName();
    if (scene == "M_Nivel" || scene == "M_Nivel_Multi") self->VolverDecks();
    else self->LoadSceneHome();
  });
}

void LevelSelectManager::LoadSceneNivel(const std::string& tema) {
  Tema = tema;
  // Saved before leaving, so that Start can put the list back where it was when the player returns
  // to the decks.
  if (RectTransform* content = ScrollContent.get())
    engine().prefs().SetFloat(PrefKeys::LastScrollPos, content->anchoredPosition.y);
  AfterButtonSound(*this, &LevelSelectManager::CambiarCartas);
}

void LevelSelectManager::CambiarCartas() {
  // Any mode other than Multiplayer goes to the single-player size screen.
  const bool multi = GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado == enmTipoJuego::Multiplayer;
  SceneParam::LoadScene(engine(), multi ? "M_Nivel_Multi" : "M_Nivel", SceneParam::kTema, Tema);
}

void LevelSelectManager::LoadSceneGame(int nivel) {
  Nivel = nivel;
  // Here the test is for JuegoRapido, so every other mode takes the two-player load.
  if (GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado == enmTipoJuego::JuegoRapido)
    AfterButtonSound(*this, &LevelSelectManager::CargarJuegoRapido);
  else
    AfterButtonSound(*this, &LevelSelectManager::CargarJuegoMultiplayer);
}

void LevelSelectManager::CargarJuegoRapido() {
  // The event carries the level as a number, while the scene parameter below needs it as text.
  GlobalDataManager::Instance(engine()).LogEvent(
      EventIds::event_juego_rapido, {{EventIds::param_level, std::int64_t{Nivel}}, {EventIds::param_tema, Tema}});
  SceneParam::LoadScene(engine(), "Progresivo",
                        {{SceneParam::kTipoJuego, SceneParam::kRapido},
                         {SceneParam::kTema, Tema},
                         {SceneParam::kNivel, std::to_string(Nivel)}});
}

void LevelSelectManager::CargarJuegoMultiplayer() {
  GlobalDataManager::Instance(engine()).LogEvent(
      EventIds::event_juego_multiplayer, {{EventIds::param_level, std::int64_t{Nivel}}, {EventIds::param_tema, Tema}});
  SceneParam::LoadScene(engine(), "JuegoMultijugador",
                        {{SceneParam::kTipoJuego, SceneParam::kVs},
                         {SceneParam::kTema, Tema},
                         {SceneParam::kNivel, std::to_string(Nivel)}});
}

// No deck is sent back; the deck screen restores only its scroll position, from the preferences.
void LevelSelectManager::VolverDecks() {
  const bool multi = GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado == enmTipoJuego::Multiplayer;
  SceneParam::LoadScene(engine(), multi ? "M_Deck_Multi" : "M_Deck");
}

void LevelSelectManager::LoadSceneHome() { AfterButtonSound(*this, &LevelSelectManager::CargaHome); }
void LevelSelectManager::CargaHome() { SceneParam::LoadScene(engine(), "Menu"); }

}  // namespace memoria
