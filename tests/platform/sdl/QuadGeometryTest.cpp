#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/sdl/QuadGeometry.h"

namespace memoria::sdl {
namespace {

DrawQuad Square(float size = 100) {
  DrawQuad q;
  q.corners[0] = {0, 0};
  q.corners[1] = {size, 0};
  q.corners[2] = {size, size};
  q.corners[3] = {0, size};
  return q;
}

float Area(const Triangles& t) {
  float area = 0;
  for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3) {
    const Vec2 a = t.vertices[static_cast<std::size_t>(t.indices[i])].position;
    const Vec2 b = t.vertices[static_cast<std::size_t>(t.indices[i + 1])].position;
    const Vec2 c = t.vertices[static_cast<std::size_t>(t.indices[i + 2])].position;
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  return area;
}

// Whether any triangle of the set covers the point.
bool Covers(const Triangles& t, Vec2 p) {
  for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3) {
    const Vec2 a = t.vertices[static_cast<std::size_t>(t.indices[i])].position;
    const Vec2 b = t.vertices[static_cast<std::size_t>(t.indices[i + 1])].position;
    const Vec2 c = t.vertices[static_cast<std::size_t>(t.indices[i + 2])].position;
    const auto side = [](Vec2 p1, Vec2 p2, Vec2 q) { return (p2.x - p1.x) * (q.y - p1.y) - (q.x - p1.x) * (p2.y - p1.y); };
    const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

struct FillCase {
  const char* name;
  FillMethod method;
  int origin;
  float amount;
  float area;          // of a 100 x 100 quad
  Vec2 inside, outside;
};

class FillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTest, ShowsOnlyTheFilledPart) {
  const FillCase& c = GetParam();
  DrawQuad q = Square();
  q.texture = 1;
  q.fillMethod = c.method;
  q.fillOrigin = c.origin;
  q.fillAmount = c.amount;
  const Triangles t = BuildQuad(q);
  EXPECT_NEAR(Area(t), c.area, 0.5f);
  if (c.area > 0) {
    EXPECT_TRUE(Covers(t, c.inside));
  }
  EXPECT_FALSE(Covers(t, c.outside));
}

INSTANTIATE_TEST_SUITE_P(
    Fills, FillTest,
    ::testing::Values(FillCase{"HorizontalFromLeft", FillMethod::Horizontal, 0, 0.3f, 3000, {10, 50}, {50, 50}},
                      FillCase{"HorizontalFromRight", FillMethod::Horizontal, 1, 0.3f, 3000, {90, 50}, {50, 50}},
                      FillCase{"VerticalFromBottom", FillMethod::Vertical, 0, 0.5f, 5000, {50, 10}, {50, 90}},
                      FillCase{"VerticalFromTop", FillMethod::Vertical, 1, 0.25f, 2500, {50, 90}, {50, 50 - 1}},
                      // Clockwise from the top: a quarter is the top-right quadrant.
                      FillCase{"RadialQuarterFromTop", FillMethod::Radial360, 2, 0.25f, 2500, {75, 75}, {25, 75}},
                      // From the bottom, clockwise runs through the left side first.
                      FillCase{"RadialHalfFromBottom", FillMethod::Radial360, 0, 0.5f, 5000, {25, 50}, {75, 50}},
                      FillCase{"RadialAlmostFull", FillMethod::Radial360, 1, 0.875f, 8750, {25, 25}, {90, 60}},
                      FillCase{"Empty", FillMethod::Horizontal, 0, 0, 0, {}, {50, 50}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(QuadGeometry, TextureCoordinatesFollowTheCornersOfARotatedQuad) {
  DrawQuad q;
  // Turned a quarter: the picture's bottom-left corner sits at the quad's first corner.
  q.corners[0] = {100, 0};
  q.corners[1] = {100, 100};
  q.corners[2] = {0, 100};
  q.corners[3] = {0, 0};
  q.texture = 1;
  const Triangles t = BuildQuad(q);
  ASSERT_EQ(t.vertices.size(), 4u);
  EXPECT_EQ(t.vertices[0].position, (Vec2{100, 0}));
  EXPECT_EQ(t.vertices[0].uv, (Vec2{0, 1}));  // bottom-left of the picture (v = 0 is its top)
  EXPECT_EQ(t.vertices[2].position, (Vec2{0, 100}));
  EXPECT_EQ(t.vertices[2].uv, (Vec2{1, 0}));
}

TEST(QuadGeometry, RoundedPanelLeavesItsCornersOut) {
  DrawQuad q = Square(200);
  q.cornerRadius = 40;
  const Triangles t = BuildQuad(q);
  EXPECT_FALSE(Covers(t, {3, 3}));
  EXPECT_FALSE(Covers(t, {197, 197}));
  EXPECT_TRUE(Covers(t, {100, 100}));
  EXPECT_TRUE(Covers(t, {100, 1}));   // the straight edges are kept
  EXPECT_TRUE(Covers(t, {40, 40}));   // inside the arc
  // A square minus four corners of (r^2 - pi r^2 / 4).
  EXPECT_NEAR(Area(t), 200 * 200 - 4 * (1 - 3.14159f / 4) * 40 * 40, 60);
}

// A solid panel with round corners that is also filled (a progress bar): the fill cuts its
// rounded outline, it does not show the whole panel.
struct RoundedFillCase {
  const char* name;
  FillMethod method;
  int origin;
  float amount;
  Vec2 inside, outside;
};

class RoundedFillTest : public ::testing::TestWithParam<RoundedFillCase> {};

TEST_P(RoundedFillTest, CutsTheRoundedOutline) {
  const RoundedFillCase& c = GetParam();
  // 400 x 40, ends of radius 20: a pill, as the splash's progress bar.
  DrawQuad q = Square(400);
  q.corners[2].y = q.corners[3].y = 40;
  q.cornerRadius = 20;
  DrawQuad full = q;
  q.fillMethod = c.method;
  q.fillOrigin = c.origin;
  q.fillAmount = c.amount;
  const Triangles t = BuildQuad(q), whole = BuildQuad(full);
  EXPECT_TRUE(Covers(t, c.inside));
  EXPECT_FALSE(Covers(t, c.outside));
  EXPECT_FALSE(Covers(t, {1, 1})) << "the rounded end stays rounded";
  EXPECT_FALSE(Covers(t, {399, 39}));
  // The cut keeps the pill's shape: what is shown is at most the share of the whole.
  EXPECT_LT(Area(t), Area(whole) * std::min(1.0f, c.amount + 0.05f));
  EXPECT_GT(Area(t), Area(whole) * (c.amount - 0.1f));
}

INSTANTIATE_TEST_SUITE_P(
    Fills, RoundedFillTest,
    ::testing::Values(RoundedFillCase{"FromLeft", FillMethod::Horizontal, 0, 0.3f, {100, 20}, {140, 20}},
                      RoundedFillCase{"FromRight", FillMethod::Horizontal, 1, 0.3f, {300, 20}, {260, 20}},
                      RoundedFillCase{"FromBottom", FillMethod::Vertical, 0, 0.5f, {200, 10}, {200, 30}},
                      RoundedFillCase{"FromTop", FillMethod::Vertical, 1, 0.25f, {200, 35}, {200, 20}},
                      RoundedFillCase{"RadialHalfFromTop", FillMethod::Radial360, 2, 0.5f, {300, 20}, {100, 20}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(QuadGeometry, FilledPartIsThePixelsTheFillReaches) {
  struct Case {
    FillMethod method;
    int origin;
    float amount;
    PixelRect part;
  };
  // Rows count from the top: a vertical fill from the bottom (origin 0) shows the last rows.
  for (const Case& c : {Case{FillMethod::Horizontal, 0, 0.25f, {0, 0, 50, 40}}, Case{FillMethod::Horizontal, 1, 0.25f, {150, 0, 50, 40}},
                        Case{FillMethod::Vertical, 0, 0.25f, {0, 30, 200, 10}}, Case{FillMethod::Vertical, 1, 0.25f, {0, 0, 200, 10}},
                        Case{FillMethod::Horizontal, 0, 1.0f, {0, 0, 200, 40}}, Case{FillMethod::Horizontal, 0, 0.0f, {0, 0, 0, 40}},
                        Case{FillMethod::Radial360, 0, 0.3f, {0, 0, 200, 40}}}) {
    DrawQuad q = Square();
    q.fillMethod = c.method;
    q.fillOrigin = c.origin;
    q.fillAmount = c.amount;
    const PixelRect r = FilledPart(q, 200, 40);
    EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}), (std::array<int, 4>{c.part.x, c.part.y, c.part.w, c.part.h}))
        << static_cast<int>(c.method) << " origin " << c.origin << " amount " << c.amount;
  }
}

}  // namespace
}  // namespace memoria::sdl
