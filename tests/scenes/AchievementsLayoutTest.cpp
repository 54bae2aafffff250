// The achievements screen's rows: name, description and state never share room (a long
// description ran under a state of two words), and the list's frame shows whole rows only,
// resting on a row after the wheel, down to the last one; in a portrait window and in a
// landscape one, where the rows stand two to a line.
#include <gtest/gtest.h>

#include "GameSceneFixture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "menus/Logros.h"
#include "menus/MenuManager.h"

namespace memoria {
namespace {

struct AchievementsLayoutTest : testing::GameSceneTest, ::testing::WithParamInterface<Vec2> {
  bool Landscape() const { return GetParam().x > GetParam().y; }
  void OpenAchievements() {
    world->backend.SetScreenSize(GetParam());
    OpenMenuPastFirstStart();
    // Opened as the button does once the account is signed in.
    MenuManager* menu = engine().FindObjectOfType<MenuManager>();
    ASSERT_TRUE(menu && menu->PanelLogros);
    menu->PanelLogros->Show();
    Frames(30);  // the panel's entrance
    ASSERT_TRUE(Active("MainCanvas/Logros"));
  }
  GameObject* View() { return engine().Find("MainCanvas/Logros/Panel/Vista"); }
  std::vector<Transform*> Rows() {
    GameObject* view = View();
    return view ? view->GetComponent<ScrollRect>()->content->transform().children() : std::vector<Transform*>{};
  }
  // Screen pixels of the frame not covered by the rows shown, over the first and under the last.
  float Bands() {
    const Rect frame = View()->GetComponent<RectTransform>()->ScreenRect();
    float lowest = frame.yMax(), highest = frame.y;
    for (Transform* row : Rows())
      if (row->gameObject().activeSelf()) {
        const Rect r = row->gameObject().GetComponent<RectTransform>()->ScreenRect();
        lowest = std::min(lowest, r.y);
        highest = std::max(highest, r.yMax());
      }
    return (frame.yMax() - highest) + (lowest - frame.y);
  }
};

bool Overlap(const Rect& a, const Rect& b) { return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax(); }

TEST_P(AchievementsLayoutTest, NameDescriptionAndStateOfARowNeverShareRoom) {
  OpenAchievements();
  ASSERT_NE(View(), nullptr);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 14u);
  // Side by side in a landscape window, one under the other in a portrait one; never overlapping.
  const Rect first = rows[0]->gameObject().GetComponent<RectTransform>()->ScreenRect();
  const Rect second = rows[1]->gameObject().GetComponent<RectTransform>()->ScreenRect();
  EXPECT_FALSE(Overlap(first, second));
  if (Landscape()) EXPECT_NEAR(first.y, second.y, 0.5f) << "the first two rows share a line";
  else EXPECT_NEAR(first.x, second.x, 0.5f) << "the second row is under the first";
  for (Transform* row : rows) {
    SCOPED_TRACE(row->gameObject().name());
    std::vector<std::pair<std::string, Rect>> parts;
    for (const char* part : {"Nombre", "Descripcion", "Estado"}) {
      Transform* t = row->Find(part);
      ASSERT_NE(t, nullptr) << part;
      parts.emplace_back(part, t->gameObject().GetComponent<RectTransform>()->ScreenRect());
    }
    const Rect box = row->gameObject().GetComponent<RectTransform>()->ScreenRect();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Rect& r = parts[i].second;
      EXPECT_TRUE(r.x >= box.x && r.xMax() <= box.xMax() + 0.5f && r.y >= box.y - 0.5f && r.yMax() <= box.yMax() + 0.5f)
          << parts[i].first << " inside its row";
      for (std::size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(Overlap(r, parts[j].second)) << parts[i].first << " and " << parts[j].first;
    }
  }
}

TEST_P(AchievementsLayoutTest, TheFrameShowsWholeRowsAtTheTopAfterANotchAndAtTheEnd) {
  OpenAchievements();
  ASSERT_NE(View(), nullptr);
  const float row = Rows().front()->gameObject().GetComponent<RectTransform>()->ScreenRect().height;
  ASSERT_GT(row, 0);
  const Vec2 over = View()->GetComponent<RectTransform>()->ScreenRect().Center();
  EXPECT_LT(Bands(), row / 4) << "at the top";
  engine().input().FeedPointer(over);
  engine().input().FeedWheel(-1);
  Frames(30);
  EXPECT_LT(Bands(), row / 4) << "after one notch";
  engine().input().FeedWheel(-40);
  Frames(30);
  EXPECT_LT(Bands(), row / 4) << "at the end";
  EXPECT_TRUE(Rows().back()->gameObject().activeSelf()) << "the last row is shown";
}

INSTANTIATE_TEST_SUITE_P(Windows, AchievementsLayoutTest, ::testing::Values(Vec2{540, 960}, Vec2{1366, 768}),
                         [](const ::testing::TestParamInfo<Vec2>& p) {
                           return std::to_string(static_cast<int>(p.param.x)) + "x" + std::to_string(static_cast<int>(p.param.y));
                         });

}  // namespace
}  // namespace memoria
