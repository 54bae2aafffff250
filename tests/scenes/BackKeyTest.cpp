// The back key on every screen, through the scenes as they are built: with nothing open it does
// the screen's own thing (leave, go up a level, ask to quit); with a panel open it closes that
// panel and stays.
#include "scenes/GameSceneFixture.h"

#include "online/LevelManagerVsOnline.h"

namespace memoria {
namespace {

struct BackKeyTest : testing::WithOnlineStore<testing::GameSceneTest> {
  void Back() {
    world->backend.InjectBack();
    Frames(1);
  }
  // The scene after the key, given the time a button's click takes.
  std::string SceneAfter(const std::string& from) {
    world->run.Until([&] { return engine().scenes().activeSceneName() != from; }, 2);
    return engine().scenes().activeSceneName();
  }
};

TEST_F(BackKeyTest, WithNothingOpenEachScreenDoesItsOwnThing) {
  struct Case {
    const char* scene;
    SceneParam::Map params;
    const char* after;  // the scene the key leads to
  };
  const Case cases[] = {
      {"Menu_Niveles", {}, "Menu"},
      {"M_Deck", {}, "Menu"},
      {"M_Deck_Multi", {}, "Menu"},
      {"M_Nivel", {{SceneParam::kTema, "c_animales"}}, "M_Deck"},
      {"JuegoOnline_Menu", {}, "Menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Open(c.scene, c.params);
    Frames(2);
    ASSERT_EQ(engine().scenes().activeSceneName(), c.scene);
    Back();
    EXPECT_EQ(SceneAfter(c.scene), c.after);
  }
}

TEST_F(BackKeyTest, TheMenuAsksToQuitAndTheSecondPressTakesTheQuestionBack) {
  OpenMenuPastFirstStart();
  ASSERT_FALSE(Active("MainCanvas/MenuSalir"));
  Back();
  EXPECT_TRUE(Active("MainCanvas/MenuSalir"));
  Back();
  EXPECT_FALSE(Active("MainCanvas/MenuSalir"));
  EXPECT_EQ(engine().scenes().activeSceneName(), "Menu");
}

TEST_F(BackKeyTest, AnOpenPanelClosesAndTheScreenStays) {
  struct Case {
    const char* scene;
    const char* panel;
  };
  const Case cases[] = {
      {"Menu", "MainCanvas/Estadisticas"},
      {"Menu", "MainCanvas/MenuConfiguracion"},
      {"JuegoOnline_Menu", "MainCanvas/MenuTickets"},
      {"JuegoOnline_Menu", "MainCanvas/NoInternetMenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    if (std::string(c.scene) == "Menu") OpenMenuPastFirstStart();
    else Open(c.scene, {});
    Frames(2);
    GameObject* panel = nullptr;
    for (Transform* child : engine().Find("MainCanvas")->transform().children())
      if ("MainCanvas/" + child->gameObject().name() == c.panel) panel = &child->gameObject();
    ASSERT_NE(panel, nullptr);
    panel->SetActive(true);
    Frames(1);
    Back();
    world->run.Seconds(1);
    EXPECT_FALSE(panel->activeInHierarchy());
    EXPECT_EQ(engine().scenes().activeSceneName(), c.scene);
    EXPECT_FALSE(Active("MainCanvas/MenuSalir"));
  }
}

}  // namespace
}  // namespace memoria
