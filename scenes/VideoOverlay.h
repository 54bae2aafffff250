#pragma once
// The simulated ad network's video: a full-screen overlay over everything, with a countdown in
// real time (game time is frozen while it plays) and a close control. Closing before the end,
// by the control or the back key, is "closed early"; at the end the reward is earned and the
// overlay closes by itself.
#include "engine/Component.h"
#include "engine/Ref.h"
#include "platform/services/AdNetwork.h"

namespace memoria {

class Text;

namespace scenes {

class VideoOverlay : public Component {
 public:
  static constexpr const char* kObjectName = "VideoOverlay";
  VideoShow show;
  Ref<Text> cuenta;
  Ref<GameObject> barra;  // the part still to play, shrinking
  double restante = 0;

  void Start() override;
  void Update() override;
  void NextDue(Due& due) const override;
  void Cerrar();

 private:
  void Terminar(bool watched);
  bool terminado_ = false;
};

// Puts the overlay up for one video.
void ShowVideoOverlay(Engine& engine, VideoShow show);

}  // namespace scenes
}  // namespace memoria
