// The high-contrast look: black behind the menus and the board, one black-and-white card back.
#include "scenes/GameSceneFixture.h"

#include "common/Accessibility.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"

#include <set>

namespace memoria {
namespace {

struct HighContrastTest : testing::GameSceneTest {
  void SetUp() override {
    GameSceneTest::SetUp();
    for (const char* back : {"Back0", "Back1", "Back2", "Back3", "BackContraste"}) testing::WritePng(assets / "Cartas" / (std::string(back) + ".png"));
  }
  // The backs the board deals, by picture name.
  std::set<std::string> Backs() {
    Open("Progresivo", {{SceneParam::kNivel, "1"}, {SceneParam::kTipoJuego, SceneParam::kRapido}, {SceneParam::kTema, "c_animales"}});
    world->run.Until([&] { return Single() && Board(Single()); }, 5);
    std::set<std::string> names;
    TableroFichas* board = Board(Single());
    if (!board) return names;
    for (const auto& b : board->BackImage) names.insert(b->name);
    return names;
  }
};

TEST_F(HighContrastTest, TheBoardAndTheMenusGoBlackAndTheCardsTakeTheContrastBack) {
  const std::set<std::string> usual = Backs();
  EXPECT_EQ(usual.size(), 4u);
  EXPECT_FALSE(usual.contains("BackContraste"));
  EXPECT_NE(Camera::Main(engine())->backgroundColor, Color::Hex(0x000000));

  engine().prefs().SetInt(Accessibility::kAltoContraste, 1);
  EXPECT_EQ(Backs(), (std::set<std::string>{"BackContraste"}));
  EXPECT_EQ(Camera::Main(engine())->backgroundColor, Color::Hex(0x000000));
  GameObject* fondo = engine().Find("Fondo");
  ASSERT_NE(fondo, nullptr);
  EXPECT_EQ(fondo->GetComponent<SpriteRenderer>()->sprite, nullptr) << "no gradient behind the board";

  Open("M_Deck", {});
  GameObject* menuFondo = engine().Find("MainCanvas/Fondo");
  ASSERT_NE(menuFondo, nullptr);
  EXPECT_EQ(menuFondo->GetComponent<Image>()->sprite, nullptr);
  EXPECT_EQ(menuFondo->GetComponent<Image>()->color, Color::Hex(0x000000));
}

}  // namespace
}  // namespace memoria
