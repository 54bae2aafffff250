// Several instances over one PostgreSQL, and a server killed in the middle of its work.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <iostream>
#include <thread>

#include "PostgresSupport.h"
#include "RawClient.h"
#include "Support.h"
#include "support/RemoteStore.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

extern char** environ;

namespace memoria::testing {
namespace {

TEST(TwoInstancesTest, AListenerOnOneInstanceSeesWritesMadeThroughTheOther) {
  const auto conninfo = FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << PostgresUnavailableReason();
  TestServer a(PostgresStorageOn(conninfo)), b(PostgresStorageOn(conninfo));
  auto owner = SignIn(a.port());
  auto joiner = SignIn(b.port());  // one database of users: each token works on both
  auto ownerStore = StoreOn(a.port(), owner.token), joinerStore = StoreOn(b.port(), joiner.token);
  const std::string entry = "matchmaking/" + owner.uid;
  Collector entrySeen;
  auto r1 = ownerStore->Listen(entry, entrySeen.Callback());
  entrySeen.WaitFor(1);
  ASSERT_TRUE(SetNow(*ownerStore, entry, QueueEntry(owner.uid, 2)).ok());
  const auto key = NewGameKey();
  auto claimed = std::make_shared<std::atomic<bool>>();
  ASSERT_TRUE(TransactNow(*joinerStore, JoinBody(entry, joiner.uid, key, claimed)).ok());
  ASSERT_TRUE(*claimed);
  auto seen = entrySeen.WaitFor(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].Bool("Match"), true) << "the claim made through instance b reached the listener on a";
  EXPECT_EQ(seen[2].String("GameID"), key);

