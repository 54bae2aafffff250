// memoria-server on PostgreSQL while the database restarts under load: a private cluster of its
// own (the shared one of the other tests is left alone), writers committing all along, the
// cluster stopped and started again. Meanwhile writes are refused cleanly (unavailable, never a
// hang, the server up); afterwards the server takes writes again on its own, and every write it
// acknowledged, before, during or after, is in the database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <pqxx/pqxx>
#include <thread>

#include "server/PostgresSupport.h"
#include "server/Support.h"
#include "support/RemoteStore.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using Clock = std::chrono::steady_clock;
const std::string kBin = "/usr/lib/postgresql/15/bin";

// A throwaway cluster with its files and its Unix socket in a folder of its own under /tmp:
// a socket's path is short (107 bytes), and as root the cluster runs as postgres, who may not
// pass through the folders above the test's own temporary one.
class Cluster {
 public:
  Cluster() {
    char folder[] = "/tmp/memoria-pg-XXXXXX";
    if (!::mkdtemp(folder)) {
      why_ = "no folder for the cluster under /tmp";
      return;
    }
    dir_ = socket_ = folder;
    RemoveWhenPassed(dir_);  // after the cluster is stopped; kept for a look when the test fails
    if (!std::filesystem::exists(kBin + "/initdb")) {
      why_ = "PostgreSQL 15 is not installed";
      return;
    }
    if (::geteuid() == 0) {
      if (std::system("id postgres >/dev/null 2>&1") != 0) {
        why_ = "running as root without a postgres user";
        return;
      }
      as_ = "runuser -u postgres -- ";
      std::system(("chown postgres '" + dir_.string() + "'").c_str());
    }
    if (!Run(kBin + "/initdb -D '" + (dir_ / "data").string() + "' -A trust -U postgres >'" + (dir_ / "initdb.log").string() + "' 2>&1")) {
      why_ = "initdb failed";
      return;
    }
    if (!Start()) {
      why_ = "the cluster did not start";
      return;
    }
    ok_ = true;
  }
  ~Cluster() {
    if (ok_) Stop();
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  std::string conninfo() const { return "host=" + socket_.string() + " user=postgres dbname=postgres"; }
  bool Start() {
    return Run(kBin + "/pg_ctl -D '" + (dir_ / "data").string() + "' -l '" + (dir_ / "server.log").string() +
               "' -w -t 60 -o \"-k " + socket_.string() + " -c listen_addresses= -c fsync=off\" start >/dev/null 2>&1");
  }
  bool Stop() { return Run(kBin + "/pg_ctl -D '" + (dir_ / "data").string() + "' -m fast -w stop >/dev/null 2>&1"); }

 private:
  bool Run(const std::string& command) { return std::system((as_ + command).c_str()) == 0; }
  std::filesystem::path dir_, socket_;
  std::string as_, why_;
  bool ok_ = false;
};

TEST(PostgresRestartTest, WritesAreRefusedMeanwhileAndNothingAcknowledgedIsLost) {
  Cluster cluster;
  if (!cluster.ok()) GTEST_SKIP() << cluster.why();
  TestServer server(PostgresStorageOn(cluster.conninfo()));

  constexpr int kWriters = 4;
  std::vector<Identity> ids;
  for (int i = 0; i < kWriters; ++i) ids.push_back(SignIn(server.port()));
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::map<std::string, std::int64_t> lastAcknowledged;  // entry -> avatar
  std::atomic<int> acknowledged{0}, refused{0}, hung{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      auto store = StoreOn(server.port(), ids[static_cast<std::size_t>(w)].token, std::chrono::milliseconds(4000),
                           std::chrono::milliseconds(100));
      const std::string entry = "matchmaking/" + ids[static_cast<std::size_t>(w)].uid;
      for (std::int64_t n = 0; !done; ++n) {
        const auto started = Clock::now();
        const DocResult r = SetNow(*store, entry, QueueEntry(ids[static_cast<std::size_t>(w)].uid, static_cast<int>(n % 8)));
        if (Clock::now() - started > std::chrono::seconds(8)) ++hung;
        if (r.ok()) {
          std::lock_guard lock(mutex);
          lastAcknowledged[entry] = n % 8;
          ++acknowledged;
        } else {
          ++refused;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(cluster.Stop());
  // Answers to commits made before the stop may still be on their way.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int beforeRestart = acknowledged;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int duringOutage = acknowledged - beforeRestart;
  const HttpAnswer health = Http(server.port(), "GET", "/healthz");
  EXPECT_EQ(health.status, 503) << "health says the storage is down";
  ASSERT_TRUE(cluster.Start());
  // The server takes writes again by itself.
  const int atRestart = acknowledged;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (acknowledged < atRestart + 20 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done = true;
  for (auto& t : writers) t.join();
  EXPECT_GE(acknowledged, atRestart + 20) << "writes resume after the restart";
  EXPECT_GT(refused, 0) << "writes were refused while the database was down";
  EXPECT_EQ(duringOutage, 0) << "nothing is acknowledged without a database";
  EXPECT_EQ(hung, 0) << "no write waited past its time-out";
  EXPECT_EQ(Http(server.port(), "GET", "/healthz").status, 200);

  // Every entry holds its last acknowledged write, and each write committed bumped its version
  // once: at least as many commits are found as were acknowledged.
  pqxx::connection conn(cluster.conninfo());
  pqxx::nontransaction tx(conn);
  std::int64_t found = 0;
  for (const auto& [entry, avatar] : lastAcknowledged) {
    const auto row = tx.exec_params1("SELECT body, version FROM docs WHERE path = $1", entry);
    const auto body = nlohmann::json::parse(row[0].as<std::string>());
    EXPECT_EQ(body["AvatarID"]["i"].get<std::int64_t>(), avatar) << entry;
    found += row[1].as<std::int64_t>();
  }
  EXPECT_GE(found, acknowledged.load());
  std::cout << "[ figures  ] PostgreSQL restarted under load: " << beforeRestart << " acknowledged before, "
            << duringOutage << " during the outage, " << acknowledged << " in all, " << refused
            << " refused meanwhile; " << found << " commits found after; every entry holds its last acknowledged write\n";
}

}  // namespace
}  // namespace memoria::testing
