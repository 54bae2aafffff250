/*
 * Checks the two-player result screen: the result line, the picture and score of each player, and
 * the ways out of the screen. The fixture installs a small translation table and two sprites, then
 * shows the screen with the recording controller attached. Rematch and Home go through that
 * controller, while Volver switches scene by itself, so its test builds its own world and
 * registers the scenes that may be reached.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/SceneParam.h"
#include "engine/ui/Graphic.h"
#include "modes/UIGameOverVs.h"
#include "platform/services/Services.h"
#include "services/SoundManager.h"
#include "ScreenTestSupport.h"

namespace memoria {
namespace {

using testing::ScreenWorld;

SpritePtr MakeSprite(const std::string& name) {
  return std::make_shared<Sprite>(Sprite{name, 0, 200, 200, 100});
}

struct UIGameOverVsTest : ::testing::Test {
  ScreenWorld w;
  UIGameOverVs* screen = nullptr;
  SpritePtr win = MakeSprite("Win");
  SpritePtr loose = MakeSprite("Loose");

  void SetUp() override {
    auto table = std::make_shared<TableLocalization>();
    table->texts = {{UIGameOverVs::kBlueWin, "Gana el azul"},
                    {UIGameOverVs::kRedWin, "Gana el rojo"},
                    {UIGameOverVs::kTie, "Empate"}};
    ServicesOf(w.engine()).localization = table;
    screen = BuildGameOverVsScreen(w.engine(), w.canvasTransform());
    screen->ObjetoLevelManager = w.controller;
    screen->Win = win;
    screen->Loose = loose;
    screen->gameObject().SetActive(true);
    w.world.run.Frame();
  }
};

struct VsCase {
  int score1, score2;
  const char* texto;
  bool gana1, gana2;
};

TEST_F(UIGameOverVsTest, ResultLinePicturesAndScores) {
  // The flags tell which player gets the Win sprite; in a tie both do. One screen takes all the
  // results in turn, so each case must also overwrite what the previous one left, as when the tie
  // 0-0 follows the red win 2-9.
  const VsCase cases[] = {
      {4, 4, "Empate", true, true},
      {7, 3, "Gana el azul", true, false},
      {2, 9, "Gana el rojo", false, true},
      {0, 0, "Empate", true, true},
      {1, 0, "Gana el azul", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.score1 << " vs " << c.score2);
    screen->SetFinJuego(c.score1, c.score2);
    EXPECT_EQ(screen->txtScore1->text, std::to_string(c.score1));
    EXPECT_EQ(screen->txtScore2->text, std::to_string(c.score2));
    EXPECT_EQ(screen->txtWin->text, c.texto);
    EXPECT_EQ(screen->Player1->sprite, c.gana1 ? win : loose);
    EXPECT_EQ(screen->Player2->sprite, c.gana2 ? win : loose);
  }
}

TEST_F(UIGameOverVsTest, TieWithoutATranslationShowsItsKey) {
  // With an empty table the lookup of the tie text finds nothing, and the key itself is shown. The
  // pictures follow from the scores alone, so they stay right.
  ServicesOf(w.engine()).localization = std::make_shared<TableLocalization>();
  screen->SetFinJuego(3, 3);
  EXPECT_EQ(screen->txtWin->text, "GameOverVs.Tie");
  EXPECT_EQ(screen->Player1->sprite, win);
  EXPECT_EQ(screen->Player2->sprite, win);
}

TEST_F(UIGameOverVsTest, RematchAndHomeSteerTheController) {
  screen->Rematch();
  screen->Home();
  EXPECT_EQ(w.controller->calls, (std::vector<std::string>{"Reintentar(true)", "MenuPrincipal(true)"}));
}

TEST_F(UIGameOverVsTest, GoneControllerIsReported) {
  screen->ObjetoLevelManager = nullptr;
  LogCapture log(w.engine().log());
  screen->Rematch();
  screen->Home();
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(w.controller->calls.empty());
}

// Which scene exists is the game's registry's business (the scene tests play the real one);
// here: the deck choice when there is one, else the main menu, the parameters kept either way.
TEST(UIGameOverVsVolver, GoesToTheDeckChoiceOrElseTheMenuKeepingTheParameters) {
  for (const bool deckChoice : {false, true}) {
    ScreenWorld w;
    UIGameOverVs* screen = BuildGameOverVsScreen(w.engine(), w.canvasTransform());
    screen->ObjetoLevelManager = w.controller;
    std::map<std::string, int> built;
    for (const char* name : {UIGameOverVs::kEscenaMenu, UIGameOverVs::kEscenaMazoMulti}) {
      // The conversion to std::string makes this a comparison of text; two const char pointers
      // would be compared by address.
      if (!deckChoice && name == std::string(UIGameOverVs::kEscenaMazoMulti)) continue;
      // The name is captured by value because the builder runs later, at the scene switch, when
      // this loop variable is gone.
      w.engine().scenes().Register(name, {[&built, name](Engine&) { ++built[name]; }, {}});
    }
    SceneParam::Set(w.engine(), SceneParam::kTipoJuego, SceneParam::kVs);
    auto& sound = SoundManager::Instance(w.engine());
    sound.sonidoBoton = std::make_shared<AudioClip>(AudioClip{"BotonBeep", 0, 0.1f});
    screen->Volver();
    EXPECT_TRUE(w.controller->calls.empty());
    w.world.run.Frame();  // the scene switch removes the controller and this screen
    // From here on, screen and w.controller point to objects that the switch has removed, so only
    // the engine and the local map may be read. The map must hold the expected scene alone, built
    // exactly once.
    const std::string expected = deckChoice ? "M_Deck_Multi" : "Menu";
    EXPECT_EQ(w.engine().scenes().activeSceneName(), expected);
    EXPECT_EQ(built, (std::map<std::string, int>{{expected, 1}}));
    EXPECT_EQ(SceneParam::Get(w.engine(), SceneParam::kTipoJuego), "vs");
    ASSERT_FALSE(w.engine().mixer().history().empty());
    EXPECT_EQ(w.engine().mixer().history().back().clip, "BotonBeep");
  }
}

}  // namespace
}  // namespace memoria
