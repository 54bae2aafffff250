/*
 * Plays one named clip at a time and advances it by the frame's delta time. The setters only
 * record triggers and flags; Update takes them up, trying the transitions first and advancing the
 * clip only when none of them fires. Changes of clip go through Enter, which resets the clip's
 * time and applies the pose at 0 straight away. NextDue tells the engine whether another frame is
 * wanted.
 */
#include "engine/Animator.h"

#include <cmath>

#include "engine/Engine.h"

namespace memoria {

void Animator::AddClip(AnimationClip clip) {
  if (defaultClip.empty()) defaultClip = clip.name;
  // The key is read before the assignment moves the clip; an earlier clip of the same name is
  // replaced.
  clips_[clip.name] = std::move(clip);
}

bool Animator::GetBool(const std::string& name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second;
}

float Animator::currentClipLength() const {
  auto it = clips_.find(current_);
  return it == clips_.end() ? 0 : it->second.length;
}

void Animator::Play(const std::string& clip) {
  if (!clips_.contains(clip)) {
    engine().log().Warningf("Animator de '{}': no existe el clip '{}'", gameObject().name(), clip);
    return;
  }
  Enter(clip);
}

void Animator::Enter(const std::string& clip) {
  current_ = clip;
  time_ = 0;
  Apply();
}

void Animator::OnEnable() {
  if (current_.empty() && !defaultClip.empty() && clips_.contains(defaultClip)) Enter(defaultClip);
}

void Animator::Apply() {
  auto it = clips_.find(current_);
  if (it != clips_.end() && it->second.apply) it->second.apply(gameObject(), time_);
}

void Animator::NextDue(Due& due) const {
  const double now = engine().time().time();
  if (!triggers_.empty() || (current_.empty() && clips_.contains(defaultClip))) return due.AtGame(now);
  auto it = clips_.find(current_);
  if (it == clips_.end()) return;
  // A clip with a length plays frame by frame, even through a stretch that holds still.
  const AnimationClip& clip = it->second;
  if (clip.length > 0 && (clip.loop || time_ < clip.length)) due.AtGame(now);
}

void Animator::Update() {
  if (current_.empty() && clips_.contains(defaultClip)) Enter(defaultClip);
  for (const auto& t : transitions_) {
    if (!t.from.empty() && t.from != current_) continue;
    const bool byTrigger = !t.trigger.empty() && triggers_.contains(t.trigger);
    // Without the current_ test a flag that stays set would restart its target clip on every
    // frame. A trigger is used up by firing, so it may restart the clip already playing.
    const bool byFlag = !t.flag.empty() && GetBool(t.flag) == t.flagValue && current_ != t.to;
    if (byTrigger || byFlag) {
      if (byTrigger) triggers_.erase(t.trigger);
      Enter(t.to);
      return;
    }
  }
  auto it = clips_.find(current_);
  if (it == clips_.end()) return;
  const AnimationClip& clip = it->second;
  time_ += engine().time().deltaTime();
  if (clip.length > 0 && time_ >= clip.length) {
    if (clip.loop) {
      // Keeps the overshoot: with length 2, a time of 2.5 continues at 0.5.
      time_ = std::fmod(time_, clip.length);
    } else {
      time_ = clip.length;
      Apply();
      if (!clip.next.empty() && clips_.contains(clip.next)) Enter(clip.next);
      return;
    }
  }
  Apply();
}

}  // namespace memoria
