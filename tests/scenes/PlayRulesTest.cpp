// Rules of a game in play that the real controllers carry out: the time limit, the board fitted
// without distortion, and the modifier schedule counted in active game time only.
#include "scenes/GameSceneFixture.h"

#include <functional>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "modes/UIGameOver.h"

namespace memoria {
namespace {

using testing::GameSceneTest;

// Ladder: 1 turns a quarter every 2 s, 2 swaps a pair every 3 s, 3 has no modifiers.
constexpr const char* kLadderWithModifiers = R"({"levelList": [
  {"levelName": "gira", "filas": 3, "columnas": 4, "tema": "c_animales", "RotGrados": 90, "RotSegundos": 2,
   "puntos1Estrella": 100, "puntos2Estrella": 200, "puntos3Estrella": 300},
  {"levelName": "cambia", "filas": 4, "columnas": 3, "tema": "c_animales", "SwapTiempo": 3, "SwapCantidad": 1,
   "puntos1Estrella": 100, "puntos2Estrella": 200, "puntos3Estrella": 300},
  {"levelName": "quieto", "filas": 2, "columnas": 5, "tema": "c_animales",
   "puntos1Estrella": 100, "puntos2Estrella": 200, "puntos3Estrella": 300}
]})";
// Quick games (and two-player games): 2 turns a quarter every 2 s.
constexpr const char* kQuickWithModifiers = R"({"levelList": [
  {"levelName": "2x2", "filas": 2, "columnas": 2},
  {"levelName": "4x3", "filas": 4, "columnas": 3, "RotGrados": 90, "RotSegundos": 2}
]})";

struct PlayRulesTest : GameSceneTest {
  void SetUp() override {
    GameSceneTest::SetUp();
    testing::WriteFile(assets / "Niveles/LevelList.json", kLadderWithModifiers);
    testing::WriteFile(assets / "Niveles/JuegoRapidoList.json", kQuickWithModifiers);
    testing::WritePng(assets / "Cartas/Back0.png");  // face-down cards are drawn only with a back
  }

  // Opens a game and waits for it to be under way (past the two-player countdown).
  LevelControllerBase* Play(const std::string& scene, SceneParam::Map params) {
    Open(scene, std::move(params));
    LevelControllerBase* lm = engine().FindObjectOfType<LevelControllerBase>();
    if (!lm) return nullptr;
    world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 6);
    return lm->EstadoJuego == enmEstadoJuego::Activo ? lm : nullptr;
  }

  std::vector<MemoryCard*> Cards(TableroFichas& board) {
    std::vector<MemoryCard*> out;
    for (int f = 0; f < board.CantidadFilas(); ++f)
      for (int c = 0; c < board.CantidadColumnas(); ++c)
        if (MemoryCard* card = board.Carta(f, c)) out.push_back(card);
    return out;
  }
  std::vector<Vec3> Positions(TableroFichas& board) {
    std::vector<Vec3> out;
    for (MemoryCard* card : Cards(board)) out.push_back(card->transform().position());
    return out;
  }
};

SceneParam::Map Ladder(int nivel) { return {{"nivel", std::to_string(nivel)}, {"t_juego", "normal"}}; }
const SceneParam::Map kVs = {{"nivel", "2"}, {"t_juego", "vs"}, {"tema", "c_frutas"}};

TEST_F(PlayRulesTest, TheTimeLimitEndsTheGameWithoutAResult) {
  for (const bool twoPlayers : {false, true}) {
    SCOPED_TRACE(twoPlayers ? "two players" : "one player");
    SetUp();  // a fresh world for each controller
    LevelControllerBase* lm = twoPlayers ? Play("JuegoMultijugador", kVs) : Play("Progresivo", Ladder(3));
    ASSERT_TRUE(lm);
    TableroFichas* board = lm->tablero.get();
    ASSERT_TRUE(board);
    lm->TiempoLimite = 2.05f;
    lm->TiempoSegundos = 0;
    Frames(20);  // 2.0 s
    ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo) << "the limit is not reached yet";
    EXPECT_FALSE(lm->GameOverUI->activeSelf());
    Frames(1);  // 2.1 s
    EXPECT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
    EXPECT_EQ(lm->TiempoSegundos, 0);
    EXPECT_EQ(board->Estado, enmEstadoTablero::Inactivo);
    EXPECT_TRUE(lm->GameOverUI->activeSelf()) << "the end screen shows";
    if (!twoPlayers) {
      EXPECT_EQ(static_cast<LevelManager*>(lm)->GameOver->txtTotal->text, "0") << "without results";
    }
    Frames(5);
    EXPECT_EQ(lm->TiempoSegundos, 0) << "the clock stays stopped";
    const GlobalDataManager& datos = GlobalDataManager::Instance(engine());
    EXPECT_EQ(datos.CantJugadasHistoricas(), 0) << "nothing is recorded";
    EXPECT_EQ(PlayedSounds("Gana") + PlayedSounds("HighScore"), 0);
    MemoryCard* card = Cards(*board).front();
    world->backend.InjectTap(ScreenOf(*card));
    Frames(2);
    EXPECT_FALSE(card->isTurned) << "the board takes no more touches";
  }
}

