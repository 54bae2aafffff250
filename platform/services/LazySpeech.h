#pragma once
// Connects to the speech service only when something asks for it (the setting is on, or the
// settings panel asks whether there is a voice), so a game that never speaks starts no service.
#include <functional>
#include <memory>

#include "platform/services/Speech.h"

namespace memoria {

class LazySpeech : public ISpeech {
 public:
  using Factory = std::function<std::unique_ptr<ISpeech>()>;
  explicit LazySpeech(Factory factory) : factory_(std::move(factory)) {}
  std::string Unavailable() const override { return Get().Unavailable(); }
  void Say(const std::string& text, bool interrupt) override { Get().Say(text, interrupt); }

 private:
  ISpeech& Get() const {
    if (!speech_) speech_ = factory_ ? factory_() : nullptr;
    if (!speech_) speech_ = std::make_unique<NoSpeech>();
    return *speech_;
  }
  Factory factory_;
  mutable std::unique_ptr<ISpeech> speech_;
};

}  // namespace memoria
