#include "platform/services/Services.h"

#include <nlohmann/json.hpp>

#include "engine/Engine.h"

namespace memoria {

void RecordingGameServices::SignIn(SignInMode, Done done) {
  calls.push_back({"signin", "", 0});
  signedIn = !fail;
  Answer(done);
}
void RecordingGameServices::ReportProgress(const std::string& id, double percent, Done done) {
  calls.push_back({"progress", id, percent});
  Answer(done);
}
void RecordingGameServices::Increment(const std::string& id, int steps, Done done) {
  calls.push_back({"increment", id, static_cast<double>(steps)});
  Answer(done);
}
void RecordingGameServices::SetStepsAtLeast(const std::string& id, int steps, Done done) {
  calls.push_back({"steps", id, static_cast<double>(steps)});
  Answer(done);
}
void RecordingGameServices::Reveal(const std::string& id, Done done) {
  calls.push_back({"reveal", id, 0});
  Answer(done);
}

std::string TableLocalization::Text(const std::string& key) const {
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

bool TableLocalization::LoadTable(const std::string& json) {
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  std::map<std::string, std::string> loaded;
  for (const auto& [key, value] : doc.items())
    if (value.is_string()) loaded[key] = value.get<std::string>();
  texts = std::move(loaded);
  return true;
}

bool TableLocalization::SetLanguage(const std::string& code) {
  if (code.empty()) return false;
  if (!tables.empty()) {
    auto it = tables.find(code);
    if (it == tables.end() || !LoadTable(it->second)) return false;
  }
  language = code;
  LanguageChanged.Invoke();
  return true;
}

Services::Services() {
  gameServices = std::make_shared<RecordingGameServices>();
  auto recorder = std::make_shared<RecordingAnalytics>();
  analytics = recorder;
  crashReports = recorder;
  localization = std::make_shared<TableLocalization>();
}

Services& ServicesOf(Engine& engine) {
  Services& services = engine.Service<Services>();
  if (!services.content) services.content = std::make_shared<ResourceContentSystem>(engine);
  return services;
}

}  // namespace memoria
