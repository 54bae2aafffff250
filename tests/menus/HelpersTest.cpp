/*
 * Checks small menu helpers in a bare scene: a pager that moves a list and hides its arrows, a
 * fill bar, wait and delay routines, and a notification that refers to its sender. The components
 * do their work during frames, so tests set a value, run a frame and then read the result. Frames
 * last 0.1 s unless a test sets another step.
 */
#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "menus/Barra.h"
#include "menus/CoroutineUtil.h"
#include "menus/Notification.h"
#include "menus/ScrollPager.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct PagerTest : ::testing::Test {
  World world;
  ScrollPager* pager = nullptr;
  RectTransform* content = nullptr;
  GameObject* up = nullptr;
  GameObject* down = nullptr;
  void SetUp() override {
    world.OpenEmptyScene();
    GameObject* canvas = world.engine.CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* view = world.engine.CreateObject("View", &canvas->transform());
    view->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {800, 1000});  // local rect y -500..500
    GameObject* list = world.engine.CreateObject("Content", &view->transform());
    content = list->AddComponent<RectTransform>();
    content->Place({0.5f, 0.5f}, {800, 3000});
    up = world.engine.CreateObject("Up", &canvas->transform());
    down = world.engine.CreateObject("Down", &canvas->transform());
    // The pager sits on the content object, the one it moves, and takes its limits from the parent
    // view. The arrows are assigned before the first frame because the pager switches them while
    // frames run.
    pager = list->AddComponent<ScrollPager>();
    pager->UpArrow = up;
    pager->DownArrow = down;
    world.run.Frame();
  }
  float Y() const { return content->localPosition().y; }
  void SetY(float y) { content->SetLocalPosition({0, y}); }
};

TEST_F(PagerTest, LimitsComeFromTheVisibleArea) {
  // Half of the 1000-high view is 500, and the limits lie 20 beyond that on either side. The 3000
  // height of the content plays no part.
  EXPECT_FLOAT_EQ(pager->maxY, 520);
  EXPECT_FLOAT_EQ(pager->minY, -520);
}

TEST_F(PagerTest, ArrowsShowOnlyWhenPagingThatWayIsPossible) {
  struct Case {
    float y;
    // An arrow disappears once the list is within 50 of that limit: -520 + 50 = -470 hides the
    // upper one, while -469 still shows it. The lower one mirrors this at 470.
    bool up, down;
  } cases[] = {{0, true, true}, {-470, false, true}, {-469, true, true}, {470, true, false}, {469, true, true}};
  for (const auto& c : cases) {
    SetY(c.y);
    world.run.Frame();
    EXPECT_EQ(up->activeSelf(), c.up) << c.y;
    EXPECT_EQ(down->activeSelf(), c.down) << c.y;
  }
}

TEST_F(PagerTest, PagingStopsAtTheLimitAndSnapsOnTarget) {
  SetY(-300);
  pager->PageUp();
  // A page is 400 units, so -300 would go to -700 and is cut back to -520.
  EXPECT_FLOAT_EQ(pager->PosObjetivo, -520) << "a page would pass the limit";
  world.run.SetDt(1.0 / 60.0);
  world.run.Until([&] { return !pager->mover; }, 5);
  EXPECT_FLOAT_EQ(Y(), -520) << "ends exactly on the target";

  SetY(0);
  pager->PageDown();
  EXPECT_FLOAT_EQ(pager->PosObjetivo, 400);
  // At 600 units per second a frame of 1/60 s covers 10 units, which is why the step was shortened
  // above.
  world.run.Frame();
  EXPECT_NEAR(Y(), 10, 0.01) << "at most 600 units per second";
  world.run.Until([&] { return !pager->mover; }, 5);
  EXPECT_FLOAT_EQ(Y(), 400);
}

