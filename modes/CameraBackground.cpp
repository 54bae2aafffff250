#include "modes/CameraBackground.h"

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"

namespace memoria {

namespace {
// A hair larger than the view so rounding never leaves a gap at the screen's edges.
constexpr float kMargen = 1.01f;
}  // namespace

void CameraBackground::LateUpdate() {
  if (engine().screenSize() != fittedTo_) ResizeBackgroundToScreen();
}

void CameraBackground::ResizeBackgroundToScreen() {
  fittedTo_ = engine().screenSize();
  GameObject* fondo = BackGround.get();
  if (!fondo) return;
  const SpriteRenderer* renderer = fondo->GetComponent<SpriteRenderer>();
  if (!renderer || !renderer->sprite) return;
  const Camera* camera = Camera::Main(engine());
  if (!camera) {
    engine().log().Warningf("CameraBackground en '{}': no hay cámara principal", gameObject().name());
    return;
  }
  const float w = renderer->sprite->worldWidth();
  const float h = renderer->sprite->worldHeight();
  const Vec2 pantalla = engine().screenSize();
  if (w <= 0 || h <= 0 || pantalla.x <= 0 || pantalla.y <= 0) {
    engine().log().Warningf("CameraBackground en '{}': fondo o pantalla sin tamaño", gameObject().name());
    return;
  }

  fondo->transform().SetLocalScale({1, 1, 1});
  // The screen's own pixels, not the camera's forced aspect, decide the width.
  const float alto = 2 * camera->orthographicSize;
  const float ancho = alto / pantalla.y * pantalla.x;
  if (isRotate90)
    fondo->transform().SetLocalScale({alto / w * kMargen, ancho / h * kMargen, 0});
  else
    fondo->transform().SetLocalScale({ancho / w * kMargen, alto / h * kMargen, 0});
}

}  // namespace memoria
