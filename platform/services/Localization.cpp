/*
 * Keeps one table per language and answers lookups from a copy of the chosen one. AddLanguage only
 * stores a table; SetLanguage copies it into `texts`, which is all that Text reads. So a language
 * added or replaced shows nothing new until SetLanguage is called with its code. The default and
 * device languages are only answers to a question: neither is applied here.
 */
#include "platform/services/Localization.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace memoria {
namespace {

bool ParseTable(const std::string& json, std::map<std::string, std::string>& out) {
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  // Parsing runs with exceptions off, so malformed text arrives as a discarded value.
  if (doc.is_discarded() || !doc.is_object()) return false;
  // Filled apart from `out`, so a failure leaves the caller's table untouched. Entries that are
  // not strings are skipped without failing the rest.
  std::map<std::string, std::string> loaded;
  for (const auto& [key, value] : doc.items())
    if (value.is_string()) loaded[key] = value.get<std::string>();
  out = std::move(loaded);
  return true;
}

}  // namespace

bool ILocalization::Offers(const std::string& code) const {
  const auto langs = Languages();
  return std::any_of(langs.begin(), langs.end(), [&](const LanguageInfo& l) { return l.code == code; });
}

std::string LanguageOfLocale(const std::string& locale) {
  std::string code;
  for (char c : locale) {
    // "es-MX" stops at the hyphen and gives "es"; "C.UTF-8" stops at the dot and gives "c", which
    // the check below turns into empty.
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (code == "c" || code == "posix") return {};
  return code;
}

std::string EnvironmentLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  return {};
}

bool TableLocalization::AddLanguage(const LanguageInfo& info, const std::string& tableJson) {
  Entry entry{info, {}};
  if (info.code.empty() || !ParseTable(tableJson, entry.table)) return false;
  auto same = [&](const Entry& e) { return e.info.code == info.code; };
  // A code added again replaces its entry in place, so the order of the list holds.
  if (auto it = std::find_if(languages_.begin(), languages_.end(), same); it != languages_.end()) *it = std::move(entry);
  else languages_.push_back(std::move(entry));
  return true;
}

std::string TableLocalization::Text(const std::string& key) const {
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

std::vector<LanguageInfo> TableLocalization::Languages() const {
  std::vector<LanguageInfo> out;
  for (const auto& e : languages_) out.push_back(e.info);
  // With a single table the current language is the only one listed, so Offers accepts just that
  // code although SetLanguage takes any that is not empty.
  if (out.empty()) out.push_back({language, language});
  return out;
}

std::string TableLocalization::DefaultLanguage() const {
  if (!default_.empty() && Offers(default_)) return default_;
  return languages_.empty() ? language : languages_.front().info.code;
}

std::string TableLocalization::DeviceLanguage() const {
  const std::string code = LanguageOfLocale(deviceLocale_);
  return !code.empty() && Offers(code) ? code : std::string();
}

bool TableLocalization::LoadTable(const std::string& json) { return ParseTable(json, texts); }

bool TableLocalization::SetLanguage(const std::string& code) {
  if (code.empty()) return false;
  if (!languages_.empty()) {
    auto it = std::find_if(languages_.begin(), languages_.end(), [&](const Entry& e) { return e.info.code == code; });
    if (it == languages_.end()) return false;
    // A copy, so later edits to `texts` or a LoadTable do not reach the stored table.
    texts = it->table;
  }
  language = code;
  // Raised last, so listeners already read the new texts and code. Choosing the current language
  // again raises it too.
  LanguageChanged.Invoke(*this);
  return true;
}

}  // namespace memoria
