#pragma once
// The one short notice a player gets about their files: a save that failed (play goes on, the
// last saved progress is kept) or a damaged file set aside and started afresh. Every scene holds
// one over everything else; it takes no taps, shows each kind once per run for a few real
// seconds (a pause does not hold it) and fades out. One cut short by a scene change (the splash
// giving way to the menu) is shown again in full by the next scene's.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SaveFaults.h"

namespace memoria {

class Engine;
class GameObject;
class Image;
class Text;

namespace ui {

class AvisoDatos : public Component {
 public:
  static constexpr float kSeconds = 4;  // real seconds on screen
  static constexpr float kFade = 0.4f;  // the last of them fading out
  static const char* Key(SaveFaults::Kind kind);

  // The text of a key in the current language, read when the notice shows.
  std::function<std::string(const std::string&)> texts;
  Ref<GameObject> box;
  Ref<Image> background;
  Ref<Text> label;
  // Set on the splash: what is raised while it shows waits for the menu, which follows within a
  // second, and is shown there for its full time.
  bool holdForNextScene = false;

  void Update() override;
  void NextDue(Due& due) const override;
  bool showing() const { return left_ > 0; }

 private:
  void Fade(float alpha);
  float left_ = 0;
};

// The notice on its own canvas above every other in the scene being built.
AvisoDatos* BuildAvisoDatos(Engine& engine, std::function<std::string(const std::string&)> texts);

}  // namespace ui
}  // namespace memoria
