// The statistics after a scripted set of real games (the ladder, quick games, two players and the
// online hook), and the screen the main menu opens with them.
#include "scenes/GameSceneFixture.h"

#include "engine/ui/Selectable.h"

#include <sstream>

#include <fstream>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "stats/Statistics.h"
#include "stats/StatsScreen.h"

namespace memoria {
namespace {

using testing::GameSceneTest;

struct StatisticsSceneTest : GameSceneTest {
  LevelManager* StartSingle(SceneParam::Map params) {
    Open("Progresivo", std::move(params));
    LevelManager* lm = Single();
    EXPECT_NE(lm, nullptr);
    if (lm) world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
    return lm;
  }
  template <class C>
  void FindAll(C* lm) {
    for (const auto& pair : Pairs(*Board(lm))) {
      TapCard(*Board(lm), pair.first.first, pair.first.second);
      TapCard(*Board(lm), pair.second.first, pair.second.second);
    }
    Frames(2);
  }
  void Tap(const char* path) {
    GameObject* o = engine().Find(path);
    ASSERT_NE(o, nullptr) << path;
    world->backend.InjectTap(o->GetComponent<RectTransform>()->ScreenRect().Center());
    Frames(2);
  }
};

TEST_F(StatisticsSceneTest, ASetOfGamesShowsItsFiguresOnTheMenusStatisticsScreen) {
  // Ladder level 1, both pairs in a row.
  LevelManager* lm = StartSingle({{"nivel", "1"}, {"t_juego", "normal"}});
  ASSERT_TRUE(lm);
  FindAll(lm);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  const int ladderScore = lm->resultado.total;
  const int ladderStars = lm->resultado.estrellas;

  // A 2 x 2 quick game cleared, then one that runs out of time.
  lm = StartSingle({{"nivel", "1"}, {"t_juego", "rapido"}, {"tema", "c_animales"}});
  ASSERT_TRUE(lm);
  world->run.Until([&] { return lm->TiempoSegundos >= 5; }, 10);
  FindAll(lm);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  const int quickScore = lm->resultado.total;
  const float quickSeconds = lm->TiempoSegundos;
  lm = StartSingle({{"nivel", "1"}, {"t_juego", "rapido"}, {"tema", "c_animales"}});
  ASSERT_TRUE(lm);
  lm->TiempoLimite = 2;
  world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Terminado; }, 5);
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);

  // Two players: the first finds every pair.
  LevelManagerVs* vs = StartTwoPlayers();
  ASSERT_TRUE(vs);
  FindAll(vs);
  ASSERT_EQ(vs->EstadoJuego, enmEstadoJuego::Terminado);

  // Online against the computer, through the hook the online controller calls.
  stats::Statistics& statistics = stats::Statistics::Instance(engine());
  statistics.AddOnline(true, true, 900, 2);
  statistics.AddOnline(true, true, 950, 1);
  statistics.AddOnline(true, false, 100, 0);
  statistics.AddOnline(true, true, 700, 1);

  const stats::Record& r = statistics.record();
  EXPECT_EQ(r.Of(stats::Mode::Ladder).played, 1);
  EXPECT_EQ(r.Of(stats::Mode::Ladder).won, 1);
  EXPECT_EQ(r.Of(stats::Mode::Ladder).scores, std::vector<int>{ladderScore});
  EXPECT_EQ(r.StarsOnPage(0), ladderStars);
  EXPECT_EQ(r.Of(stats::Mode::Quick).played, 2);
  EXPECT_EQ(r.Of(stats::Mode::Quick).won, 1) << "the game out of time is played, not won";
  EXPECT_EQ(r.Of(stats::Mode::Quick).scores.front(), quickScore);
  ASSERT_EQ(r.quickSizes.count("2x2"), 1u);
  EXPECT_EQ(r.quickSizes.at("2x2").cleared, 1);
  EXPECT_NEAR(r.quickSizes.at("2x2").bestSeconds, quickSeconds, 0.01);
  EXPECT_EQ(r.Of(stats::Mode::TwoPlayer).played, 1);
  EXPECT_EQ(r.Of(stats::Mode::TwoPlayer).won, 1);
  EXPECT_EQ(r.Of(stats::Mode::TwoPlayer).scores, std::vector<int>{6});
  EXPECT_EQ(r.longestCombo, 6) << "the first player's six pairs in a row";
  EXPECT_EQ(r.Of(stats::Mode::Computer).played, 4);
  EXPECT_EQ(r.computer.current, 1);
  EXPECT_EQ(r.computer.best, 2);

  // Every game was written as it ended.
  Logger quiet;
  const stats::Record onDisk = stats::LoadRecord(statistics.path(), quiet);
  EXPECT_EQ(onDisk.Of(stats::Mode::Quick).scores, r.Of(stats::Mode::Quick).scores);
  EXPECT_EQ(onDisk.computer.best, 2);

  // The menu's button opens the screen; the arrows choose the mode and the chart follows.
  OpenMenuPastFirstStart();
  EXPECT_FALSE(Active("MainCanvas/Estadisticas"));
  Tap("MainCanvas/btnEstadisticas");
  ASSERT_TRUE(Active("MainCanvas/Estadisticas"));
  auto* panel = engine().Find("MainCanvas/Estadisticas")->GetComponent<stats::StatisticsPanel>();
  ASSERT_TRUE(panel);
  const auto bars = [&] {
    int n = 0;
    for (const auto& bar : panel->barras) n += bar && bar->gameObject().activeSelf();
    return n;
  };
  EXPECT_EQ(panel->mode(), stats::Mode::Quick);
  EXPECT_EQ(bars(), 2);
  Tap("MainCanvas/Estadisticas/Panel/Modo/btnAnterior");
  EXPECT_EQ(panel->mode(), stats::Mode::Computer);
  EXPECT_EQ(bars(), 4);
  EXPECT_EQ(panel->txtMaximo->text, "950");
  EXPECT_NE(panel->txtCifras->text.find(": 4 "), std::string::npos) << panel->txtCifras->text;
  // The tallest bar fills the chart's height; the others are in proportion.
  const float top = panel->barras[1]->gameObject().GetComponent<RectTransform>()->ScreenRect().height;
  const float low = panel->barras[2]->gameObject().GetComponent<RectTransform>()->ScreenRect().height;
  EXPECT_NEAR(low / top, 100.0f / 950.0f, 0.01f);
  Tap("MainCanvas/Estadisticas/Panel/btnCerrar");
  EXPECT_FALSE(Active("MainCanvas/Estadisticas"));

  // The back key closes the screen first; the quit panel does not open over it.
  Tap("MainCanvas/btnEstadisticas");
  ASSERT_TRUE(Active("MainCanvas/Estadisticas"));
  world->backend.InjectBack();
  Frames(2);
  EXPECT_FALSE(Active("MainCanvas/Estadisticas"));
  EXPECT_FALSE(Active("MainCanvas/MenuSalir"));
}

