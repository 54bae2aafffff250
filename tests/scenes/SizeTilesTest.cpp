// The selection tiles show what they say: the board-size tiles draw each grid as the board will
// be drawn (columns across and rows up in a tall window, lying down in a wide one when the board
// does) and name it the same way round; a locked level keeps its number in sight beside the lock.
#include "scenes/GameSceneFixture.h"

#include <set>
#include <tuple>

#include "engine/ui/Graphic.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "ui/Palette.h"

namespace memoria {
namespace {

struct SizeTilesTest : testing::GameSceneTest {
  // Distinct columns and rows of the tile's grid icon, and its label.
  void Tile(const std::string& name, int& across, int& up, std::string& label) {
    GameObject* grid = engine().Find("MainCanvas/" + name + "/Rejilla");
    ASSERT_TRUE(grid) << name;
    std::set<int> xs, ys;
    for (Transform* cell : grid->transform().children()) {
      const Rect r = cell->gameObject().GetComponent<RectTransform>()->ScreenRect();
      xs.insert(static_cast<int>(std::lround(r.Center().x)));
      ys.insert(static_cast<int>(std::lround(r.Center().y)));
    }
    across = static_cast<int>(xs.size());
    up = static_cast<int>(ys.size());
    label = engine().Find("MainCanvas/" + name + "/txtTamano")->GetComponent<Text>()->text;
  }
};

TEST_F(SizeTilesTest, TheGridIconIsTheBoardAsItWillBeDrawn) {
  Open("M_Nivel", {{"tema", "c_animales"}});
  Frames(2);
  // The list's second size: 4 rows of 3 columns.
  struct Caso {
    Vec2 pantalla;
    int across, up;
    const char* label;
  };
  for (const Caso& c : {Caso{{540, 960}, 3, 4, "3 x 4"}, Caso{{1600, 900}, 4, 3, "4 x 3"}, Caso{{1080, 1920}, 3, 4, "3 x 4"}}) {
    SCOPED_TRACE(::testing::Message() << c.pantalla.x << "x" << c.pantalla.y);
    world->backend.SetScreenSize(c.pantalla);
    Frames(1);
    int across = 0, up = 0;
    std::string label;
    Tile("Tamano2", across, up, label);
    EXPECT_EQ(across, c.across);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(label, c.label);
  }
}

// A tile names its board as the game then draws it, in the windows where lying down is a near
// thing: one player's board has room beside its one column, two players' between two.
TEST_F(SizeTilesTest, TheTileNamesTheBoardAsTheGameThenDrawsIt) {
  for (Vec2 pantalla : {Vec2{800, 600}, Vec2{1366, 768}, Vec2{540, 960}}) {
    for (auto [choice, game, kind] : {std::tuple{"M_Nivel", "Progresivo", SceneParam::kRapido},
                                      std::tuple{"M_Nivel_Multi", "JuegoMultijugador", SceneParam::kVs}}) {
      SCOPED_TRACE(::testing::Message() << choice << " at " << pantalla.x << "x" << pantalla.y);
      world->backend.SetScreenSize(pantalla);
      Open(choice, {{"tema", "c_animales"}});
      Frames(2);
      int across = 0, up = 0;
      std::string label;
      Tile("Tamano2", across, up, label);  // 4 rows of 3 columns
      Open(game, {{SceneParam::kNivel, "2"}, {SceneParam::kTipoJuego, kind}, {"tema", "c_animales"}});
      auto* controller = engine().FindObjectOfType<LevelControllerBase>();
      world->run.Until([&] { return controller && controller->tablero; }, 5);
      ASSERT_TRUE(controller && controller->tablero);
      Frames(1);
      const TableroFichas& board = *controller->tablero;
      EXPECT_EQ(label, std::to_string(board.DrawnColumns()) + " x " + std::to_string(board.DrawnRows()));
      EXPECT_EQ(across, board.DrawnColumns());
      EXPECT_EQ(up, board.DrawnRows());
    }
  }
}

TEST_F(SizeTilesTest, ALockedLevelShowsItsNumberBesideThePadlock) {
  for (Vec2 pantalla : {Vec2{540, 960}, Vec2{1600, 900}}) {
    SCOPED_TRACE(::testing::Message() << pantalla.x << "x" << pantalla.y);
    world->backend.SetScreenSize(pantalla);
    Open("Menu_Niveles", {});
    Frames(3);
    GameObject* off = engine().Find("MainCanvas/ContenedorBotones/Pagina1/Nivel5/Bloqueado");
    ASSERT_TRUE(off);
    ASSERT_TRUE(off->activeInHierarchy()) << "a fresh player has level 5 locked";
    GameObject* numero = engine().Find("MainCanvas/ContenedorBotones/Pagina1/Nivel5/Numero");
    GameObject* candado = engine().Find("MainCanvas/ContenedorBotones/Pagina1/Nivel5/Bloqueado/Candado");
    ASSERT_TRUE(numero && candado);
    EXPECT_EQ(numero->GetComponent<Text>()->text, "5");
    EXPECT_EQ(numero->GetComponent<Text>()->color, ui::kTextOnBackground) << "white on the locked tile";
    // Drawn over the locked tile, not under it.
    const auto drawn = EventSystem::GraphicsInDrawOrder(engine());
    const auto at = [&](GameObject* o) {
      for (std::size_t i = 0; i < drawn.size(); ++i)
        if (&drawn[i]->gameObject() == o) return static_cast<int>(i);
      return -1;
    };
    EXPECT_GT(at(numero), at(off));
    const Rect n = numero->GetComponent<RectTransform>()->ScreenRect(), c = candado->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FALSE(n.x < c.xMax() && c.x < n.xMax() && n.y < c.yMax() && c.y < n.yMax()) << "the padlock lies over the number";
    const Rect tile = off->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_TRUE(tile.Contains(n.Center()) && tile.Contains(c.Center()));
  }
}

}  // namespace
}  // namespace memoria
