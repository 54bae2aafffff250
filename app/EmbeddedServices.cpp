#include "app/EmbeddedServices.h"

#include <cstdlib>

#include "engine/Engine.h"
#include "platform/services/EmbeddedGameServices.h"
#include "platform/services/JsonLinesAnalytics.h"
#include "platform/services/Services.h"

namespace memoria {

std::string DeviceLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return std::string(value).rfind("es", 0) == 0 ? "es" : "en";
  }
  return "en";
}

void InstallEmbeddedServices(Engine& engine) {
  Services& services = ServicesOf(engine);
  const auto data = engine.dataFolder();
  if (auto file = engine.resources().Resolve("Config/remote_config", {".json"}))
    services.remoteConfig = std::make_shared<FileRemoteConfig>(*file, engine.log());
  else
    engine.log().Warning("Sin configuración remota incluida: los servicios quedan no disponibles");
  auto analytics = std::make_shared<JsonLinesAnalytics>(data / "analytics.jsonl", data / "crashes.jsonl");
  services.analytics = analytics;
  services.crashReports = analytics;
  services.gameServices = std::make_shared<EmbeddedGameServices>(data / "achievements.json", engine.mainThread(), engine.log());

  auto localization = std::make_shared<TableLocalization>();
  for (const char* code : {"es", "en"})
    if (auto table = engine.resources().LoadText(std::string("Idiomas/") + code)) localization->tables[code] = table->text;
  if (!localization->SetLanguage(DeviceLanguage())) localization->SetLanguage("es");
  services.localization = localization;
}

}  // namespace memoria