  Collector gameSeen;
  auto r2 = ownerStore->Listen("games/" + key, gameSeen.Callback());
  gameSeen.WaitFor(1);
  ASSERT_TRUE(UpdateNow(*joinerStore, "games/" + key,
                        {{"O", joiner.uid}, {"D", owner.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                         {"Tablero", PairedBoard()}})
                  .ok());
  EXPECT_EQ(gameSeen.WaitFor(2).back().Int("Estado"), 1);
}

struct ServerProcess : testing::ServerProcess {
  explicit ServerProcess(std::vector<std::string> args) : testing::ServerProcess(std::move(args), MEMORIA_SERVER_BIN) {}
};

// The server's arguments over `dir`: SQLite there, or a fresh PostgreSQL database; none when
// PostgreSQL is wanted and not at hand.
std::vector<std::string> ServerArgs(const std::filesystem::path& dir, bool postgres) {
  std::vector<std::string> args = {"--data-dir", dir.string(), "--log-level", "info"};
  if (!postgres) {
    args.insert(args.end(), {"--sqlite-file", (dir / "memoria.db").string()});
    return args;
  }
  const auto conninfo = FreshPostgresDatabase();
  if (conninfo.empty()) return {};
  args.insert(args.end(), {"--storage", "postgres", "--postgres", conninfo});
  return args;
}

// One writer per player, each setting its own queue entry again and again until stopped or
// refused, counting the writes the server acknowledged.
class Writers {
 public:
  Writers(std::uint16_t port, const std::vector<Identity>& ids) : acked_(ids.size()) {
    for (std::size_t i = 0; i < ids.size(); ++i)
      threads_.emplace_back([this, port, id = ids[i], i] {
        auto store = StoreOn(port, id.token);
        const auto path = "matchmaking/" + id.uid;
        for (int n = 1; !stop_; ++n) {
          if (!SetNow(*store, path, QueueEntry(id.uid, n % 8)).ok()) break;
          acked_[i] = n;
        }
      });
  }
  ~Writers() { Stop(); }
  void Stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::vector<std::int64_t> Acknowledged() const {
    std::vector<std::int64_t> counts;
    for (const auto& a : acked_) counts.push_back(a.load());
    return counts;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::atomic<std::int64_t>> acked_;
  std::vector<std::thread> threads_;
};

// Commits acknowledged before a fault, and found after the restart.
struct Commits {
  std::int64_t acknowledged = 0, found = 0;
};

// The server started again on `args` holds every acknowledged write. Each write bumps its
// entry's version once, and one in flight at the fault may have committed unanswered: the
// version is the count of acknowledged writes or one more, the avatar that of the last
// acknowledged write or of the one after it.
Commits ExpectEveryAcknowledgedWriteAfterRestart(const std::vector<std::string>& args, const std::vector<Identity>& ids,
                                                 const std::vector<std::int64_t>& acked) {
  Commits total;
  for (const auto n : acked) total.acknowledged += n;
  EXPECT_GT(total.acknowledged, std::int64_t(ids.size())) << "the load wrote before the fault";
  ServerProcess restarted(args);
  EXPECT_NE(restarted.port(), 0);
  if (restarted.port() == 0) return total;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The tokens issued before the fault still sign in.
    auto store = StoreOn(restarted.port(), ids[i].token);
    auto [result, doc] = GetNow(*store, "matchmaking/" + ids[i].uid);
    EXPECT_TRUE(result.ok()) << "writer " << i << ": " << result.message;
    const auto n = acked[i];
    if (result.ok() && doc.exists) total.found += doc.version;
    if (!result.ok() || n == 0) continue;
    EXPECT_TRUE(doc.exists) << "writer " << i;
    EXPECT_GE(doc.version, n) << "writer " << i;
    EXPECT_LE(doc.version, n + 1) << "writer " << i;
    EXPECT_TRUE(doc.Int("AvatarID") == n % 8 || doc.Int("AvatarID") == (n + 1) % 8) << "writer " << i;
  }
  return total;
}

class KilledServerTest : public ::testing::TestWithParam<bool> {};

TEST_P(KilledServerTest, EveryAcknowledgedCommitSurvivesSigkill) {
  const auto args = ServerArgs(MakeTempDir(), GetParam());
  if (args.empty()) GTEST_SKIP() << PostgresUnavailableReason();
  constexpr int kClients = 16;
  std::vector<Identity> ids;
  std::vector<std::int64_t> acked;
  {
    ServerProcess server(args);
    ASSERT_NE(server.port(), 0);
    for (int i = 0; i < kClients; ++i) ids.push_back(SignIn(server.port()));
    Writers writers(server.port(), ids);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Kill(SIGKILL);  // mid-load: writes are in flight
    writers.Stop();
    acked = writers.Acknowledged();
  }
  const auto total = ExpectEveryAcknowledgedWriteAfterRestart(args, ids, acked);
  std::cout << "[ figures  ] " << total.acknowledged << " acknowledged commits before SIGKILL, " << total.found
            << " found after restart\n";
}

class StoppedServerTest : public ::testing::TestWithParam<bool> {};

// SIGTERM mid-load: every connected client is told before its connection closes, the process
// ends by itself with status 0, and the restarted server holds every acknowledged write.
TEST_P(StoppedServerTest, SigtermTellsEveryClientAndLosesNothingAcknowledged) {
  const auto args = ServerArgs(MakeTempDir(), GetParam());
  if (args.empty()) GTEST_SKIP() << PostgresUnavailableReason();
  constexpr int kWriters = 8, kListeners = 4;
  std::vector<Identity> ids;
  std::vector<std::int64_t> acked;
  std::vector<std::string> notices(kListeners);
  std::vector<int> closeCodes(kListeners, -1);
  {
    ServerProcess server(args);
    ASSERT_NE(server.port(), 0);
    for (int i = 0; i < kWriters; ++i) ids.push_back(SignIn(server.port()));
    // Quiet clients, each listening to a writer's entry and reading all it is sent.
    std::vector<std::unique_ptr<RawClient>> quiet;
    for (int i = 0; i < kListeners; ++i) {
      quiet.push_back(std::make_unique<RawClient>(server.port(), ids[std::size_t(i)].token));
      ASSERT_FALSE(quiet.back()->handshakeError());
      auto listening = quiet.back()->Call(
          nlohmann::json{{"id", 1}, {"op", "listen"}, {"listen", 1}, {"path", "matchmaking/" + ids[std::size_t(i)].uid}}.dump(), 1);
      ASSERT_TRUE(listening && (*listening)["ok"] == true);
    }
    std::vector<std::thread> readers;
    for (int i = 0; i < kListeners; ++i)
      readers.emplace_back([&, i] {
        auto& client = *quiet[std::size_t(i)];
        boost::beast::get_lowest_layer(client.stream()).expires_after(std::chrono::seconds(30));
        while (auto message = client.Next())
          if (message->contains("notice")) notices[std::size_t(i)] = (*message)["notice"].get<std::string>();
        closeCodes[std::size_t(i)] = int(client.closeReason().code);
      });
    Writers writers(server.port(), ids);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto sent = std::chrono::steady_clock::now();
    const int status = server.Kill(SIGTERM);  // waits for the process to end
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    writers.Stop();
    acked = writers.Acknowledged();
    for (auto& r : readers) r.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(seconds, 10.0) << "the stop is bounded";
    std::cout << "[ figures  ] SIGTERM to exit: " << int(seconds * 1000) << " ms\n";
  }
  for (int i = 0; i < kListeners; ++i) {
    EXPECT_EQ(notices[std::size_t(i)], "shutdown") << "listener " << i << " was told";
    EXPECT_EQ(closeCodes[std::size_t(i)], int(boost::beast::websocket::close_code::going_away)) << "listener " << i;
  }
  const auto total = ExpectEveryAcknowledgedWriteAfterRestart(args, ids, acked);
  std::cout << "[ figures  ] " << total.acknowledged << " acknowledged commits before SIGTERM, " << total.found
            << " found after restart\n";
}

INSTANTIATE_TEST_SUITE_P(Storages, StoppedServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Postgres" : "Sqlite"; });

INSTANTIATE_TEST_SUITE_P(Storages, KilledServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Postgres" : "Sqlite"; });

}  // namespace
}  // namespace memoria::testing
