/*
 * Turns queued raw touch events into the state the game reads during a frame. The touch feeds just
 * append to a queue; BeginFrame publishes the back key, keys, wheel and text, then applies touch
 * events in arrival order until one targets a touch that began in this same call. That event and
 * those behind it wait for the next call.
 */
#include "engine/Input.h"

#include <algorithm>

namespace memoria {

bool Input::KeyPressed(Key key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

void Input::FeedDown(int finger, Vec2 position) { pending_.push_back({RawEvent::Kind::Down, finger, position}); }
void Input::FeedMove(int finger, Vec2 position) { pending_.push_back({RawEvent::Kind::Move, finger, position}); }
void Input::FeedUp(int finger, Vec2 position) { pending_.push_back({RawEvent::Kind::Up, finger, position}); }
void Input::FeedCancel(int finger) { pending_.push_back({RawEvent::Kind::Cancel, finger, {}}); }

Touch* Input::Find(int finger) {
  for (auto& t : touches_)
    if (t.fingerId == finger) return &t;
  return nullptr;
}

void Input::BeginFrame() {
  // Touches that ended last frame are gone; the rest are stationary until an event says otherwise.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) t.phase = TouchPhase::Stationary;
  back_ = pendingBack_;
  pendingBack_ = false;
  keys_ = std::move(pendingKeys_);
  // A moved-from container has an unspecified state, so it is cleared before it collects again.
  pendingKeys_.clear();
  wheel_ = pendingWheel_;
  pendingWheel_ = 0;
  typed_ = std::move(pendingText_);
  pendingText_.clear();

  while (!pending_.empty()) {
    const RawEvent e = pending_.front();
    Touch* existing = Find(e.finger);
    if (e.kind == RawEvent::Kind::Down) {
      if (existing && existing->phase == TouchPhase::Began) break;  // second press of a finger: next frame
      if (existing) {
        // A press for a finger already listed reuses its entry, so no finger appears twice.
        existing->position = e.position;
        existing->phase = TouchPhase::Began;
      } else {
        touches_.push_back({e.finger, e.position, TouchPhase::Began});
      }
    } else if (existing) {
      // A touch that began this frame keeps Began; its move or release shows next frame.
      if (existing->phase == TouchPhase::Began) break;
      // Cancel is queued with an empty position, so the last known one stays.
      existing->position = e.kind == RawEvent::Kind::Cancel ? existing->position : e.position;
      existing->phase = e.kind == RawEvent::Kind::Move     ? TouchPhase::Moved
                        : e.kind == RawEvent::Kind::Up     ? TouchPhase::Ended
                                                           : TouchPhase::Canceled;
    }
    // Reached by events that were applied or that named an unknown finger. A break above leaves
    // its event at the front, which also holds back later events of other fingers and keeps the
    // order.
    pending_.pop_front();
  }
}

}  // namespace memoria
