// The ladder's pages and buttons, and the deck and size screens' loads and scene parameters.
#include <gtest/gtest.h>

#include "MenuWorld.h"
#include "data/PrefKeys.h"
#include "engine/ui/ScrollRect.h"
#include "menus/LevelSelect.h"

namespace memoria {
namespace {

using testing::MenuWorld;

// Open fills menu and Build fills buttons, so neither can be used before Open has run. The
// registered builder captures this, so the struct must stay where it is while its world can still
// load the scene.
struct Ladder {
  MenuWorld w;
  LevelMenu* menu = nullptr;
  std::vector<BotonNivel*> buttons;

  // Opens a ladder of 80 buttons on 5 pages after finishing levels 1..finished with `stars`.
  void Open(int finished, int stars = 2) {
    // Progress is recorded before the scene loads, because the start page, the locks and the star
    // total all depend on it. With finished at 0 the loop records nothing, as for a new player.
    for (int n = 1; n <= finished; ++n) w.Datos().FinNivel(n, 100, stars, 10, 30);
    w.engine().scenes().Register("Menu_Niveles", {[this](Engine& e) { Build(e); }, {}});
    SceneParam::LoadScene(w.engine(), "Menu_Niveles");
    // The menu is looked up only after the frames have run, when the requested scene has been
    // built and its components have started.
    w.Frames(2);
    menu = w.engine().FindObjectOfType<LevelMenu>();
  }
  // Fields are wired after AddComponent returns, so LevelMenu and BotonNivel can rely on them only
  // from their start onwards.
  void Build(Engine& e) {
    auto* m = e.CreateObject("LevelMenu")->AddComponent<LevelMenu>();
    GameObject* container = MenuWorld::Panel(e, e.CreateObject("MainCanvas")->transform(), "Contenedor");
    container->SetActive(true);
    m->ContenedorBotones = container;
    m->TotEstrellas = e.CreateObject("TotEstrellas")->AddComponent<Text>();
    // Build runs again on each load of the scene, and pointers kept from an earlier load would
    // shift every index that Boton uses.
    buttons.clear();
    for (int p = 0; p < 5; ++p) {
      GameObject* page = e.CreateObject("Pagina" + std::to_string(p), &container->transform());
      m->Paginas.push_back(page);
      for (int i = 0; i < 16; ++i) {
        GameObject* o = e.CreateObject("Nivel" + std::to_string(p * 16 + i + 1), &page->transform());
        o->AddComponent<Button>();
        auto* b = o->AddComponent<BotonNivel>();
        // Numbering runs on across the pages: page 1, place 0 gives 1 * 16 + 0 + 1 = 17. The
        // buttons are pushed in this same order, which lets Boton find level 17 at index 16.
        b->Nivel = p * 16 + i + 1;
        b->imgOff = e.CreateObject("Candado", &o->transform());
        // Pointers to the three separate star fields let one loop fill them in order.
        Ref<ToggleButton>* stars[3] = {&b->Estrella1, &b->Estrella2, &b->Estrella3};
        for (int s = 0; s < 3; ++s) {
          GameObject* star = e.CreateObject("Estrella" + std::to_string(s + 1), &o->transform());
          star->AddComponent<Image>();
          *stars[s] = star->AddComponent<ToggleButton>();
        }
        buttons.push_back(b);
      }
    }
  }
  // Levels count from 1 and there is no bounds check, so nivel must lie between 1 and 80.
  BotonNivel& Boton(int nivel) { return *buttons[static_cast<std::size_t>(nivel - 1)]; }
  // Adds up the three toggles, so two lit stars give 2 whichever two they are.
  int StarsOn(int nivel) {
    BotonNivel& b = Boton(nivel);
    return b.Estrella1->Valor() + b.Estrella2->Valor() + b.Estrella3->Valor();
  }
};

// The start page is that of the last finished level, not of the next one to play: after 16 levels
// it is still page 0 although level 17 sits on page 1. The total counts two stars a level out of
// 80 * 3 = 240, so 17 levels give 34.
TEST(LadderPages, StartPageStateAndStarTotal) {
  struct Case {
    int finished;
    int page;
    const char* total;
  };
  const Case cases[] = {{0, 0, "0/240"}, {16, 0, "32/240"}, {17, 1, "34/240"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finished);
    Ladder l;
    l.Open(c.finished);
    ASSERT_NE(l.menu, nullptr);
    EXPECT_EQ(l.menu->pagina(), c.page);
    EXPECT_EQ(l.menu->TotEstrellas->text, c.total);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(l.menu->Paginas[static_cast<std::size_t>(p)]->activeSelf(), p == c.page);
    const int next = c.finished + 1;
    EXPECT_TRUE(l.Boton(next).boton()->interactable);
    EXPECT_FALSE(l.Boton(next).imgOff->activeSelf());
    EXPECT_EQ(l.StarsOn(next), 0);
    // Keeps next + 1 within the 80 buttons if a case near the end of the ladder is added.
    if (next < 80) {
      EXPECT_FALSE(l.Boton(next + 1).boton()->interactable);
      EXPECT_TRUE(l.Boton(next + 1).imgOff->activeSelf());
    }
    if (c.finished > 0) {
      EXPECT_EQ(l.StarsOn(c.finished), 2);
    }
  }
}

// Level 80 is the last one of page 4, as (80 - 1) / 16 = 4. Level 81 would fall on a page 5 that
// does not exist, so it must give 4 too, and zero or negative levels must give page 0.
TEST(LadderPages, OutOfRangeLastLevelStillGivesAPageThatExists) {
  for (auto [ultimo, page] : std::vector<std::pair<int, int>>{{-5, 0}, {0, 0}, {1, 0}, {80, 4}, {81, 4}, {100000, 4}})
    EXPECT_EQ(LevelMenu::PaginaInicial(ultimo), page) << ultimo;
}

// A level finished with no stars must stay open, so the star count cannot serve as the sign that a
// level was passed.
TEST(LadderButtons, ZeroStarFinishedLevelIsClickableAndOpensItsLevel) {
  Ladder l;
  l.Open(3, 0);
  EXPECT_TRUE(l.Boton(2).boton()->interactable);
  EXPECT_EQ(l.StarsOn(2), 0);
  EXPECT_FALSE(l.Boton(2).imgOff->activeSelf());
  l.Boton(2).boton()->OnClick();
  l.w.Frames(1);
  EXPECT_EQ(l.w.engine().scenes().activeSceneName(), "Progresivo");
  EXPECT_EQ(SceneParam::Get(l.w.engine(), "t_juego"), "normal");
  EXPECT_EQ(SceneParam::Get(l.w.engine(), "nivel"), "2");
  // The ladder passes no deck to the game, only the mode and the level.
  EXPECT_EQ(SceneParam::Get(l.w.engine(), "tema"), "");
}

// The deck and size screens, with a scrolled list of given height.
struct Selection {
  // Build replaces manager and content on every load, so after a change of screen they point at
  // the new screen's objects.
  MenuWorld w;
  LevelSelectManager* manager = nullptr;
  RectTransform* content = nullptr;

