#pragma once
// The desktop's speech service, as the game's announcements see it: say a text now, or say
// why there is no voice (the setting then shows greyed with that reason).
#include <string>

namespace memoria {

class ISpeech {
 public:
  virtual ~ISpeech() = default;
  // Empty when texts can be spoken; else why not, for the player.
  virtual std::string Unavailable() const = 0;
  // Speaks `text`; `interrupt` first stops what is being said (the focus has moved on).
  virtual void Say(const std::string& text, bool interrupt) = 0;
};

class NoSpeech : public ISpeech {
 public:
  explicit NoSpeech(std::string reason = "no speech service") : reason_(std::move(reason)) {}
  std::string Unavailable() const override { return reason_; }
  void Say(const std::string&, bool) override {}

 private:
  std::string reason_;
};

}  // namespace memoria