// The figures rest on the chart: whatever the record and the mode, the figures' box is as tall as
// its lines (no more), the gap under it to the chart's caption is small, and the panel's top,
// with the mode's arrows, stays put while the modes are walked through.
TEST_F(StatisticsSceneTest, TheFiguresRestOnTheChartWithNoEmptyBandBetween) {
  struct Case {
    const char* name;
    std::function<void(stats::Statistics&)> games;
  };
  const Case cases[] = {
      {"a new player", [](stats::Statistics&) {}},
      {"six quick sizes and five ladder pages",
       [](stats::Statistics& s) {
         for (const char* size : {"4x3", "5x4", "6x4", "6x5", "8x6", "9x8"}) s.AddQuick(size, true, 61, 500, 2);
         for (int level = 1; level <= 80; level += 16) s.AddLadder(level, true, 3, 900, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.games(stats::Statistics::Instance(engine()));
    OpenMenuPastFirstStart();
    Tap("MainCanvas/btnEstadisticas");
    ASSERT_TRUE(Active("MainCanvas/Estadisticas"));
    Frames(30);  // the panel's entrance
    auto* panel = engine().Find("MainCanvas/Estadisticas")->GetComponent<stats::StatisticsPanel>();
    ASSERT_TRUE(panel);
    auto rect = [&](const char* path) {
      const std::string part = path;
      GameObject* o = engine().Find("MainCanvas/Estadisticas/Panel" + (part.empty() ? "" : "/" + part));
      EXPECT_NE(o, nullptr) << path;
      return o ? o->GetComponent<RectTransform>()->ScreenRect() : Rect{};
    };
    const Rect whole = rect("");
    for (int m = 0; m < stats::kModes; ++m) {
      panel->SetMode(static_cast<stats::Mode>(m));
      Frames(1);
      const Rect figures = rect("txtCifras"), caption = rect("txtGrafico");
      const std::string& text = panel->txtCifras->text;
      const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
      // The window is the reference canvas here: screen pixels are reference pixels.
      const float fontSize = panel->txtCifras->fontSize;
      EXPECT_GE(figures.height, static_cast<float>(lines) * fontSize * 1.17f) << m << ": every line fits";
      EXPECT_LE(figures.height, static_cast<float>(std::max<std::ptrdiff_t>(lines, 2)) * fontSize * 1.4f)
          << m << ": no empty lines under the figures";
      EXPECT_LE(figures.y - caption.yMax(), 60.f) << m << ": no band between the figures and the chart";
      EXPECT_GE(figures.y, caption.yMax()) << m << ": the figures stay above the chart";
      const Rect now = rect("");
      EXPECT_EQ(now.yMax(), whole.yMax()) << m << ": the panel's top stays put from mode to mode";
      EXPECT_GE(now.y, 0.f);
      EXPECT_LE(now.yMax(), 1920.f);
    }
    panel->Close();
  }
}

// The statistics screen speaks the language chosen since the menu was built: its title, chart
// caption and close button follow, not only its figures.
TEST_F(StatisticsSceneTest, TheScreenFollowsALanguageChosenAfterTheMenuWasBuilt) {
  auto texts = std::make_shared<TableLocalization>();
  for (auto [code, name] : {std::pair{"en", "English"}, std::pair{"fr", "Français"}}) {
    std::ifstream in(std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Idiomas" / (std::string(code) + ".json"));
    std::stringstream table;
    table << in.rdbuf();
    ASSERT_TRUE(texts->AddLanguage({code, name}, table.str()));
  }
  ASSERT_TRUE(texts->SetLanguage("en"));
  ServicesOf(engine()).localization = texts;
  Open("Menu", {});
  Frames(3);
  ASSERT_TRUE(texts->SetLanguage("fr"));
  // Pressed as the button would be (the first run's prompts lie over the menu).
  GameObject* boton = engine().Find("MainCanvas/btnEstadisticas");
  ASSERT_TRUE(boton);
  boton->GetComponent<Button>()->OnClick();
  Frames(2);
  for (auto [path, key] : {std::pair{"MainCanvas/Estadisticas/Panel/txtTitulo", "Estadisticas.Titulo"},
                           std::pair{"MainCanvas/Estadisticas/Panel/txtGrafico", "Estadisticas.Grafico"},
                           std::pair{"MainCanvas/Estadisticas/Panel/btnCerrar/Texto", "Comun.Cerrar"}}) {
    GameObject* o = engine().Find(path);
    ASSERT_TRUE(o) << path;
    EXPECT_EQ(o->GetComponent<Text>()->text, texts->Text(key)) << path;
  }
  EXPECT_NE(texts->Text("Estadisticas.Titulo"), "") << "the French table has the title";
}

}  // namespace
}  // namespace memoria
