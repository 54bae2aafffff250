#pragma once
// A small animator: named clips with a length, triggers and flags that move between them. A clip
// may drive cosmetic properties through its apply function; rules only read clip lengths.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace memoria {

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds of game time
  bool loop = false;
  // Applies the clip at `t` seconds from its start (cosmetic: positions, scales, alpha).
  std::function<void(GameObject&, float t)> apply;
  // When a non-looping clip ends, move on to this clip ("" stays on the last frame).
  std::string next;
};

struct AnimatorTransition {
  std::string from;  // "" = from any clip
  std::string to;
  std::string trigger;   // fires when this trigger is set, or
  std::string flag;      // when this flag has the given value
  bool flagValue = true;
};

class Animator : public Component {
 public:
  void AddClip(AnimationClip clip);
  void AddTransition(AnimatorTransition transition) { transitions_.push_back(std::move(transition)); }
  // The clip played when the animator first runs.
  std::string defaultClip;

  void Play(const std::string& clip);
  void SetTrigger(const std::string& name) { triggers_.insert(name); }
  void ResetTrigger(const std::string& name) { triggers_.erase(name); }
  void SetBool(const std::string& name, bool value) { flags_[name] = value; }
  bool GetBool(const std::string& name) const;

  const std::string& currentClip() const { return current_; }
  // Length of the clip now playing (0 when none), as the "current clip info" of the base layer.
  float currentClipLength() const;
  float currentTime() const { return time_; }
  bool HasClip(const std::string& name) const { return clips_.contains(name); }

  void OnEnable() override;
  void Update() override;
  void NextDue(Due& due) const override;

 private:
  void Enter(const std::string& clip);
  void Apply();
  std::map<std::string, AnimationClip> clips_;
  std::vector<AnimatorTransition> transitions_;
  std::set<std::string> triggers_;
  std::map<std::string, bool> flags_;
  std::string current_;
  float time_ = 0;
};

}  // namespace memoria
