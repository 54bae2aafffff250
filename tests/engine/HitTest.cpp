/*
 * Checks how points are matched to boxes in the world and how a camera converts between pixels and
 * world units. The fixture opens an empty scene, and each test places its objects through their
 * transforms, then asks for the collider under a point or converts a point. The box tests query
 * straight after placing, without running a frame, so changes to a transform or to the active
 * state must count at once.
 */
#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Physics2D.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct HitTest : ::testing::Test {
  World world{{1000, 1000}};
  void SetUp() override { world.OpenEmptyScene(); }
  // The size is in the object's own space; scale, rotation and any parent are applied on top of
  // it.
  BoxCollider2D* Box(const std::string& name, Vec3 pos, float rotation, Vec3 scale, Vec2 size,
                     Transform* parent = nullptr) {
    GameObject* o = world.engine.CreateObject(name, parent);
    o->transform().SetLocalPosition(pos);
    o->transform().SetLocalRotation(rotation);
    o->transform().SetLocalScale(scale);
    auto* box = o->AddComponent<BoxCollider2D>();
    box->size = size;
    return box;
  }
};

TEST_F(HitTest, RotatedAndScaledBoxes) {
  // A 2 x 1 box scaled 2 in x (4 x 1 in the world) and turned 90 degrees: it stands 1 wide, 4 tall.
  Box("tall", {10, 10}, 90, {2, 1, 1}, {2, 1});
  // The box spans x 9.5 to 10.5 and y 8 to 12. Point (11.5, 10) would be inside if the turn were
  // ignored, and (10, 11.9) would be outside.
  struct Case {
    Vec2 point;
    bool hit;
  } cases[] = {
      {{10, 10}, true},    {{10, 11.9f}, true}, {{10, 8.1f}, true},    {{10.45f, 10}, true},
      {{11.5f, 10}, false}, {{10, 12.2f}, false}, {{10.6f, 10}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<bool>(Physics2D::Raycast(world.engine, c.point)), c.hit) << c.point.x << "," << c.point.y;
  }
}

TEST_F(HitTest, ChildBoxFollowsAParentTurnedAboutAPoint) {
  GameObject* board = world.engine.CreateObject("board");
  Box("card", {2, 0}, 0, {1, 1, 1}, {1, 1}, &board->transform());
  board->transform().SetLocalScale({2, 2, 1});  // card now at (4, 0), 2 x 2
  board->transform().RotateAround({0, 0, 0}, 90);  // card now at (0, 4)
  EXPECT_TRUE(Physics2D::Raycast(world.engine, {0, 4}));
  // The turned card covers x -1 to 1 and y 3 to 5, so this point is just inside a corner and (1.2,
  // 4) just outside an edge.
  EXPECT_TRUE(Physics2D::Raycast(world.engine, {0.9f, 4.9f}));
  EXPECT_FALSE(Physics2D::Raycast(world.engine, {4, 0}));
  EXPECT_FALSE(Physics2D::Raycast(world.engine, {1.2f, 4}));
}

TEST_F(HitTest, TopmostBoxWinsAndInactiveOrZeroScaleBoxesAreSkipped) {
  auto* back = Box("back", {0, 0, 1}, 0, {1, 1, 1}, {2, 2});
  auto* front = Box("front", {0, 0, -1}, 0, {1, 1, 1}, {2, 2});
  // Both boxes cover the origin, and the one with the smaller z wins: -1 beats 1.
  EXPECT_EQ(Physics2D::Raycast(world.engine, {0, 0}).collider, front);
  front->gameObject().SetActive(false);
  EXPECT_EQ(Physics2D::Raycast(world.engine, {0, 0}).collider, back);
  // The origin is still this box's centre, but a box of zero width and height has no area to hit.
  back->transform().SetLocalScale({0, 0, 1});
  EXPECT_FALSE(Physics2D::Raycast(world.engine, {0, 0}));
}

TEST_F(HitTest, CameraScreenToWorldAndBack) {
  GameObject* cam = world.engine.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->transform().SetPosition({3, 4, -10});
  auto* camera = cam->AddComponent<Camera>();
  camera->orthographicSize = 5;
  world.backend.SetScreenSize({1000, 2000});
  world.run.Frame();
  ASSERT_EQ(Camera::Main(world.engine), camera);
  const Vec3 centre = camera->ScreenToWorldPoint({500, 1000, 0});
  EXPECT_FLOAT_EQ(centre.x, 3);
  EXPECT_FLOAT_EQ(centre.y, 4);
  const Vec3 corner = camera->ScreenToWorldPoint({0, 0, 0});
  // The aspect is 1000 / 2000 = 0.5, so the view reaches 5 units up and down but 2.5 to each side.
  EXPECT_FLOAT_EQ(corner.x, 3 - 2.5f);  // half width = size * aspect
  EXPECT_FLOAT_EQ(corner.y, -1);
  const Vec3 back = camera->WorldToScreenPoint({4, 6, 0});
  // 2000 pixels show 10 units, or 200 pixels per unit. The point lies 1 right of and 2 above the
  // camera: 500 + 200 = 700 and 1000 + 400 = 1400.
  EXPECT_FLOAT_EQ(back.x, 700);
  EXPECT_FLOAT_EQ(back.y, 1400);
}

}  // namespace
}  // namespace memoria
