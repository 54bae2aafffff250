// The deck screen's list shows whole rows only; they are sized so that the rows it shows fill
// its frame, at the top of the list and at its end: no empty band under the last row shown.
#include <gtest/gtest.h>

#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "GameSceneFixture.h"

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

}  // namespace
}  // namespace memoria
