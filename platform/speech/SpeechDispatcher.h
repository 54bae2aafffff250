#pragma once
// Speech through speech-dispatcher (libspeechd): one connection for the game's life.
#include <memory>
#include <string>

#include "platform/services/Speech.h"

namespace memoria {

class SpeechDispatcher : public ISpeech {
 public:
  // Connects at once; without a running (or startable) service the voice is unavailable.
  explicit SpeechDispatcher(const std::string& client = "memoria");
  ~SpeechDispatcher() override;
  SpeechDispatcher(const SpeechDispatcher&) = delete;
  SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

  std::string Unavailable() const override { return error_; }
  void Say(const std::string& text, bool interrupt) override;

 private:
  struct Connection;  // libspeechd's, which cannot be named ahead of its header
  std::unique_ptr<Connection> connection_;
  std::string error_;
};

}  // namespace memoria
