// The start-up sequence, from the splash to the menu, with the services in each state they can
// be in, and the update offer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "data/GlobalDataManager.h"
#include "engine/ui/RectTransform.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "services/FirebaseManager.h"
#include "menus/SplashScreen.h"
#include "support/RecordingServices.h"
#include "support/ServiceStandIns.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::ScriptedAuth;
using testing::World;

struct SplashRun {
  std::string installed = "1.0.0";
  std::string remoteVersion = "0";
  bool servicesFail = false;
  bool offline = false;
  ScriptedAuth::Mode auth = ScriptedAuth::Mode::Succeed;
};

struct Outcome {
  bool menu = false;     // "Menu" became the active scene
  bool offer = false;    // the update offer showed (and the menu waited)
  double seconds = -1;   // game time when either happened
  std::size_t crashReports = 0;
};

// One start of the game in `world` (whose data folder may hold an earlier run's state).
struct Start {
  World& world;
  std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>();
  std::shared_ptr<RecordingAnalytics> analytics;

  Start(World& w, const SplashRun& run) : world(w) {
    InstallRecordingServices(world.engine);
    Services& services = ServicesOf(world.engine);
    analytics = std::static_pointer_cast<RecordingAnalytics>(services.analytics);
    const auto remote = world.folder / "remote.json";
    std::ofstream(remote) << R"({"version_android": ")" << run.remoteVersion << R"(", "hint_reward": 5})";
    auto network = std::make_shared<SwitchNetwork>(!run.offline);
    services.network = network;
    auto hosted = std::make_shared<EmbeddedHostedServices>(world.engine.mainThread());
    hosted->SetFailing(run.servicesFail);
    services.hosted = hosted;
    services.remoteConfig = std::make_shared<FileRemoteConfig>(
        remote, world.engine.log(), &world.engine.mainThread(),
        FileRemoteConfig::Options{world.engine.dataFolder() / "remote_config.json", {}, network});
    auth->mode = run.auth;
    services.auth = auth;
    services.app.version = run.installed;
    world.run.SetDt(1.0 / 60.0);
    scenes::RegisterAll(world.engine);
    world.engine.scenes().Open("Splash");
    // The saved data load on their own threads; on a device they are in long before the first
    // 0.3 s poll, while a test's frames take no real time. Let them finish first.
    world.run.Frame();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!GlobalDataManager::Instance(world.engine).DatosInicializados() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Outcome RunUntilMenuOrOffer(double maxSeconds = 20) {
    Outcome out;
    const double start = world.engine.time().time();
    world.run.Until(
        [&] {
          out.menu = world.engine.scenes().activeSceneName() == "Menu";
          GameObject* offer = world.engine.Find("UpdateUI");
          out.offer = offer && offer->activeInHierarchy();
          return out.menu || out.offer;
        },
        maxSeconds);
    out.seconds = world.engine.time().time() - start;
    out.crashReports = analytics->nonFatals.size();
    return out;
  }

  void Tap(const char* name) {
    GameObject* button = world.engine.Find(name);
    ASSERT_NE(button, nullptr) << name;
    world.backend.InjectTap(button->GetComponent<RectTransform>()->ScreenRect().Center());
    world.run.Frames(2);
  }
};

TEST(SplashTest, StartsInEveryStateOfTheServices) {
  struct Case {
    const char* name;
    SplashRun run;
    bool offer;
    double minSeconds, maxSeconds;
    enmEstadoFirebase estado, auth;
    std::size_t crashReports;
  } cases[] = {
      // The part's own waits: 0.3 s for the services, 0.3 s after the language, and frames.
      {"available and fast", {}, false, 0.6, 0.8, enmEstadoFirebase::Disponible, enmEstadoFirebase::Disponible, 0},
      // Known unavailable at once: no ten-second wait.
      {"services fail", {.servicesFail = true}, false, 0.3, 0.8, enmEstadoFirebase::NoDisponible,
       enmEstadoFirebase::NoInicializado, 0},
      // Offline: the fetch fails (early stop), the sign-in fails.
      {"offline", {.offline = true, .auth = ScriptedAuth::Mode::Fail}, false, 0.3, 0.8, enmEstadoFirebase::Disponible,
       enmEstadoFirebase::NoDisponible, 0},
      // A sign-in that never answers is given up after ten seconds.
      {"sign-in never answers", {.auth = ScriptedAuth::Mode::NeverAnswer}, false, 10.5, 11.2,
       enmEstadoFirebase::Disponible, enmEstadoFirebase::NoDisponible, 0},
      {"1.4.2 installed, 1.5 published", {.installed = "1.4.2", .remoteVersion = "1.5"}, true, 0.6, 0.8,
       enmEstadoFirebase::Disponible, enmEstadoFirebase::Disponible, 0},
      {"1.5 installed, 1.5 published", {.installed = "1.5", .remoteVersion = "1.5"}, false, 0.6, 0.8,
       enmEstadoFirebase::Disponible, enmEstadoFirebase::Disponible, 0},
      {"1.2 installed, 1.2.0 published", {.installed = "1.2", .remoteVersion = "1.2.0"}, true, 0.6, 0.8,
       enmEstadoFirebase::Disponible, enmEstadoFirebase::Disponible, 0},
      {"not a version", {.installed = "1.4.2", .remoteVersion = "uno.dos"}, false, 0.6, 0.8,
       enmEstadoFirebase::Disponible, enmEstadoFirebase::Disponible, 1},
      {"services fail with 1.5 published", {.installed = "1.4.2", .remoteVersion = "1.5", .servicesFail = true}, false,
       0.3, 0.8, enmEstadoFirebase::NoDisponible, enmEstadoFirebase::NoInicializado, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Start start(world, c.run);
    const Outcome out = start.RunUntilMenuOrOffer();
    EXPECT_EQ(out.offer, c.offer);
    EXPECT_EQ(out.menu, !c.offer);
    EXPECT_GE(out.seconds, c.minSeconds);
    EXPECT_LE(out.seconds, c.maxSeconds);
    EXPECT_EQ(out.crashReports, c.crashReports);
    FirebaseManager& firebase = FirebaseManager::Instance(world.engine);
    EXPECT_EQ(firebase.Estado, c.estado);
    EXPECT_EQ(firebase.AuthState(), c.auth);
    EXPECT_EQ(firebase.UserID(), c.auth == enmEstadoFirebase::Disponible ? "usuario-de-prueba" : "AAAAAAAAAAAA");
    EXPECT_EQ(start.auth->attempts, c.estado == enmEstadoFirebase::Disponible ? 1 : 0);
    if (c.run.auth == ScriptedAuth::Mode::NeverAnswer) {
      // Its answer, arriving after all, changes nothing.
      start.auth->held({SignInResult::Outcome::Success, "tarde", {}});
      EXPECT_EQ(firebase.AuthState(), enmEstadoFirebase::NoDisponible);
    }
  }
}

// A service that signed in anew on its own (its server had lost its users) signs every write
// with the new id: the next match must name that one, not the first sign-in's.
TEST(SplashTest, TheUserIdFollowsTheIdentityTheServiceSignsWith) {
  World world;
  Start start(world, {});
  ASSERT_TRUE(start.RunUntilMenuOrOffer().menu);
  FirebaseManager& firebase = FirebaseManager::Instance(world.engine);
  EXPECT_EQ(firebase.UserID(), "usuario-de-prueba") << "the service cannot say: the sign-in's answer";
  start.auth->currentUserId = "usuario-nuevo";
  EXPECT_EQ(firebase.UserID(), "usuario-nuevo");
}

TEST(SplashTest, LaterSkipsThatVersionUntilANewerOneIsPublished) {
  World world;
  {
    Start start(world, {.installed = "1.4.2", .remoteVersion = "1.5"});
    ASSERT_TRUE(start.RunUntilMenuOrOffer().offer);
    EXPECT_EQ(start.analytics->events.back().name, "ShowUpdateApp");
    EXPECT_NE(world.engine.scenes().activeSceneName(), "Menu") << "the menu waits for an answer";
    start.Tap("btnUpdateLater");
    EXPECT_FALSE(world.engine.Find("UpdateUI")) << "hidden";
    EXPECT_TRUE(start.RunUntilMenuOrOffer().menu);
    EXPECT_EQ(GlobalDataManager::Instance(world.engine).DontUpdateVersion(), "1.5");
  }
  auto again = [&](const std::string& remote) {
    World next;
    std::filesystem::copy(world.engine.dataFolder(), next.engine.dataFolder(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    next.engine.prefs().Load();
    Start start(next, {.installed = "1.4.2", .remoteVersion = remote});
    return start.RunUntilMenuOrOffer().offer;
  };
  EXPECT_FALSE(again("1.5")) << "the skipped version is not offered again";
  EXPECT_TRUE(again("1.6")) << "a newer one is";
}

TEST(SplashTest, UpdateNowOpensTheStoreAndTheMenuLoadsBehind) {
  World world;
  struct Opener : IUrlOpener {
    std::vector<std::string> opened;
    bool Open(const std::string& url) override {
      opened.push_back(url);
      return true;
    }
  };
  auto opener = std::make_shared<Opener>();
  ServicesOf(world.engine).urlOpener = opener;
  Start start(world, {.installed = "1.4.2", .remoteVersion = "1.5"});
  ServicesOf(world.engine).app.storeUrl = "https://example.org/memoria";
  ASSERT_TRUE(start.RunUntilMenuOrOffer().offer);
  start.Tap("btnUpdateNow");
  EXPECT_TRUE(start.RunUntilMenuOrOffer().menu);
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.org/memoria"});
  EXPECT_EQ(start.analytics->events.back().name, "UpdateAppNow");
}

TEST(SplashTest, LanguageFromTheSettingsTheDeviceOrTheDefault) {
  struct Case {
    const char* stored;
    const char* locale;
    const char* shown;
    const char* storedAfter;
  } cases[] = {
      {"", "pt_BR.UTF-8", "pt", "pt"},  // first start: the device's language, saved
      {"", "de_DE.UTF-8", "en", ""},    // not offered: the default, nothing saved
      {"es", "pt_BR.UTF-8", "es", "es"},
      {"xx", "pt_BR.UTF-8", "pt", "pt"},  // a stored language no longer offered
      {"xx", "de_DE", "en", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.locale);
    World world;
    auto idiomas = std::make_shared<TableLocalization>();
    for (const char* code : {"es", "en", "pt"}) idiomas->AddLanguage({code, code}, "{}");
    idiomas->SetDefaultLanguage("en");
    idiomas->SetDeviceLocale(c.locale);
    idiomas->SetLanguage("es");
    ServicesOf(world.engine).localization = idiomas;
    world.OpenEmptyScene();
    GlobalDataManager& datos = GlobalDataManager::Instance(world.engine);
    world.run.Frame();  // the saved data, read at once outside the splash
    datos.SetIdioma(c.stored);
    datos.GuardarDatosConfig();
    Start start(world, {});
    EXPECT_TRUE(start.RunUntilMenuOrOffer().menu);
    EXPECT_EQ(idiomas->CurrentLanguage(), c.shown);
    EXPECT_EQ(datos.Idioma(), c.storedAfter);
  }
}

TEST(SplashTest, VersionsParseAndCompareByParts) {
  auto v = [](const char* text) { return AppVersion::Parse(text); };
  EXPECT_TRUE(v("1.4.2") < v("1.5"));
  EXPECT_TRUE(v("1.2") < v("1.2.0")) << "a missing part counts lower";
  EXPECT_TRUE(v("1.9") < v("1.10")) << "numbers, not text";
  EXPECT_FALSE(v("2.0.0.1") < v("2.0.0.1"));
  EXPECT_EQ(v("0.1").ToString(), "0.1");
  for (const char* bad : {"", "1", "1.2.3.4.5", "1..2", "1.-2", "1.2a", "a.b", " 1.2", "1.2.", "99999999999.1"})
    EXPECT_THROW(v(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace memoria