// The board keeps the proportions of its grid whatever the window's shape: cards are drawn
// square, centred in the area below the header and as large as the area allows.
TEST_F(PlayRulesTest, TheBoardFitsItsAreaWithoutDistortion) {
  for (Vec2 window : {Vec2{540, 960}, Vec2{1600, 900}, Vec2{800, 800}}) {
    for (int nivel : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "level " << nivel << " at " << window.x << "x" << window.y);
      world->backend.SetScreenSize(window);
      LevelControllerBase* lm = Play("Progresivo", Ladder(nivel));
      ASSERT_TRUE(lm);
      const Rect area = engine().Find("MainCanvas/AreaTablero")->GetComponent<RectTransform>()->ScreenRect();
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      int cards = 0;
      for (const DrawItem& item : engine().lastFrame().items) {
        if (item.kind != DrawItem::Kind::Quad || item.quad.debugName.rfind("Carta_", 0) != 0) continue;
        float a0 = 1e9f, b0 = 1e9f, a1 = -1e9f, b1 = -1e9f;
        for (const Vec2& p : item.quad.corners) {
          a0 = std::min(a0, p.x), b0 = std::min(b0, p.y), a1 = std::max(a1, p.x), b1 = std::max(b1, p.y);
        }
        EXPECT_NEAR(a1 - a0, b1 - b0, 0.5f) << item.quad.debugName << " is drawn square";
        x0 = std::min(x0, a0), y0 = std::min(y0, b0), x1 = std::max(x1, a1), y1 = std::max(y1, b1);
        ++cards;
      }
      ASSERT_EQ(cards, static_cast<int>(Cards(*lm->tablero).size()));
      EXPECT_NEAR((x0 + x1) / 2, area.x + area.width / 2, 0.5f) << "centred across";
      EXPECT_NEAR((y0 + y1) / 2, area.y + area.height / 2, 0.5f) << "centred up and down";
      EXPECT_LE(x1 - x0, area.width + 0.5f);
      EXPECT_LE(y1 - y0, area.height + 0.5f);
      if (nivel != 1) {  // level 1 turns: sized to fit standing up as well
        const bool fillsOneSide = std::abs((x1 - x0) - area.width) < 0.5f || std::abs((y1 - y0) - area.height) < 0.5f;
        EXPECT_TRUE(fillsOneSide) << (x1 - x0) << "x" << (y1 - y0) << " in " << area.width << "x" << area.height;
      }
    }
  }
}

// The modifiers count the game's active time: a pause neither advances nor restarts them, and
// the two-player countdown does not count. `moved` tells whether the modifier has begun.
TEST_F(PlayRulesTest, TheModifierScheduleCountsActiveTimeAcrossAPause) {
  struct Case {
    const char* name;
    std::string scene;
    SceneParam::Map params;
    float due;  // active seconds before the first modifier
    bool swap;
  } cases[] = {
      {"one player, turn", "Progresivo", Ladder(1), 2, false},
      {"one player, swap", "Progresivo", Ladder(2), 3, true},
      {"two players, turn", "JuegoMultijugador", kVs, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    LevelControllerBase* lm = Play(c.scene, c.params);
    ASSERT_TRUE(lm);
    TableroFichas& board = *lm->tablero;
    const std::vector<Vec3> dealt = Positions(board);
    auto moved = [&] { return c.swap ? Positions(board) != dealt : board.transform().localRotation() != 0; };
    ASSERT_FALSE(moved());
    EXPECT_LT(lm->TiempoSegundos, 0.15f) << "the countdown is not counted";

    Frames(10);  // about 1 s of play
    ASSERT_FALSE(moved());
    world->backend.InjectBack();
    Frames(1);
    ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Pausado);
    const float pausedAt = lm->TiempoSegundos;
    Frames(50);  // 5 s paused
    EXPECT_FALSE(moved()) << "nothing moves during the pause";
    EXPECT_EQ(lm->TiempoSegundos, pausedAt);
    world->backend.InjectBack();
    Frames(1);
    ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Activo);

    int frames = 0;
    while (!moved() && ++frames < 100) Frames(1);
    EXPECT_NEAR(lm->TiempoSegundos, c.due, 0.15f) << "begins after " << c.due << " s of active time";
  }
}

}  // namespace
}  // namespace memoria
