// The deck screen's list shows whole rows only; they are sized so that the rows it shows fill
// its frame, at the top of the list and at its end: no empty band under the last row shown.
#include <gtest/gtest.h>

#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "GameSceneFixture.h"
#include "menus/ScrollClip.h"

namespace memoria {
namespace {

struct DeckListLayoutTest : testing::GameSceneTest {
  // Screen pixels between the lowest row shown and the bottom of the list's frame.
  float BandUnderLastRow() {
    GameObject* view = engine().Find("MainCanvas/ListaDecks");
    EXPECT_NE(view, nullptr);
    if (!view) return -1;
    const Rect frame = view->GetComponent<RectTransform>()->ScreenRect();
    // Screen rectangles grow upwards: the lowest row has the smallest y.
    float lowest = frame.yMax();
    for (Transform* row : view->GetComponent<ScrollRect>()->content->transform().children())
      if (row->gameObject().activeSelf()) lowest = std::min(lowest, row->gameObject().GetComponent<RectTransform>()->ScreenRect().y);
    return lowest - frame.y;
  }
  // Screen pixels between the top of the list's frame and the highest row shown.
  float BandOverFirstRow() {
    GameObject* view = engine().Find("MainCanvas/ListaDecks");
    if (!view) return -1;
    const Rect frame = view->GetComponent<RectTransform>()->ScreenRect();
    float highest = frame.y;
    for (Transform* row : view->GetComponent<ScrollRect>()->content->transform().children())
      if (row->gameObject().activeSelf()) highest = std::max(highest, row->gameObject().GetComponent<RectTransform>()->ScreenRect().yMax());
    return frame.yMax() - highest;
  }
  float Offset() {
    GameObject* content = engine().Find("MainCanvas/ListaDecks/Contenido");
    return content ? content->GetComponent<RectTransform>()->anchoredPosition.y : -1;
  }
  float RowHeight() {
    GameObject* tile = engine().Find("MainCanvas/ListaDecks/Contenido/c_musica");
    return tile ? tile->GetComponent<RectTransform>()->ScreenRect().height : 0;
  }
};

TEST_F(DeckListLayoutTest, TheRowsShownFillTheListAtItsTopAndAtItsEnd) {
  Open("M_Deck", {});
  Frames(2);
  const float row = RowHeight();
  ASSERT_GT(row, 0);
  EXPECT_LT(BandUnderLastRow(), row / 4) << "at the top";
  // The wheel far past the end: the list stops on its last row.
  engine().input().FeedPointer({540, 900});
  engine().input().FeedWheel(-40);
  Frames(2);
  EXPECT_LT(BandUnderLastRow(), row / 4) << "at the end";
}

// Left between rows (a wheel notch is half a row, a drag stops anywhere), the list comes to rest
// on a row: no band over the first row shown nor under the last.
TEST_F(DeckListLayoutTest, TheListComesToRestOnARowAfterTheWheelAndADrag) {
  Open("M_Deck", {});
  Frames(2);
  const float row = RowHeight();
  ASSERT_GT(row, 0);
  auto settled = [&](const char* after) {
    Frames(30);
    EXPECT_LT(BandOverFirstRow(), row / 4) << after;
    EXPECT_LT(BandUnderLastRow(), row / 4) << after;
  };
  const float top = Offset();
  engine().input().FeedPointer({540, 900});
  engine().input().FeedWheel(-1);
  Frames(1);
  settled("one notch down");
  const float oneRow = Offset() - top;
  EXPECT_GT(oneRow, 0) << "a notch moves the list on";
  engine().input().FeedWheel(-1);
  Frames(1);
  settled("two notches down");
  EXPECT_NEAR(Offset() - top, 2 * oneRow, 1) << "each notch a row";
  engine().input().FeedWheel(1);
  Frames(1);
  settled("one notch back up");
  EXPECT_NEAR(Offset() - top, oneRow, 1) << "the way back is not stuck";

  // A drag of a third of a row, held: the list follows the finger, cut rows hidden.
  engine().input().FeedPointerLeft();
  engine().input().FeedDown(0, {540, 900});
  Frames(1);
  for (int i = 1; i <= 4; ++i) {
    engine().input().FeedMove(0, {540, 900 + i * row / 12});
    Frames(1);
  }
  Frames(10);
  EXPECT_GT(std::abs(Offset() - top - oneRow), 5) << "held between rows";
  engine().input().FeedUp(0, {540, 900 + row / 3});
  Frames(1);
  settled("let go a third of a row on");
  EXPECT_NEAR(Offset() - top, oneRow, 1) << "back to the nearest row";
}

TEST(ScrollClipRest, TheNearestRowAndFromHalfwayTheNextOneTheWayItMoved) {
  struct Case {
    float y, rest;
  };
  for (const Case c : {Case{0, 0}, Case{30, 0}, Case{49, 0}, Case{49.95f, 100}, Case{50, 100}, Case{133, 100}, Case{-50, -100},
                       Case{-40, 0}, Case{260, 300}, Case{240, 200}})
    EXPECT_FLOAT_EQ(ScrollClip::Rest(0, c.y, 100), c.rest) << c.y;
  EXPECT_FLOAT_EQ(ScrollClip::Rest(200, 250, 100), 300) << "from a row, halfway on";
  EXPECT_FLOAT_EQ(ScrollClip::Rest(200, 150, 100), 100) << "from a row, halfway back";
  EXPECT_FLOAT_EQ(ScrollClip::Rest(0, 37, 0), 37) << "no rows: where it is";
}

}  // namespace
}  // namespace memoria
