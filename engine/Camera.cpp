/*
 * Maps points between the screen and the world for an orthographic view centred on the camera's
 * position. Both directions pass through a -1 to 1 range and share HalfExtents, which takes its
 * width from aspect, so a forced ratio changes both alike.
 */
#include "engine/Camera.h"

#include "engine/Engine.h"

namespace memoria {

Camera* Camera::Main(Engine& engine) {
  for (Camera* cam : engine.FindObjectsOfType<Camera>())
    if (cam->gameObject().CompareTag("MainCamera")) return cam;
  return nullptr;
}

float Camera::aspect() const {
  if (forcedAspect_ > 0) return forcedAspect_;
  const Vec2 screen = engine().screenSize();
  return screen.y > 0 ? screen.x / screen.y : 1.0f;
}

Vec2 Camera::HalfExtents() const { return {orthographicSize * aspect(), orthographicSize}; }

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
  const Vec2 size = engine().screenSize();
  const Vec2 half = HalfExtents();
  const Vec3 cam = transform().position();
  // On a screen 800 wide, x = 600 gives 600 / 800 * 2 - 1 = 0.5, halfway from the centre to the
  // right edge. A zero width falls back to the centre.
  const float nx = size.x > 0 ? screen.x / size.x * 2 - 1 : 0;
  const float ny = size.y > 0 ? screen.y / size.y * 2 - 1 : 0;
  return {cam.x + nx * half.x, cam.y + ny * half.y, screen.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  const Vec2 size = engine().screenSize();
  const Vec2 half = HalfExtents();
  const Vec3 cam = transform().position();
  const float nx = half.x != 0 ? (world.x - cam.x) / half.x : 0;
  const float ny = half.y != 0 ? (world.y - cam.y) / half.y : 0;
  return {(nx + 1) / 2 * size.x, (ny + 1) / 2 * size.y, world.z};
}

}  // namespace memoria