  Selection() {
    for (const char* scene : {"M_Deck", "M_Deck_Multi", "M_Nivel", "M_Nivel_Multi"})
      w.engine().scenes().Register(scene, {[this](Engine& e) { Build(e); }, {}});
    // The multiplayer scene has no builder: the tests look only at its name and its parameters.
    w.engine().scenes().Register("JuegoMultijugador", {nullptr, {}});
    w.SetSound(false);
  }
  void Build(Engine& e) {
    manager = e.CreateObject(LevelSelectManager::kObjectName)->AddComponent<LevelSelectManager>();
    GameObject* canvas = e.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>()->Stretch();
    canvas->AddComponent<Canvas>();
    GameObject* view = e.CreateObject("Lista", &canvas->transform());
    view->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {1000, 1000});
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* list = e.CreateObject("Contenido", &view->transform());
    content = list->AddComponent<RectTransform>();
    // With anchors and pivot at the top centre, anchoredPosition.y is the distance scrolled: 0 at
    // the top and 3000 - 1000 = 2000 at the bottom.
    content->anchorMin = content->anchorMax = content->pivot = {0.5f, 1};
    content->sizeDelta = {1000, 3000};  // 2000 of scroll
    scroll->content = content;
    manager->ScrollContent = content;
  }
  void Open(const std::string& scene, SceneParam::Map params = {}) {
    // Called for its effect alone, before the load, so that the game data is there when the screen
    // starts.
    w.Datos();
    SceneParam::LoadScene(w.engine(), scene, std::move(params));
    w.Frames(2);
  }
  std::string Scene() { return w.engine().scenes().activeSceneName(); }
  // Leaves out empty values, so a parameter that was never set and one set to an empty string look
  // the same to the tests.
  SceneParam::Map Params() {
    SceneParam::Map out;
    for (const char* k : {"nivel", "t_juego", "tema"})
      if (auto v = SceneParam::Get(w.engine(), k); !v.empty()) out[k] = v;
    return out;
  }
};

TEST(DeckList, RestoresItsScrollClampedToTheList) {
  struct Case {
    float stored;
    float shown;
  };
  const Case cases[] = {{0, 0}, {700, 700}, {5000, 2000}, {-300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Selection s;
    s.w.Datos();
    // Stored before the screen opens, because the position is restored while it starts.
    s.w.engine().prefs().SetFloat(PrefKeys::LastScrollPos, c.stored);
    s.Open("M_Deck");
    EXPECT_FLOAT_EQ(s.content->anchoredPosition.y, c.shown);
  }
}

TEST(DeckList, ChoosingADeckKeepsTheScrollAndEachStepWritesItsParameters) {
  struct Case {
    enmTipoJuego tipo;
    const char* deckScene;
    const char* sizeScene;
    const char* gameScene;
    const char* tJuego;
    const char* event;
  };
  const Case cases[] = {
      {enmTipoJuego::JuegoRapido, "M_Deck", "M_Nivel", "Progresivo", "rapido", "CargaJuegoRapido"},
      {enmTipoJuego::Multiplayer, "M_Deck_Multi", "M_Nivel_Multi", "JuegoMultijugador", "vs", "CargaJuegoMultiplayer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deckScene);
    Selection s;
    s.w.Datos().TipoJuegoSeleccionado = c.tipo;
    s.w.ServicesUp();
    // The stale level 9 must not travel on: the size screen is expected to receive the deck and
    // nothing else.
    s.Open(c.deckScene, {{"nivel", "9"}});
    // Moves the list by hand, so the 640 found in the preferences can only have been saved when
    // the deck was chosen.
    s.content->anchoredPosition.y = 640;
    s.manager->LoadSceneNivel("c_frutas");
    s.w.Frames(2);
    EXPECT_FLOAT_EQ(s.w.engine().prefs().GetFloat(PrefKeys::LastScrollPos), 640);
    EXPECT_EQ(s.Scene(), c.sizeScene);
    EXPECT_EQ(s.Params(), (SceneParam::Map{{"tema", "c_frutas"}}));
    // This manager belongs to the size screen just built, so its Tema shows that the deck was read
    // back from the scene parameters.
    EXPECT_EQ(s.manager->Tema, "c_frutas");
    s.manager->LoadSceneGame(3);
    s.w.Frames(2);
    EXPECT_EQ(s.Scene(), c.gameScene);
    EXPECT_EQ(s.Params(), (SceneParam::Map{{"nivel", "3"}, {"t_juego", c.tJuego}, {"tema", "c_frutas"}}));
    const auto& events = s.w.analytics().events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, c.event);
    // The level is compared as a 64-bit integer, because the parameters keep their type as well as
    // their value.
    EXPECT_EQ(events.back().params,
              (AnalyticsParams{{"level", std::int64_t{3}}, {"Tema", std::string("c_frutas")}}));
  }
}

TEST(DeckList, BackButtonsLeadToTheMenuAndTheSizeScreenBackToItsDecks) {
  Selection s;
  // The selected game type decides which deck screen VolverDecks returns to, here the multiplayer
  // one.
  s.w.Datos().TipoJuegoSeleccionado = enmTipoJuego::Multiplayer;
  s.Open("M_Nivel_Multi", {{"tema", "c_musica"}});
  s.manager->VolverDecks();
  s.w.Frames(1);
  EXPECT_EQ(s.Scene(), "M_Deck_Multi");
  EXPECT_TRUE(s.Params().empty());
  // By now manager is the deck screen's own, set by Build during the previous step.
  s.manager->LoadSceneBackDeck();
  s.w.Frames(1);
  EXPECT_EQ(s.Scene(), "Menu");
}

}  // namespace
}  // namespace memoria
