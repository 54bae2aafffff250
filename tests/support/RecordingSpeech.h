#pragma once
// A speech service that keeps what it was asked to say, in order.
#include <string>
#include <vector>

#include "platform/services/Speech.h"

namespace memoria::testing {

class RecordingSpeech : public ISpeech {
 public:
  std::string Unavailable() const override { return unavailable; }
  void Say(const std::string& text, bool interrupt) override { said.push_back(interrupt ? "! " + text : text); }
  std::string unavailable;
  std::vector<std::string> said;  // "! " in front: said over what came before
};

}  // namespace memoria::testing
