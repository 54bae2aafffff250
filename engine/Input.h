#pragma once
// Touches with phases and the back key, as the game reads them each frame. Backends feed raw
// events; the first mouse button acts as finger 0.
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace memoria {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// Keys the interface is driven by (Escape is the back key, above).
enum class Key { Up, Down, Left, Right, Tab, BackTab, Enter, Backspace };

struct Touch {
  int fingerId = 0;
  Vec2 position;  // screen pixels, origin bottom-left
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  int touchCount() const { return static_cast<int>(touches_.size()); }
  Touch GetTouch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }
  const std::vector<Touch>& touches() const { return touches_; }
  // The back key (Escape on desktops) went down this frame.
  bool BackPressed() const { return back_; }
  bool QuitRequested() const { return quit_; }
  // A key went down this frame.
  bool KeyPressed(Key key) const;
  bool AnyKeyPressed() const { return !keys_.empty(); }
  // Where the mouse pointer is (screen pixels), while it is over the window.
  const std::optional<Vec2>& pointer() const { return pointer_; }
  // Wheel notches this frame: positive away from the player (scroll up).
  float wheel() const { return wheel_; }
  // Text typed this frame (UTF-8), for a field that takes a name.
  const std::string& typed() const { return typed_; }
  // A field takes text: the space bar types a space instead of pressing the focused control.
  bool textEntry() const { return textEntry_; }
  void SetTextEntry(bool on) { textEntry_ = on; }

  // Raw events from the backend, applied at the start of the next frame. A press and release
  // within one frame still shows as Began in one frame and Ended in the next.
  void FeedDown(int finger, Vec2 position);
  void FeedMove(int finger, Vec2 position);
  void FeedUp(int finger, Vec2 position);
  void FeedCancel(int finger);
  void FeedBack() { pendingBack_ = true; }
  void FeedQuit() { quit_ = true; }
  void FeedKey(Key key) { pendingKeys_.push_back(key); }
  void FeedPointer(Vec2 position) { pointer_ = position; }
  void FeedPointerLeft() { pointer_.reset(); }
  void FeedWheel(float notches) { pendingWheel_ += notches; }
  void FeedText(const std::string& text) { pendingText_ += text; }

  void BeginFrame();

 private:
  struct RawEvent {
    enum class Kind { Down, Move, Up, Cancel } kind;
    int finger;
    Vec2 position;
  };
  Touch* Find(int finger);

  std::vector<Touch> touches_;
  std::deque<RawEvent> pending_;
  bool back_ = false;
  bool pendingBack_ = false;
  bool quit_ = false;
  std::vector<Key> keys_, pendingKeys_;
  std::optional<Vec2> pointer_;
  float wheel_ = 0, pendingWheel_ = 0;
  std::string typed_, pendingText_;
  bool textEntry_ = false;
};

}  // namespace memoria
