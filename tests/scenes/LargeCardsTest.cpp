// The large-cards setting: the size screens offer only boards whose cards stay large.
#include "scenes/GameSceneFixture.h"

#include "common/Accessibility.h"
#include "engine/ui/Selectable.h"

namespace memoria {
namespace {

// Checks the size rule by itself, without a scene; the tests below check that the size screens
// follow it.
TEST(LargeCardsRule, TheQuickSizesUpTo6x5KeepACardASixthOfTheWindowWide) {
  struct Case {
    int filas, columnas;
    bool grande;
  };
  // 6 x 5 passes while 9 x 5 fails with the same five columns, so the rows count as well as the
  // width. A board with no rows is refused.
  for (const Case& c : {Case{4, 3, true}, Case{5, 4, true}, Case{6, 4, true}, Case{6, 5, true}, Case{8, 6, false},
                        Case{9, 8, false}, Case{9, 5, false}, Case{0, 3, false}}) {
    EXPECT_EQ(Accessibility::CabeConCartasGrandes(c.filas, c.columnas), c.grande) << c.filas << " x " << c.columnas;
  }
}

struct LargeCardsTest : testing::GameSceneTest {
  // The list mixes two sizes the rule accepts with two it refuses, and is written before a scene
  // is opened.
  void SetUp() override {
    GameSceneTest::SetUp();
    testing::WriteFile(assets / "Niveles/JuegoRapidoList.json", R"({"levelList": [
      {"levelName": "4x3", "filas": 4, "columnas": 3}, {"levelName": "6x5", "filas": 6, "columnas": 5},
      {"levelName": "8x6", "filas": 8, "columnas": 6}, {"levelName": "9x8", "filas": 9, "columnas": 8}]})");
  }
  // Opens the scene afresh on each call, so the answer reflects the setting at that moment.
  // Element 0 is tile Tamano1.
  std::vector<bool> Offered(const std::string& scene) {
    Open(scene, {{SceneParam::kTema, "c_animales"}});
    std::vector<bool> out;
    for (int i = 1; i <= 4; ++i) {
      GameObject* tile = engine().Find("MainCanvas/Tamano" + std::to_string(i));
      EXPECT_NE(tile, nullptr) << i;
      // A missing tile reads as not offered, keeping the result four long.
      out.push_back(tile && tile->GetComponent<Button>()->interactable);
    }
    return out;
  }
};

TEST_F(LargeCardsTest, OnlyLargeBoardsCanBePickedWhileTheSettingIsOnInBothSizeScreens) {
  // With the setting off all four can be picked, which shows that the refusals below come from the
  // setting.
  EXPECT_EQ(Offered("M_Nivel"), (std::vector<bool>{true, true, true, true}));
  engine().prefs().SetInt(Accessibility::kCartasGrandes, 1);
  EXPECT_EQ(Offered("M_Nivel"), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(Offered("M_Nivel_Multi"), (std::vector<bool>{true, true, false, false}));
}

}  // namespace
}  // namespace memoria
