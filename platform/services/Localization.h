#pragma once
// Texts by key in the current language, the languages offered (each with its own name), the
// default language, the device's language and a notice on every change.
#include <map>
#include <string>
#include <vector>

#include "engine/Event.h"

namespace memoria {

struct LanguageInfo {
  std::string code;        // "es", "en", ...
  std::string nativeName;  // the language's own name ("Español", "English")
  bool operator==(const LanguageInfo&) const = default;
};

class ILocalization {
 public:
  virtual ~ILocalization() = default;
  // The key itself when it has no text, so a missing entry shows rather than vanishes.
  virtual std::string Text(const std::string& key) const = 0;
  // Offered languages, in the order the language panel lists them.
  virtual std::vector<LanguageInfo> Languages() const = 0;
  virtual bool Offers(const std::string& code) const;
  virtual std::string DefaultLanguage() const = 0;
  // The device's language when it is offered; empty otherwise.
  virtual std::string DeviceLanguage() const = 0;
  virtual std::string CurrentLanguage() const = 0;
  // Switches every text to `code`; false (nothing changed) for a language not offered.
  virtual bool SetLanguage(const std::string& code) = 0;
  // Raised after every successful switch, with the package itself.
  Event<ILocalization&> LanguageChanged;
};

// Texts from one flat key-to-text table per language. With no language added it is a single
// table (`texts`) that answers to any code, which is what small tests want.
class TableLocalization : public ILocalization {
 public:
  std::map<std::string, std::string> texts;  // the current language's table
  std::string language = "es";

  // A language with its table (a flat JSON object of key to text); false when malformed.
  bool AddLanguage(const LanguageInfo& info, const std::string& tableJson);
  void SetDefaultLanguage(const std::string& code) { default_ = code; }
  // The device locale as the system writes it ("pt_BR.UTF-8", "es", "C").
  void SetDeviceLocale(const std::string& locale) { deviceLocale_ = locale; }

  std::string Text(const std::string& key) const override;
  std::vector<LanguageInfo> Languages() const override;
  std::string DefaultLanguage() const override;
  std::string DeviceLanguage() const override;
  std::string CurrentLanguage() const override { return language; }
  bool SetLanguage(const std::string& code) override;

  // Replaces `texts` by a flat JSON object of key to text; false (nothing changed) when malformed.
  bool LoadTable(const std::string& json);

 private:
  struct Entry {
    LanguageInfo info;
    std::map<std::string, std::string> table;
  };
  std::vector<Entry> languages_;
  std::string default_;
  std::string deviceLocale_;
};

// The language part of a locale ("pt_BR.UTF-8" -> "pt"); empty for "C", "POSIX" and nothing.
std::string LanguageOfLocale(const std::string& locale);
// The locale the environment names (LC_ALL, LC_MESSAGES, then LANG), as written there.
std::string EnvironmentLocale();

}  // namespace memoria
