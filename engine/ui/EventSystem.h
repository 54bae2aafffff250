#pragma once
// Routes the first touch to the interface: the control under a touch is pressed when the touch
// begins and clicked when it ends over the same control; a drag over a scroll area scrolls it.
// The mouse pointer marks the control under it as hovered and its wheel scrolls the area under
// it. The keyboard moves a visible focus between the controls that can be reached now (not
// covered by a panel): Tab and Shift+Tab in reading order, the arrow keys by direction; Enter
// clicks the focused control; left and right move a focused slider.
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/Selectable.h"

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
  // Controls a touch could reach now: active, interactable and on top at their centre.
  static std::vector<Selectable*> Reachable(Engine& engine);

  // The keyboard focus; shown only after a key was pressed, until the next touch.
  Selectable* focused() const { return focused_.get(); }
  bool focusVisible() const { return focusVisible_ && focused_; }
  void SetFocus(Selectable* s) { focused_ = s; }
  // Another mark takes the keyboard (the board's): the interface's ring goes until the next key
  // the interface answers.
  void HideFocus() { focusVisible_ = false; }
  // A component that wants the arrow keys and Enter for itself in the next frame (the board)
  // says so each frame; the interface then keeps only Tab.
  void TakeArrowsNextFrame() { arrowsTakenNext_ = true; }

 private:
  void Keys(Engine& engine);
  void Pointer(Engine& engine);
  Ref<Selectable> focused_;
  Ref<Selectable> hovered_;
  bool focusVisible_ = false;
  bool arrowsTaken_ = false, arrowsTakenNext_ = false;
  Ref<Selectable> pressed_;
  Ref<ScrollRect> scroll_;
  Vec2 start_;
  Vec2 last_;
  bool dragging_ = false;
  int finger_ = -1;
};

}  // namespace memoria
