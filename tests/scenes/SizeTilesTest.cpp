// The board-size tiles draw each grid as the board will be drawn: columns across and rows up in
// a tall window, lying down in a wide one when the board does, and name it the same way round.
#include "scenes/GameSceneFixture.h"

#include <set>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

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

}  // namespace
}  // namespace memoria