TEST(BarraTest, FillFollowsTheValueOnlyWhenItChanges) {
  World world;
  world.OpenEmptyScene();
  GameObject* canvas = world.engine.CreateObject("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  GameObject* fill = world.engine.CreateObject("Fill", &canvas->transform());
  fill->AddComponent<RectTransform>();
  auto* image = fill->AddComponent<Image>();
  // Starts at a value the bar would not choose, so the first frame must write 0 even though Valor
  // has not changed since construction.
  image->fillAmount = 0.7f;
  auto* bar = world.engine.CreateObject("Bar")->AddComponent<Barra>();
  bar->Content = image;
  world.run.Frame();
  EXPECT_FLOAT_EQ(image->fillAmount, 0) << "a new bar at 0 shows empty on its first frame";

  bar->Minimo = 10;
  bar->Maximo = 20;
  bar->Valor = 15;
  world.run.Frame();
  // (15 - 10) / (20 - 10) = 0.5.
  EXPECT_FLOAT_EQ(image->fillAmount, 0.5f);
  image->fillAmount = 0.9f;  // someone else draws on it
  // Assigning an equal value does not count as a change; the bar compares values and leaves the
  // image as someone else set it.
  bar->Valor = 15;
  world.run.Frame();
  EXPECT_FLOAT_EQ(image->fillAmount, 0.9f) << "the same value does not redraw";

  bar->SetFilterOrigin(2);
  // Origin and colour reach the image at once, with no frame in between.
  EXPECT_EQ(image->fillOrigin, 2);
  bar->SetContentColor(Color::Hex(0xF2C94C));
  EXPECT_EQ(bar->ContentColor(), Color::Hex(0xF2C94C));
}

// Hosts coroutines for the tests below. The counter tells which of the two waits has ended.
struct StepsHost : Component {
  int done = 0;
  Routine RealThenGame() {
    co_await CoroutineUtil::WaitForRealSeconds(1);
    done = 1;
    co_await CoroutineUtils::WaitForSeconds(1);
    done = 2;
  }
};

TEST(CoroutineUtilTest, RealWaitEndsWhileGameTimeIsFrozenGameWaitDoesNot) {
  World world;
  world.OpenEmptyScene();
  auto* host = world.engine.CreateObject("host")->AddComponent<StepsHost>();
  world.engine.time().SetTimeScale(0);
  host->StartCoroutine(host->RealThenGame());
  // 0.9 s of real time is short of 1, and two more frames make 1.1. The 50 frames after that add 5
  // s of real time but no game time, so the second wait must not move.
  world.run.Frames(9);
  EXPECT_EQ(host->done, 0);
  world.run.Frames(2);
  EXPECT_EQ(host->done, 1);
  world.run.Frames(50);
  EXPECT_EQ(host->done, 1);
  world.engine.time().SetTimeScale(1);
  world.run.Frames(11);
  EXPECT_EQ(host->done, 2);
}

TEST(CoroutineUtilTest, DelayAndDoSteps) {
  World world;
  world.OpenEmptyScene();
  auto* host = world.engine.CreateObject("host")->AddComponent<StepsHost>();
  std::vector<std::string> order;
  // This routine contains no wait, so it completes inside StartCoroutine.
  host->StartCoroutine(CoroutineUtil::Do([&] { order.push_back("do"); }));
  EXPECT_EQ(order, std::vector<std::string>{"do"}) << "runs at once";
  host->StartCoroutine(CoroutineUtils::DelaySeconds([&] { order.push_back("game"); }, 0.5f));
  host->StartCoroutine(CoroutineUtil::DelayRealSeconds([&] { order.push_back("real"); }, 0.25f));
  world.engine.time().SetTimeScale(0.5f);
  world.run.Frames(6);  // 0.6 s real, 0.3 s game
  EXPECT_EQ(order, (std::vector<std::string>{"do", "real"}));
  // Eleven frames at half speed give 0.55 s of game time, just past the 0.5 s delay.
  world.run.Frames(5);
  EXPECT_EQ(order, (std::vector<std::string>{"do", "real", "game"}));
}

TEST(NotificationTest, DataIsEmptyUnlessGiven) {
  World world;
  world.OpenEmptyScene();
  auto* host = world.engine.CreateObject("host")->AddComponent<StepsHost>();
  Notification plain(host, "Cerrar");
  Notification withData(host, "Premio", 3);
  EXPECT_FALSE(plain.data.has_value());
  // any_cast throws when the stored type differs, so this also checks that the 3 was kept as an
  // int.
  EXPECT_EQ(std::any_cast<int>(withData.data), 3);
  EXPECT_EQ(plain.sender.get(), host);
  // The notification does not keep its sender alive. Code that handles one later has to test the
  // sender before using it.
  world.engine.Destroy(&host->gameObject());
  world.run.Frame();
  EXPECT_FALSE(plain.sender) << "the sender reads as gone once destroyed";
}

}  // namespace
}  // namespace memoria
