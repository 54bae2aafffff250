#pragma once
// Routes the first touch to the interface: the control under a touch is pressed when the touch
// begins and clicked when it ends over the same control; a drag over a scroll area scrolls it.
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace memoria {

class Engine;
class Graphic;
class ScrollRect;
class Selectable;

class EventSystem {
 public:
  void Process(Engine& engine);
  // Topmost interface graphic that takes touches at a screen point (nullptr when none).
  static Graphic* Pick(Engine& engine, Vec2 screen);
  // Every drawn graphic in drawing order (canvases by sorting order, parents before children).
  static std::vector<Graphic*> GraphicsInDrawOrder(Engine& engine);

 private:
  Ref<Selectable> pressed_;
  Ref<ScrollRect> scroll_;
  Vec2 start_;
  Vec2 last_;
  bool dragging_ = false;
  int finger_ = -1;
};

}  // namespace memoria
