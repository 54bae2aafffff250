// Screens whose controls the keyboard alone must reach: the trophies list is longer than its
// window, and the arrows walk every row and scroll the list to it.
#include "scenes/GameSceneFixture.h"

#include <set>

#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "menus/Logros.h"
#include "scenes/BoardFocus.h"
#include "engine/SpriteRenderer.h"

namespace memoria {
namespace {

struct KeyboardReachTest : testing::GameSceneTest {
  void Press(Key k) {
    engine().input().FeedKey(k);
    Frames(1);
  }
  std::string Focused() {
    const Selectable* f = engine().Service<EventSystem>().focused();
    return f ? f->gameObject().name() : "";
  }
};

TEST_F(KeyboardReachTest, TheArrowsWalkEveryTrophyAndScrollTheListToIt) {
  Open("Menu", {});
  Frames(3);
  for (const char* panel : {"MainCanvas/PanelIdioma", "MainCanvas/PanelRate", "MainCanvas/MasJuegos", "MainCanvas/PanelEdad"})
    if (GameObject* o = engine().Find(panel)) o->SetActive(false);
  auto* logros = engine().FindObjectOfType<UILogros>(true);
  ASSERT_NE(logros, nullptr);
  logros->Show();
  Frames(2);
  GameObject* lista = logros->Lista.get();
  ASSERT_NE(lista, nullptr);
  const auto rows = lista->transform().children();
  ASSERT_GT(rows.size(), 8u) << "a list longer than its window";
  const std::string last = rows.back()->gameObject().name();
  const float top = lista->GetComponent<RectTransform>()->ScreenRect().yMax();

  std::set<std::string> reached;
  Press(Key::Down);  // shows the focus
  for (int i = 0; i < 3 * static_cast<int>(rows.size()) && Focused() != last; ++i) {
    reached.insert(Focused());
    Press(Key::Down);
  }
  reached.insert(Focused());
  EXPECT_EQ(Focused(), last) << "the last trophy is reached by the arrows";
  for (Transform* row : rows) EXPECT_TRUE(reached.contains(row->gameObject().name())) << row->gameObject().name();
  EXPECT_NE(lista->GetComponent<RectTransform>()->ScreenRect().yMax(), top) << "the list scrolled to show it";
  // Tab reaches Close from there, and Enter closes the list.
  for (int i = 0; i < 20 && Focused() != "btnCerrar"; ++i) Press(Key::Tab);
  ASSERT_EQ(Focused(), "btnCerrar");
  Press(Key::Enter);
  Frames(30);
  EXPECT_FALSE(logros->gameObject().activeSelf());
}

// On the board one keyboard mark shows at a time: Tab lights the pause button; an arrow then
// puts the mark on a card and the button's ring goes; Tab again brings the ring back and takes
// the card's mark away.
TEST_F(KeyboardReachTest, OneKeyboardMarkAtATimeOnTheBoard) {
  Open("Progresivo", {{"nivel", "1"}, {"t_juego", "normal"}});
  LevelManager* lm = Single();
  ASSERT_TRUE(lm);
  ASSERT_TRUE(world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5));
  EventSystem& events = engine().Service<EventSystem>();
  auto cardMark = [&] {
    GameObject* foco = engine().Find(BoardFocus::kObjectName);
    const auto* r = foco ? foco->GetComponent<SpriteRenderer>() : nullptr;
    return r && r->enabled();
  };
  Press(Key::Tab);
  EXPECT_TRUE(events.focusVisible());
  EXPECT_FALSE(cardMark());
  Press(Key::Right);
  EXPECT_TRUE(cardMark());
  EXPECT_FALSE(events.focusVisible()) << "the button's ring stayed lit beside the card's mark";
  Press(Key::Tab);
  EXPECT_TRUE(events.focusVisible());
  EXPECT_FALSE(cardMark());
}

}  // namespace
}  // namespace memoria
