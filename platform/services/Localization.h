#pragma once
// Texts by key in the current language.
#include <string>

#include "engine/Event.h"

namespace memoria {

class ILocalization {
 public:
  virtual ~ILocalization() = default;
  // The key itself when it has no text, so a missing entry shows rather than vanishes.
  virtual std::string Text(const std::string& key) const = 0;
  virtual std::string CurrentLanguage() const = 0;
  virtual bool SetLanguage(const std::string& code) = 0;
  Event<> LanguageChanged;
};

}  // namespace memoria
