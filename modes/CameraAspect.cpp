/*
 * Sets the main camera's aspect once at start; without a main camera it only logs a warning.
 */
#include "modes/CameraAspect.h"

#include "engine/Camera.h"
#include "engine/Engine.h"

namespace memoria {

void CameraAspect::Start() {
  if (Camera* camera = Camera::Main(engine())) camera->SetAspect(wantedAspect);
  else engine().log().Warningf("CameraAspect en '{}': no hay cámara principal", gameObject().name());
}

}  // namespace memoria
