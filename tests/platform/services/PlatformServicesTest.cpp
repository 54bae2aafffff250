/*
 * Runs the desktop versions of the game's services against temporary folders: text tables, remote
 * values, the anonymous identity, the game's store address and the check on addresses to open. Two
 * ways of answering matter here. Remote values complete through the main thread queue, so nothing
 * is seen until Drain runs, while sign-in completes on another thread and is waited for with a
 * future. Persistence is tested by building a second object on the same files after the first one
 * has gone.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <fstream>
#include <future>
#include <thread>

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "platform/services/Auth.h"
#include "platform/services/Device.h"
#include "platform/services/Localization.h"
#include "platform/services/RemoteConfig.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

// Offers three languages with English as the default. The refused German table matters to the
// callers, which rely on "de" being unknown.
TableLocalization ThreeLanguages() {
  TableLocalization l;
  EXPECT_TRUE(l.AddLanguage({"es", "Español"}, R"({"Hola": "Hola"})"));
  EXPECT_TRUE(l.AddLanguage({"en", "English"}, R"({"Hola": "Hello"})"));
  EXPECT_TRUE(l.AddLanguage({"pt", "Português"}, R"({"Hola": "Olá"})"));
  EXPECT_FALSE(l.AddLanguage({"de", "Deutsch"}, "not json")) << "a broken table is not offered";
  l.SetDefaultLanguage("en");
  return l;
}

TEST(LocalizationTest, LanguagesDeviceLanguageAndChanges) {
  TableLocalization l = ThreeLanguages();
  EXPECT_EQ(l.Languages(), (std::vector<LanguageInfo>{{"es", "Español"}, {"en", "English"}, {"pt", "Português"}}));
  EXPECT_EQ(l.DefaultLanguage(), "en");
  // The language part of the locale is matched without regard to case, and region and encoding are
  // dropped: "pt_BR.UTF-8" gives "pt". A locale with no offered language gives an empty string,
  // not the default language.
  struct Case {
    const char* locale;
    const char* device;
  } cases[] = {{"pt_BR.UTF-8", "pt"}, {"es_AR", "es"}, {"EN", "en"}, {"de_DE.UTF-8", ""}, {"C", ""}, {"", ""}};
  for (const auto& c : cases) {
    l.SetDeviceLocale(c.locale);
    EXPECT_EQ(l.DeviceLanguage(), c.device) << c.locale;
  }
  int changes = 0;
  std::string seen;
  // Reading the language inside the handler shows that the change is already in place when
  // subscribers are told. The count stays at 1 because the two refused calls below raise no event.
  l.LanguageChanged.Subscribe([&](ILocalization& package) {
    ++changes;
    seen = package.CurrentLanguage();
  });
  EXPECT_TRUE(l.SetLanguage("pt"));
  EXPECT_EQ(l.Text("Hola"), "Olá");
  EXPECT_FALSE(l.SetLanguage("de")) << "not offered";
  EXPECT_FALSE(l.SetLanguage(""));
  EXPECT_EQ(l.CurrentLanguage(), "pt");
  EXPECT_EQ(l.Text("Adios"), "Adios") << "a missing key shows itself";
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen, "pt");
}

TEST(RemoteConfigTest, ActivatedValuesOverridesOfflineAndThrottled) {
  const auto dir = testing::MakeTempDir();
  { std::ofstream(dir / "remote.json") << R"({"version_android": "1.5", "hint_reward": 5})"; }
  Logger log;
  log.SetSink(nullptr);
  MainThreadQueue queue;
  auto network = std::make_shared<SwitchNetwork>();
  // The cache file and the network switch are shared by both config objects below, which is how
  // the second one finds what the first one stored.
  const FileRemoteConfig::Options options{dir / "cache.json", {{"partidas_rate", "7"}}, network};
  {
    FileRemoteConfig config(dir / "remote.json", log, &queue, options);
    // The defaults differ from the file (3 against 5, "0" against "1.5"), so each read below tells
    // which source answered.
    config.SetDefaults({{"hint_reward", std::int64_t{3}}, {"version_android", std::string("0")}}, nullptr);
    bool fetched = false;
    config.Fetch([&](bool ok) { fetched = ok; });
    EXPECT_FALSE(fetched) << "answers in a later frame";
    queue.Drain();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(config.GetInt("hint_reward"), 3) << "fetched values wait for activation";
    // Activation is checked after another Drain, as its work may wait in the queue like the fetch.
    config.Activate(nullptr);
    queue.Drain();
    EXPECT_EQ(config.GetInt("hint_reward"), 5);
    // The override is the text "7" and is converted on reading. It is in neither the defaults nor
    // the file.
    EXPECT_EQ(config.GetInt("partidas_rate"), 7) << "the player's value";
    EXPECT_EQ(config.GetString("version_android"), "1.5");
  }
  // A restart: no defaults are set and nothing is activated on this object, so "1.5" has to come
  // from what the earlier one kept.
  FileRemoteConfig later(dir / "remote.json", log, &queue, options);
  network->SetReachable(false);
  // Starts as true so that the false below proves the callback ran.
  bool ok = true;
  later.Fetch([&](bool r) { ok = r; });
  queue.Drain();
  EXPECT_FALSE(ok);
  EXPECT_EQ(later.LastFetch().status, FetchInfo::Status::Failure);
  EXPECT_EQ(later.LastFetch().reason, FetchInfo::Reason::Error);
  EXPECT_EQ(later.GetString("version_android"), "1.5") << "a value the service already holds, from the last run";

  // The network is back, so the failure that follows can only be put down to throttling.
  network->SetReachable(true);
  later.SetThrottledUntil("2026-12-24 10:00:00");
  // A fetch without a callback is allowed, and its outcome is read from LastFetch.
  later.Fetch(nullptr);
  queue.Drain();
  EXPECT_EQ(later.LastFetch().reason, FetchInfo::Reason::Throttled);
  EXPECT_EQ(later.LastFetch().throttledUntil, "2026-12-24 10:00:00");
}

TEST(AuthTest, TheIdentityIsKeptAndCompletesOnAWorkerThread) {
  const auto dir = testing::MakeTempDir();
  Logger log;
  log.SetSink(nullptr);
  // Blocks until the callback has run and also returns the thread it ran on. No queue is drained
  // here, so a callback that waited for this thread would hang the test.
  auto signIn = [&](EmbeddedAuth& auth) {
    std::promise<std::pair<SignInResult, std::thread::id>> answer;
    auth.SignInAnonymously([&](SignInResult r) { answer.set_value({std::move(r), std::this_thread::get_id()}); });
    return answer.get_future().get();
  };
  std::string first;
  {
    // The scope ends this object before the next one reads the identity file.
    EmbeddedAuth auth(dir / "identity.json", log);
    auto [result, thread] = signIn(auth);
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_EQ(result.outcome, SignInResult::Outcome::Success);
    EXPECT_EQ(result.userId.size(), 28u);
    first = result.userId;
  }
  EmbeddedAuth again(dir / "identity.json", log);
  EXPECT_EQ(signIn(again).first.userId, first) << "the same player after a restart";
  // The same object and file succeeded a moment ago, so the fault comes from this switch alone.
  again.SetFailing(true);
  auto [failed, thread] = signIn(again);
  EXPECT_EQ(failed.outcome, SignInResult::Outcome::Faulted);
  EXPECT_FALSE(failed.error.empty());
}

TEST(AppInfoTest, TheGamesOwnPageIsAStoreListingByPackage) {
  // The form the promoted games' pages have: <host>/store/apps/details?id=<package>.
  const std::string url = AppInfo{}.storeUrl;
  const std::string form = "/store/apps/details?id=";
  const auto at = url.find(form);
  ASSERT_NE(at, std::string::npos) << url;
  EXPECT_TRUE(IsWebAddress(url)) << url;
  // The search starts after "://", so it finds the slash that ends the host. Its being the start
  // of the form rules out any path in between.
  EXPECT_EQ(url.find('/', url.find("://") + 3), at) << "right after the host: " << url;
  const std::string package = url.substr(at + form.size());
  ASSERT_FALSE(package.empty()) << url;
  // The cast is needed because isalnum is undefined for negative values, which a plain char may
  // hold.
  for (char c : package) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') << url;
  EXPECT_NE(package.find('.'), std::string::npos) << "a package name: " << url;
}

TEST(UrlOpenerTest, OnlyWebAddressesAreOpened) {
  // Besides the scheme, a host must follow it, and a space or a line break anywhere refuses the
  // address.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"https://example.org/memoria", true},
               {"http://example.org/a?b=c&d", true},
               {"https://", false},
               {"file:///etc/passwd", false},
               {"https://example.org/ a", false},
               {"https://example.org/\n--help", false},
               {"--help", false},
               {"javascript:alert(1)", false}};
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.ok) << c.url;
  Logger log;
  log.SetSink(nullptr);
  DesktopUrlOpener opener(log);
  EXPECT_FALSE(opener.Open("; rm -rf /")) << "refused before anything starts";
}

}  // namespace
}  // namespace memoria
