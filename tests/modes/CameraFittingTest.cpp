/*
 * Checks the two components that fit the view when a scene starts: one forces an aspect ratio on
 * the main camera, the other scales a backdrop to cover the view. Each test adjusts the fixture's
 * camera and backdrop, adds a component and runs a frame, because nothing is fitted before that
 * frame. The expected scale is the view's size divided by the picture's, plus one percent. The
 * view's height is twice the orthographic size, and its width follows from the screen's ratio.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "modes/CameraAspect.h"
#include "modes/CameraBackground.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

struct CameraFittingTest : ::testing::Test {
  // A screen of 1080 by 2160 has a ratio of 0.5, so the default view is 10 units high and 5 wide.
  World world{{1080, 2160}};
  Camera* camera = nullptr;
  GameObject* fondo = nullptr;
  SpriteRenderer* renderer = nullptr;

  void SetUp() override {
    world.OpenEmptyScene();
    GameObject* cam = world.engine.CreateObject("Main Camera");
    // The components find the camera by this tag; without it CameraAspect only logs a warning.
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 5;
    fondo = world.engine.CreateObject("Fondo");
    renderer = fondo->AddComponent<SpriteRenderer>();
  }
  // A picture of w x h world units at 100 pixels per unit.
  static SpritePtr Picture(float w, float h) {
    return std::make_shared<Sprite>(Sprite{"fondo", 0, static_cast<int>(w * 100), static_cast<int>(h * 100), 100});
  }
  CameraBackground* Fitter(bool rotate = false) {
    auto* c = world.engine.CreateObject("CameraBackground")->AddComponent<CameraBackground>();
    c->BackGround = fondo;
    c->isRotate90 = rotate;
    return c;
  }
  // Compares z as well, since fitting sets it to 0 while a backdrop left alone keeps its own.
  void ExpectScale(Vec3 expected) {
    const Vec3 s = fondo->transform().localScale();
    EXPECT_NEAR(s.x, expected.x, 1e-5);
    EXPECT_NEAR(s.y, expected.y, 1e-5);
    EXPECT_NEAR(s.z, expected.z, 1e-5);
  }
};

TEST_F(CameraFittingTest, AspectIsForcedOnTheMainCameraWhenTheSceneStarts) {
  auto* aspect = world.engine.CreateObject("CameraAspect")->AddComponent<CameraAspect>();
  EXPECT_FLOAT_EQ(aspect->wantedAspect, 1.778f);
  EXPECT_FLOAT_EQ(camera->aspect(), 0.5f) << "the screen's own ratio before the start";
  world.run.Frame();
  EXPECT_FLOAT_EQ(camera->aspect(), 1.778f);
}

TEST_F(CameraFittingTest, AspectWithoutAMainCameraOnlyWarns) {
  camera->gameObject().SetTag("Untagged");
  LogCapture log(world.engine.log());
  // A wanted ratio of 2 differs from the screen's 0.5, so a change made by mistake would show.
  world.engine.CreateObject("CameraAspect")->AddComponent<CameraAspect>()->wantedAspect = 2;
  world.run.Frame();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "cámara principal"));
  EXPECT_FLOAT_EQ(camera->aspect(), 0.5f);
}

TEST_F(CameraFittingTest, BackdropCoversTheView) {
  renderer->sprite = Picture(10, 20);
  // The odd starting scale shows that fitting replaces the old scale and does not multiply it: 5 /
  // 10 * 1.01 = 0.505 across and 10 / 20 * 1.01 = 0.505 up.
  fondo->transform().SetLocalScale({3, 4, 5});
  Fitter();
  world.run.Frame();
  ExpectScale({0.505f, 0.505f, 0});
}

TEST_F(CameraFittingTest, RotatedBackdropSwapsTheSides) {
  renderer->sprite = Picture(10, 20);
  Fitter(true);
  world.run.Frame();
  // H / w = 10 / 10, W / h = 5 / 20.
  ExpectScale({1.01f, 0.2525f, 0});
}

TEST_F(CameraFittingTest, TheWidthComesFromTheScreenNotTheForcedAspect) {
  renderer->sprite = Picture(10, 20);
  world.engine.CreateObject("CameraAspect")->AddComponent<CameraAspect>();
  Fitter();
  world.run.Frame();
  ASSERT_FLOAT_EQ(camera->aspect(), 1.778f);
  ExpectScale({0.505f, 0.505f, 0});
}

TEST_F(CameraFittingTest, FollowsTheCameraSizeAndTheScreen) {
  world.backend.SetScreenSize({1920, 1080});
  camera->orthographicSize = 3;
  renderer->sprite = Picture(4, 2);
  Fitter();
  world.run.Frame();
  // H = 6, W = 6 / 1080 * 1920 = 10.6667.
  ExpectScale({6.f / 1080 * 1920 / 4 * 1.01f, 6.f / 2 * 1.01f, 0});
}

TEST_F(CameraFittingTest, ABackdropWithoutAPictureIsLeftAlone) {
  fondo->transform().SetLocalScale({2, 3, 1});
  Fitter();
  world.run.Frame();
  ExpectScale({2, 3, 1});
}

TEST_F(CameraFittingTest, AnObjectWithoutASpriteRendererIsLeftAlone) {
  world.engine.Destroy(renderer);
  // A frame passes so that the renderer is really gone before the fitter starts.
  world.run.Frame();
  fondo->transform().SetLocalScale({2, 3, 1});
  Fitter();
  world.run.Frame();
  ExpectScale({2, 3, 1});
}

TEST_F(CameraFittingTest, NoBackdropOrAGoneOneDoesNothing) {
  renderer->sprite = Picture(10, 20);
  fondo->transform().SetLocalScale({2, 3, 1});
  auto* sinFondo = Fitter();
  sinFondo->BackGround = nullptr;
  world.run.Frame();
  ExpectScale({2, 3, 1});

  // A backdrop destroyed before the scene starts reads as none (the sanitizers watch the access).
  Ref<GameObject> gone = fondo;
  // From here on fondo dangles and only gone may be used, as a Ref turns false once its object is
  // destroyed.
  world.engine.Destroy(fondo);
  world.run.Frame();
  ASSERT_FALSE(gone);
  auto* tarde = world.engine.CreateObject("Tarde")->AddComponent<CameraBackground>();
  tarde->BackGround = gone;
  world.run.Frame();
  EXPECT_EQ(world.engine.Find("Fondo"), nullptr);
}

}  // namespace
}  // namespace memoria
