// The server's other endpoints, and the game's remote clients of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Support.h"
#include "engine/Log.h"
#include "platform/remote/RemoteServices.h"
#include "server/SqliteStorage.h"
#include "server/Tokens.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Drives a live TestServer over HTTP, first with bare requests and then through the game's remote
// client classes, and checks both the answers and the files the server writes. The fixture lays
// out a configuration file, a content folder with a secret beside it and a data folder, then
// starts the server on them and signs one player in. Tests change the served files under the
// running server with WriteFile, and read back its JSON lines with Lines.
void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A missing file gives an empty list, which the size checks then catch. A line that is not whole
// JSON throws and fails the test.
std::vector<json> Lines(const fs::path& file) {
  std::vector<json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// GoogleTest builds a new fixture for each test, so folder, database and server start fresh. The
// exact line and refusal counts below rely on that.
class EndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    WriteFile(dir_ / "remote.json", R"({"partidas_rate": 7, "game_promotion": "x"})");
    WriteFile(dir_ / "content/catalog.json", R"({"format": 1, "decks": []})");
    WriteFile(dir_ / "content/decks/c_retro/0.png", "not really a picture");
    // The word "outside" is the marker the content test looks for in answers, so keep the two in
    // step.
    WriteFile(dir_ / "secret.txt", "outside the content folder");
    fs::create_directories(dir_ / "data");
    auto config = TestServer::Defaults();
    config.remoteConfigFile = (dir_ / "remote.json").string();
    config.contentDir = (dir_ / "content").string();
    config.dataDir = (dir_ / "data").string();
    server_ = std::make_unique<TestServer>(std::make_shared<server::SqliteStorage>((dir_ / "db").string(), false), config);
    id_ = SignIn(server_->port());
  }
  fs::path dir_;
  std::unique_ptr<TestServer> server_;
  Identity id_;
};

TEST_F(EndpointsTest, RemoteConfigurationIsServedAndReloadedWhenTheFileChanges) {
  auto first = Http(server_->port(), "GET", "/v1/config", id_.token);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(json::parse(first.body)["partidas_rate"], 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a new modification time
  WriteFile(dir_ / "remote.json", R"({"partidas_rate": 12})");
  // Sets the time a second ahead, so the change shows even where file times are coarse.
  fs::last_write_time(dir_ / "remote.json", fs::file_time_type::clock::now() + std::chrono::seconds(1));
  EXPECT_EQ(json::parse(Http(server_->port(), "GET", "/v1/config", id_.token).body)["partidas_rate"], 12);
  // A broken edit keeps the last good values.
  WriteFile(dir_ / "remote.json", R"({"partidas_rate": )");
  // Two seconds ahead, to differ from the previous edit as well. With an equal time the server
  // could skip the broken file, and the 12 below would prove nothing.
  fs::last_write_time(dir_ / "remote.json", fs::file_time_type::clock::now() + std::chrono::seconds(2));
  EXPECT_EQ(json::parse(Http(server_->port(), "GET", "/v1/config", id_.token).body)["partidas_rate"], 12);
}

TEST_F(EndpointsTest, ContentIsServedWithItsHashAndNothingOutsideItsFolder) {
  auto picture = Http(server_->port(), "GET", "/v1/content/decks/c_retro/0.png", id_.token);
  ASSERT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, "not really a picture");
  EXPECT_EQ(picture.headers["X-Content-SHA256"], server::Sha256Hex("not really a picture"));
  EXPECT_EQ(Http(server_->port(), "GET", "/v1/content/catalog.json", id_.token).status, 200);
  // The link's own name lies inside the folder, so a check of the path's text alone would let it
  // through; only following the link shows where it leads.
  fs::create_symlink(dir_ / "secret.txt", dir_ / "content/decks/link.txt");
  // Covers plain, nested and percent-encoded parent steps, a double slash that could turn the rest
  // into an absolute path, the link, a dot file, a missing file and a folder.
  for (const char* target : {"/v1/content/../secret.txt", "/v1/content/decks/../../secret.txt", "/v1/content/%2e%2e/secret.txt",
                             "/v1/content//etc/passwd", "/v1/content/decks/link.txt", "/v1/content/.hidden",
                             "/v1/content/decks/c_retro/9.png", "/v1/content/decks"}) {
    auto answer = Http(server_->port(), "GET", target, id_.token);
    // Either refusal will do; what counts is that the secret's text is not in the body.
    EXPECT_TRUE(answer.status == 400 || answer.status == 404) << target << " " << answer.status;
    EXPECT_EQ(answer.body.find("outside"), std::string::npos) << target;
  }
}

