// A data folder that stops taking saves in the middle of play (read-only, full, or replaced by a
// file): the level still ends and the next one starts, the file saved before the fault stays
// whole, and the player is told once, in their language, by the scene's notice, which takes no
// taps and goes away by itself. A damaged saved file found at start gets the same notice.
#include <fstream>
#include <sstream>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/services/Localization.h"
#include "scenes/GameSceneFixture.h"
#include "support/FaultyFolder.h"
#include "ui/AvisoDatos.h"

namespace memoria {
namespace {

using testing::FaultyFolder;
using testing::GameSceneTest;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The text of a key in one of the game's own tables.
std::string TableText(const std::string& code, const std::string& key) {
  const auto table = nlohmann::json::parse(ReadAll(std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Idiomas" / (code + ".json")));
  return table.value(key, "");
}

struct SaveFaultTest : GameSceneTest, ::testing::WithParamInterface<FaultyFolder::Fault> {
  void SetUp() override {
    GameSceneTest::SetUp();
    // The player reads German.
    auto texts = std::make_shared<TableLocalization>();
    ASSERT_TRUE(texts->AddLanguage({"de", "Deutsch"}, ReadAll(std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Idiomas/de.json")));
    ASSERT_TRUE(texts->SetLanguage("de"));
    ServicesOf(engine()).localization = texts;
  }

  LevelManager* PlayLevel(int level) {
    Open("Progresivo", {{"nivel", std::to_string(level)}, {"t_juego", "normal"}});
    LevelManager* lm = Single();
    if (!lm) return nullptr;
    world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
    for (const auto& pair : Pairs(*Board(lm))) {
      TapCard(*Board(lm), pair.first.first, pair.first.second);
      TapCard(*Board(lm), pair.second.first, pair.second.second);
    }
    Frames(3);
    return lm;
  }
  ui::AvisoDatos* Notice() { return engine().FindObjectOfType<ui::AvisoDatos>(); }
  bool NoticeShows() { return Notice() && Notice()->showing() && Active("AvisoDatosCanvas/AvisoDatos"); }
  std::string NoticeText() {
    GameObject* text = engine().Find("AvisoDatosCanvas/AvisoDatos/Texto");
    return text ? text->GetComponent<Text>()->text : "";
  }
  std::filesystem::path data() { return engine().dataFolder(); }
};

TEST_P(SaveFaultTest, PlayGoesOnThePreviousSaveStaysWholeAndThePlayerIsToldOnce) {
  FaultyFolder folder(data(), GetParam());
  std::string why;
  if (!folder.Possible(why)) GTEST_SKIP() << why;

  LevelManager* lm = PlayLevel(1);
  ASSERT_TRUE(lm);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  const std::string before = ReadAll(data() / "gamedata.bin");
  ASSERT_FALSE(before.empty()) << "the first level was saved";
  EXPECT_FALSE(NoticeShows()) << "nothing to tell while saves work";

  ASSERT_TRUE(folder.Apply(why)) << why;
  // The second level: its result cannot be saved.
  lm = PlayLevel(2);
  ASSERT_TRUE(lm);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado) << "the level ends as always";
  EXPECT_TRUE(Active("MainCanvas/GameOverUI")) << "with its end screen";
  EXPECT_EQ(GlobalDataManager::Instance(engine()).Niveles(2).cantJugadasHistoricas, 1) << "kept in memory";
  EXPECT_GE(engine().saveFaults().count(SaveFaults::Kind::SaveFailed), 1);

  ASSERT_TRUE(NoticeShows()) << "the player is told";
  EXPECT_EQ(NoticeText(), TableText("de", "Aviso.GuardadoFallido")) << "in their language";
  EXPECT_FALSE(engine().Find("AvisoDatosCanvas/AvisoDatos")->GetComponent<Image>()->raycastTarget) << "it takes no taps";

  const std::filesystem::path kept = GetParam() == FaultyFolder::Fault::ReplacedByFile ? folder.moved() : data();
  EXPECT_EQ(ReadAll(kept / "gamedata.bin"), before) << "the previous file is whole";
  if (std::filesystem::is_directory(kept)) {
    for (const auto& entry : std::filesystem::directory_iterator(kept))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "no half-written file left: " << entry.path();
  }

  // Retry from the end screen while the notice shows: taps go through.
  GameObject* retry = engine().Find("MainCanvas/GameOverUI/Panel/btnReintentar");
  ASSERT_TRUE(retry);
  world->backend.InjectTap(retry->GetComponent<RectTransform>()->ScreenRect().Center());
  Frames(3);
  ASSERT_NE(Single(), nullptr);
  world->run.Until([&] { return Single()->EstadoJuego == enmEstadoJuego::Activo; }, 5);
  EXPECT_EQ(Single()->EstadoJuego, enmEstadoJuego::Activo) << "the retry started the level again";

  // Gone by itself after a few seconds, also while the game is paused.
  world->run.Until([&] { return !NoticeShows(); }, ui::AvisoDatos::kSeconds + 2);
  EXPECT_FALSE(NoticeShows());

  // Every later save fails too; nobody is told again.
  const int failures = engine().saveFaults().count(SaveFaults::Kind::SaveFailed);
  lm = PlayLevel(1);
  ASSERT_TRUE(lm);
  EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  EXPECT_GT(engine().saveFaults().count(SaveFaults::Kind::SaveFailed), failures);
  Frames(10);
  EXPECT_FALSE(NoticeShows()) << "told once";
  EXPECT_EQ(ReadAll(kept / "gamedata.bin"), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaultTest,
                         ::testing::Values(FaultyFolder::Fault::ReadOnly, FaultyFolder::Fault::Full,
                                           FaultyFolder::Fault::ReplacedByFile),
                         [](const auto& test) { return std::string(FaultyFolder::Name(test.param)); });

TEST_F(SaveFaultTest, ADamagedSaveFoundAtStartIsToldOnTheScreenThatRuns) {
  testing::WriteFile(data() / "gamedata.bin", "not a saved game");
  PlayLevel(1);
  ASSERT_TRUE(NoticeShows());
  EXPECT_EQ(NoticeText(), TableText("de", "Aviso.ArchivoDanado"));
  EXPECT_TRUE(std::filesystem::exists(data() / "gamedata.bin.bad")) << "set aside, not lost";
}

TEST_F(SaveFaultTest, ANoticeRaisedWhileTheSplashShowsWaitsForTheMenu) {
  Open("Splash", {});
  engine().saveFaults().Report(SaveFaults::Kind::SetAside);
  // However long the start takes, the splash keeps it for the menu.
  for (int i = 0; i < 30 * 6 && engine().scenes().activeSceneName() == "Splash"; ++i) {
    world->run.Frame();
    ASSERT_FALSE(NoticeShows() && engine().scenes().activeSceneName() == "Splash") << "shown on the splash";
  }
  if (engine().scenes().activeSceneName() == "Splash") Open("Menu", {});
  ASSERT_TRUE(world->run.Until([&] { return NoticeShows(); }, 1)) << "on the menu";
  world->run.Seconds(ui::AvisoDatos::kSeconds - 0.3);
  EXPECT_TRUE(NoticeShows()) << "its full time on the menu";
}

TEST_F(SaveFaultTest, ANoticeCutShortByTheNextSceneIsShownThereForItsFullTime) {
  // A damaged file found during start-up: the splash shows the notice and gives way to the menu
  // within a second.
  engine().saveFaults().Report(SaveFaults::Kind::SetAside);
  Open("Menu_Niveles", {});
  ASSERT_TRUE(world->run.Until([&] { return NoticeShows(); }, 1));
  world->run.Seconds(0.8);
  Open("Menu", {});
  Frames(1);
  ASSERT_TRUE(NoticeShows()) << "on the menu";
  EXPECT_EQ(NoticeText(), TableText("de", "Aviso.ArchivoDanado"));
  world->run.Seconds(ui::AvisoDatos::kSeconds - 0.3);
  EXPECT_TRUE(NoticeShows()) << "its full time on the menu";
  world->run.Seconds(0.6);
  EXPECT_FALSE(NoticeShows());
  Open("Menu_Niveles", {});
  Frames(5);
  EXPECT_FALSE(NoticeShows()) << "shown in full once, not again";
}

}  // namespace
}  // namespace memoria
