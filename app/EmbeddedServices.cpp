/*
 * Fills the engine's Services with implementations that work from bundled resources, the data
 * folder and this process. InstallEmbeddedServices makes one network switch and shares it between
 * the remote values and the deck cache, so both see the same state. LoadLanguages reads the
 * language list first and then one text table for each code in it. Missing files are logged and
 * worked around instead of being returned as errors, so the caller gets no result to check.
 */
#include "app/EmbeddedServices.h"

#include <nlohmann/json.hpp>

#include "data/AchievementIds.h"
#include "engine/Engine.h"
#include "platform/services/DeckCache.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/services/EmbeddedGameServices.h"
#include "platform/services/JsonLinesAnalytics.h"
#include "platform/services/Services.h"
#if MEMORIA_HAVE_SDL
#include "platform/sdl/SdlDesktop.h"
#endif

namespace memoria {
namespace {

constexpr const char* kLanguageList = "Idiomas/idiomas";

// A language whose table is missing or refused is logged and passed over, so a bad file costs one
// language and not the start. The result is never null, but it may hold no language.
std::shared_ptr<TableLocalization> LoadLanguages(Engine& engine) {
  auto localization = std::make_shared<TableLocalization>();
  localization->SetDeviceLocale(EnvironmentLocale());
  std::vector<LanguageInfo> offered;
  std::string fallback;
  if (auto list = engine.resources().LoadText(kLanguageList)) {
    // The third argument turns exceptions off: malformed text gives a discarded value, which fails
    // is_object() below and ends in the logged branch.
    const auto doc = nlohmann::json::parse(list->text, nullptr, false);
    if (doc.is_object() && doc.contains("languages") && doc["languages"].is_array()) {
      // The code names the table file, so an entry with an empty code is dropped; one without a
      // name shows its code instead.
      for (const auto& l : doc["languages"])
        if (l.is_object() && l.value("code", "") != "") offered.push_back({l.value("code", ""), l.value("name", l.value("code", ""))});
      fallback = doc.value("default", "");
    } else {
      engine.log().Errorf("Lista de idiomas inválida ({})", kLanguageList);
    }
  }
  for (const auto& info : offered) {
    // A code of "es" loads the resource "Idiomas/es".
    auto table = engine.resources().LoadText(std::string("Idiomas/") + info.code);
    if (!table || !localization->AddLanguage(info, table->text))
      engine.log().Errorf("Tabla de textos ausente o inválida para '{}'", info.code);
  }
  localization->SetDefaultLanguage(fallback);
  // Until the start-up sequence picks one: the device's language, else the default.
  const std::string device = localization->DeviceLanguage();
  if (device.empty() || !localization->SetLanguage(device)) localization->SetLanguage(localization->DefaultLanguage());
  return localization;
}

}  // namespace

void InstallEmbeddedServices(Engine& engine, const ServiceOptions& options) {
  Services& services = ServicesOf(engine);
  const auto data = engine.dataFolder();
  auto network = std::make_shared<SwitchNetwork>(!options.offline);
  services.network = network;

  auto hosted = std::make_shared<EmbeddedHostedServices>(engine.mainThread());
  hosted->SetFailing(options.servicesDown);
  services.hosted = hosted;
  if (auto file = engine.resources().Resolve("Config/remote_config", {".json"})) {
    services.remoteConfig = std::make_shared<FileRemoteConfig>(
        *file, engine.log(), &engine.mainThread(),
        FileRemoteConfig::Options{data / "remote_config.json", options.remoteValues, network});
  } else {
    engine.log().Warning("Sin configuración remota incluida: los servicios quedan no disponibles");
    // Replaces the hosted services made above, so on this path servicesDown makes no difference,
    // and remoteConfig is left as it was.
    services.hosted = std::make_shared<NoHostedServices>();
  }
  auto auth = std::make_shared<EmbeddedAuth>(data / "identity.json", engine.log(), &engine.saveFaults());
  auth->SetFailing(options.offline);
  services.auth = auth;
  services.documents = std::make_shared<EmbeddedDocumentStore>();
  services.push = std::make_shared<LocalPushMessaging>(engine.mainThread());
  services.urlOpener = std::make_shared<DesktopUrlOpener>(engine.log());
#if MEMORIA_HAVE_SDL
  services.share = std::make_shared<ClipboardShare>(engine.log());
  services.display = std::make_shared<DesktopDisplay>();
#endif

  auto analytics = std::make_shared<JsonLinesAnalytics>(data / "analytics.jsonl", data / "crashes.jsonl");
  // One object serves as both analytics and crash reports, and writes them to two separate files.
  services.analytics = analytics;
  services.crashReports = analytics;
  auto gameServices = std::make_shared<EmbeddedGameServices>(data / "achievements.json", engine.mainThread(), engine.log(),
                                                             &engine.saveFaults());
  // The totals are stored under Logros::Id(key), not under the table's own key.
  for (const auto& [key, steps] : Logros::PasosTotales()) gameServices->totalSteps[Logros::Id(key)] = steps;
  services.gameServices = gameServices;
  services.localization = LoadLanguages(engine);

  // The published content folder beside the resources stands for the hosted storage.
  const auto& roots = engine.resources().roots();
  // Only the first root counts: "/opt/game/assets" gives "/opt/game/content". With no roots the
  // path is relative to the working directory.
  const auto hostedContent = roots.empty() ? std::filesystem::path("content") : roots.front().parent_path() / "content";
  services.content = std::make_shared<DeckCache>(engine, hostedContent, data / "decks", network);
  auto ads = std::make_shared<SimulatedAdNetwork>(SimulatedAdNetwork::Options{options.adLoadDelay, options.videoSeconds});
  services.ads = ads;
}

}  // namespace memoria
