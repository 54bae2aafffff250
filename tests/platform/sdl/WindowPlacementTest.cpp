/*
 * Checks the arithmetic that places a window: the first size and spot, the refit of a stored size,
 * whether a position can still be reached, and the step from window points to drawing pixels. The
 * tests hand in plain boxes for displays and windows, so no window is opened and no state passes
 * from one test to the next. Expected boxes are literal numbers compared exactly, which makes the
 * direction of rounding part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/WindowPlacement.h"

namespace memoria::sdl {
namespace {

// Used in failure messages: {64, 32, 1237, 696} reads "64,32 1237x696".
std::string Show(const Box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h);
}

struct FirstCase {
  const char* what;
  Box usable;
  Box window;
};

// A first run: the largest window of the screen's orientation that fits with a title bar, centred.
TEST(WindowPlacementTest, AFirstRunFillsTheUsableAreaInItsOrientation) {
  // The expected boxes leave 40 points for the title bar, keep 16:9 or 9:16 and round down. On the
  // laptop 736 - 40 = 696 high, 696 * 16 / 9 = 1237.3 gives 1237 wide, and (1366 - 1237) / 2 =
  // 64.5 gives x 64. Where width is the limit, as on 5:4, 1280 * 9 / 16 = 720 high and y is (1024
  // - 40 - 720) / 2 = 132.
  const FirstCase cases[] = {
      {"1366x768 laptop, panel on top", {0, 32, 1366, 736}, {64, 32, 1237, 696}},
      {"1920x1080, panel at the bottom", {0, 0, 1920, 1053}, {60, 0, 1800, 1013}},
      {"1080x1920 upright monitor", {0, 0, 1080, 1880}, {22, 0, 1035, 1840}},
      {"2560x1080 ultra-wide: as tall as fits", {0, 0, 2560, 1080}, {356, 0, 1848, 1040}},
      {"5:4 second display on the right: as wide as fits", {1920, 0, 1280, 1024}, {1920, 132, 1280, 720}},
      {"800x600", {0, 0, 800, 600}, {0, 55, 800, 450}},
      {"square display: upright", {0, 0, 1024, 1024}, {235, 0, 553, 984}},
  };
  for (const auto& c : cases) {
    const Box got = FirstWindow(c.usable);
    EXPECT_EQ(got, c.window) << c.what << ": got " << Show(got);
    // With its title bar, inside the usable area, whatever the case.
    EXPECT_GE(got.y, c.usable.y) << c.what;
    EXPECT_LE(got.x + got.w, c.usable.x + c.usable.w) << c.what;
    // The sum takes y as the top of the title bar, with the window's own height starting below it.
    EXPECT_LE(got.y + kTitleBarRoom + got.h, c.usable.y + c.usable.h) << c.what;
  }
  // Far too small a display still gets the smallest window the screens are laid out for.
  const Box tiny = FirstWindow({0, 0, 150, 200});
  // The minimum size wins over fitting the display. Position is not checked for this case.
  EXPECT_EQ(tiny.w, kMinWindowWidth);
  EXPECT_EQ(tiny.h, kMinWindowHeight);
}

TEST(WindowPlacementTest, AStoredSizeKeepsItsShapeAndShrinksOnASmallerDisplay) {
  // One factor shrinks both sides: 1000x2000 has 1040 - 40 = 1000 points of height, so both halve
  // to 500x1000. The minimum comes after that, so 200x2000 becomes 100x1000 and then 180 wide,
  // giving up its shape. Here y already lies below the title bar: (1053 - 40 - 720) / 2 = 146,
  // plus 40, is 186.
  struct Case {
    const char* what;
    int w, h;
    Box usable;
    Box window;
  } const cases[] = {
      {"fits as it is", 600, 720, {0, 0, 1920, 1053}, {660, 186, 600, 720}},
      {"too tall: halved", 1000, 2000, {0, 0, 1000, 1040}, {250, 40, 500, 1000}},
      {"too wide: halved", 2000, 800, {100, 0, 1000, 1040}, {100, 340, 1000, 400}},
      {"never below the smallest window", 200, 2000, {0, 0, 1000, 1040}, {410, 40, 180, 1000}},
  };
  for (const auto& c : cases) {
    const Box got = FitStored(c.w, c.h, c.usable);
    EXPECT_EQ(got, c.window) << c.what << ": got " << Show(got);
  }
}

TEST(WindowPlacementTest, APositionOffEveryDisplayIsNotReachable) {
  const Box main{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024};
  // The window's top edge has to lie on a display with enough width showing. At x -400 a strip of
  // 140 points remains and is enough, at x 1910 only 10 remain. At y -50 most of the window is
  // visible, yet its top is out of reach.
  struct Case {
    const char* what;
    Box window;
    std::vector<Box> displays;
    bool reachable;
  } const cases[] = {
      {"on the only display", {100, 100, 540, 960}, {main}, true},
      {"left half off the display", {-400, 100, 540, 960}, {main}, true},
      {"on the second display", {2000, 100, 540, 960}, {main, right}, true},
      {"on a second display that has gone", {2000, 100, 540, 960}, {main}, false},
      {"a sliver of 10 points left on screen", {1910, 100, 540, 960}, {main}, false},
      {"its top above the display", {100, -50, 540, 960}, {main}, false},
      {"its top below the display", {100, 1075, 540, 960}, {main}, false},
      {"no display at all", {100, 100, 540, 960}, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Reachable(c.window, c.displays), c.reachable) << c.what;
}

// A mouse point in window points lands on the pixel drawn under it, whatever the display's scale.
TEST(WindowPlacementTest, AWindowPointMapsToThePixelDrawnUnderIt) {
  struct Case {
    const char* what;
    Box points, pixels;
    Vec2 point, pixel;
  };
  // Points count y downwards and pixels count it upwards, hence 960 - 60 = 900, and at double
  // scale 1920 - 120 = 1800. The scale has to come from the two sizes: 1366 * 1.25 is 1707.5, so a
  // nominal 1.25 would miss the corner at 1708. If either box is empty the scale is 1, and the
  // height that is known still flips y.
  const Case cases[] = {
      {"one to one", {0, 0, 540, 960}, {0, 0, 540, 960}, {100, 60}, {100, 900}},
      {"one to one, the far corner", {0, 0, 540, 960}, {0, 0, 540, 960}, {540, 960}, {540, 0}},
      {"twice as many pixels", {0, 0, 540, 960}, {0, 0, 1080, 1920}, {100, 60}, {200, 1800}},
      {"twice, the far corner", {0, 0, 540, 960}, {0, 0, 1080, 1920}, {540, 960}, {1080, 0}},
      {"one and a half", {0, 0, 1280, 720}, {0, 0, 1920, 1080}, {640, 360}, {960, 540}},
      {"1.25 rounded to whole pixels: the corner still reaches the corner", {0, 0, 1366, 768}, {0, 0, 1708, 960}, {1366, 768}, {1708, 0}},
      {"no drawing size yet: one to one", {0, 0, 540, 960}, {0, 0, 0, 0}, {100, 60}, {100, 900}},
      {"a minimised window: one to one", {0, 0, 0, 0}, {0, 0, 1080, 1920}, {10, 20}, {10, 1900}},
  };
  for (const Case& c : cases) {
    const Vec2 got = PointToPixel(c.point, c.points, c.pixels);
    EXPECT_FLOAT_EQ(got.x, c.pixel.x) << c.what;
    EXPECT_FLOAT_EQ(got.y, c.pixel.y) << c.what;
  }
}

TEST(WindowPlacementTest, ASoftwareSurfaceAtPointsIsStretchedOverAHiDpiWindow) {
  EXPECT_TRUE(StretchedUp({0, 0, 540, 960}, {0, 0, 1080, 1920}));
  // A single extra row of output is enough to count as stretched.
  EXPECT_TRUE(StretchedUp({0, 0, 1366, 768}, {0, 0, 1366, 769}));
  EXPECT_FALSE(StretchedUp({0, 0, 1080, 1920}, {0, 0, 1080, 1920}));
  EXPECT_FALSE(StretchedUp({0, 0, 1080, 1920}, {0, 0, 540, 960})) << "more pixels than the window: not stretched up";
  EXPECT_FALSE(StretchedUp({0, 0, 0, 0}, {0, 0, 1080, 1920})) << "no output size known";
}

}  // namespace
}  // namespace memoria::sdl