TEST_F(EndpointsTest, AnalyticsAndCrashReportsBecomeJsonLinesWithTheirSender) {
  EXPECT_EQ(Http(server_->port(), "POST", "/v1/analytics", id_.token, R"([{"name":"a"},{"name":"b"}])").status, 200);
  EXPECT_EQ(Http(server_->port(), "POST", "/v1/crashes", id_.token, R"({"message":"boom"})").status, 200);
  // Valid JSON, but its entries are numbers and not objects, so the whole post is refused.
  EXPECT_EQ(Http(server_->port(), "POST", "/v1/analytics", id_.token, R"([1,2])").status, 400);
  EXPECT_EQ(Http(server_->port(), "POST", "/v1/analytics", id_.token, "not json").status, 400);
  auto events = Lines(dir_ / "data/analytics.jsonl");
  // Two lines and no more: the refused posts left nothing in the file.
  ASSERT_EQ(events.size(), 2u);
  // The posted events carry no uid, so this one comes from the token.
  EXPECT_EQ(events[0]["uid"], id_.uid);
  EXPECT_EQ(events[1]["entry"]["name"], "b");
  auto crashes = Lines(dir_ / "data/crashes.jsonl");
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0]["entry"]["message"], "boom");

  // Health and metrics are asked for without a token.
  auto health = Http(server_->port(), "GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(json::parse(health.body)["status"], "ok");
  auto metrics = Http(server_->port(), "GET", "/metrics").body;
  // The 2 after intake.format is the two posts refused above; another bad post in this test would
  // change it.
  for (const char* name : {"memoria_connections", "memoria_commits_total", "memoria_conflicts_total", "memoria_signins_total",
                           "memoria_refusals_total{rule=\"intake.format\"} 2", "memoria_relay_seconds_bucket"})
    EXPECT_NE(metrics.find(name), std::string::npos) << name;
}

TEST_F(EndpointsTest, TheGameClientsSignInFetchValuesAndSendAnalytics) {
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
  // Sign-in, configuration and analytics share this identity, so signing in comes first.
  auto identity = std::make_shared<RemoteIdentity>(base, dir_ / "client/identity.json");
  RemoteAuth auth(identity);
  // The promise turns the callback into something to wait for. It must be called exactly once: a
  // second set_value throws, and no call at all would block the test.
  std::promise<SignInResult> signedIn;
  auth.SignInAnonymously([&](SignInResult r) { signedIn.set_value(r); });
  auto result = signedIn.get_future().get();
  ASSERT_EQ(result.outcome, SignInResult::Outcome::Success) << result.error;
  EXPECT_EQ(result.userId.size(), 28u);
  // Kept: the next run is the same player, with no new sign-in.
  EXPECT_EQ(RemoteIdentity(base, dir_ / "client/identity.json").UserId(), result.userId);
  EXPECT_EQ(fs::status(dir_ / "client/identity.json").permissions() & fs::perms::others_read, fs::perms::none);

  Logger log;
  RemoteConfigClient config(identity, dir_ / "client/remote.json", log, nullptr, {});
  std::promise<bool> fetched;
  config.Fetch([&](bool ok) { fetched.set_value(ok); });
  ASSERT_TRUE(fetched.get_future().get());
  std::promise<bool> activated;
  // Fetched values are read only after they are activated. The result of this step is not checked
  // by itself; the 7 from the fixture's file shows it worked.
  config.Activate([&](bool ok) { activated.set_value(ok); });
  activated.get_future().get();
  EXPECT_EQ(config.GetInt("partidas_rate"), 7);

  {
    RemoteAnalytics analytics(identity);
    analytics.LogEvent("level_start", {{"level", std::int64_t(3)}});
    analytics.LogNonFatal("something went wrong");
  }  // sent when it goes
  // Read without any wait, which works only because the destructor sends what is queued before it
  // returns.
  auto events = Lines(dir_ / "data/analytics.jsonl");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["uid"], result.userId);
  EXPECT_EQ(events[0]["entry"]["name"], "level_start");
  EXPECT_EQ(events[0]["entry"]["params"]["level"], 3);
  EXPECT_EQ(Lines(dir_ / "data/crashes.jsonl").size(), 1u);

  // A server that is not there: sign-in fails and says so.
  RemoteAuth nowhere(std::make_shared<RemoteIdentity>("http://127.0.0.1:1", dir_ / "client/none.json"));
  std::promise<SignInResult> failed;
  nowhere.SignInAnonymously([&](SignInResult r) { failed.set_value(r); });
  // The callback has to run on failure too, or get() would wait for ever.
  EXPECT_EQ(failed.get_future().get().outcome, SignInResult::Outcome::Faulted);
}

}  // namespace
}  // namespace memoria::testing
