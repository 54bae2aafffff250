// Commits racing on one store run in shared transactions: each must still be checked against
// what the commits before it left, no update may be lost, and their changes reach every sink
// once each, in commit order. On PostgreSQL the racers share two instances over one database,
// whose writers lock the same rows from both sides.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "PostgresSupport.h"
#include "protocol/Messages.h"
#include <SQLiteCpp/SQLiteCpp.h>

#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::server {
namespace {

struct Sink {
  std::mutex mutex;
  std::vector<std::int64_t> seen;
  void Attach(IStorage& storage) {
    // The version the change's text says, -1 where it disagrees with the change.
    storage.SetChangeSink([this](const Change& change) {
      auto doc = protocol::DocumentFromJson(nlohmann::json::parse(*change.json, nullptr, false));
      std::lock_guard lock(mutex);
      seen.push_back(doc && doc->path == change.path && doc->version == change.version ? doc->version : -1);
    });
  }
  // Notifications arrive after the commit is answered: wait for them, within a bound.
  std::vector<std::int64_t> AtLeast(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (seen.size() >= count || std::chrono::steady_clock::now() > deadline) return seen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// kThreads racers, spread over `stores`, each adding one to a counter document (created by
// the first of them) kEach times by reading it and writing it back under its read version.
void RaceOn(const std::vector<std::shared_ptr<IStorage>>& stores) {
  std::vector<std::unique_ptr<Sink>> sinks;
  for (auto& store : stores) {
    sinks.push_back(std::make_unique<Sink>());
    sinks.back()->Attach(*store);
  }
  const std::string path = "matchmaking/counter";
  const CommitCheck accept = [](const CommitRequest&, const DocMap&, DocMap&) { return std::optional<Refusal>(); };
  constexpr int kThreads = 24, kEach = 25;
  std::atomic<int> conflicts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto& storage = *stores[std::size_t(t) % stores.size()];
      for (int done = 0; done < kEach;) {
        const auto current = storage.Get(path).doc;
        const auto* n = current.exists ? std::get_if<std::int64_t>(&current.fields.at("n")) : nullptr;
        CommitRequest request{"uid", {{path, current.version}},
                              {protocol::Write{protocol::WriteKind::Set, path, {{"n", (n ? *n : 0) + 1}}}}};
        const auto outcome = storage.Commit(request, accept);
        if (outcome.refusal) {
          ASSERT_EQ(outcome.refusal->code, protocol::ErrorCode::Conflict) << outcome.refusal->rule;
          ++conflicts;
        } else {
          ASSERT_EQ(outcome.changed.size(), 1u);
          ++done;
        }
      }
    });
  for (auto& t : threads) t.join();
  for (auto& store : stores) {
    const auto final = store->Get(path).doc;
    EXPECT_EQ(std::get<std::int64_t>(final.fields.at("n")), kThreads * kEach) << "no update lost";
    EXPECT_EQ(final.version, kThreads * kEach);
  }
  EXPECT_GT(conflicts.load(), 0) << "the racers did collide";
  std::vector<std::int64_t> expected(kThreads * kEach);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::int64_t(i) + 1;
  for (auto& sink : sinks) EXPECT_EQ(sink->AtLeast(expected.size()), expected) << "every change once, in commit order";
  for (auto& store : stores) store->SetChangeSink(nullptr);
}

TEST(StorageBatchTest, SqliteRacingReadModifyWritesLoseNoUpdateAndPublishInOrder) {
  RaceOn({std::make_shared<SqliteStorage>((testing::MakeTempDir() / "db").string(), false)});
}

TEST(StorageBatchTest, PostgresTwoInstancesRacingLoseNoUpdateAndBothPublishInOrder) {
  const auto conninfo = testing::FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << testing::PostgresUnavailableReason();
  RaceOn({testing::PostgresStorageOn(conninfo), testing::PostgresStorageOn(conninfo)});
}

// An instance hands its own commits' changes on itself, each before its answer (so that a
// mover's snapshot and reply can leave together), not when its notification comes back; the
// other instance still learns them through the notifications, and neither sees one twice.
TEST(StorageBatchTest, PostgresOwnChangesReachTheSinkBeforeTheAnswerAndTheOtherInstanceOnce) {
  const auto conninfo = testing::FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << testing::PostgresUnavailableReason();
  const std::vector<std::shared_ptr<IStorage>> stores = {testing::PostgresStorageOn(conninfo),
                                                         testing::PostgresStorageOn(conninfo)};
  Sink own, other;
  own.Attach(*stores[0]);
  other.Attach(*stores[1]);
  const CommitCheck accept = [](const CommitRequest&, const DocMap&, DocMap&) { return std::optional<Refusal>(); };
  constexpr int kCommits = 30;
  int seenBeforeAnswer = 0;
  for (int i = 0; i < kCommits; ++i) {
    std::mutex m;
    std::condition_variable cv;
    bool answered = false;
    CommitRequest request{"uid", {}, {protocol::Write{protocol::WriteKind::Set, "games/own", {{"i", std::int64_t(i)}}}}};
    stores[0]->CommitAsync(request, accept, [&](CommitOutcome outcome, std::exception_ptr error) {
      const bool ok = !error && !outcome.refusal;
      {
        std::lock_guard lock(own.mutex);
        if (ok && !own.seen.empty() && own.seen.back() == i + 1) ++seenBeforeAnswer;
      }
      std::lock_guard lock(m);
      answered = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return answered; });
  }
  EXPECT_EQ(seenBeforeAnswer, kCommits) << "each change reached its own instance's sink before its answer";
  std::vector<std::int64_t> expected(kCommits);
  for (int i = 0; i < kCommits; ++i) expected[std::size_t(i)] = i + 1;
  EXPECT_EQ(other.AtLeast(kCommits), expected) << "the other instance learns every change, in order";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a notification to come back
  {
    std::lock_guard lock(own.mutex);
    EXPECT_EQ(own.seen, expected) << "its own notifications are not handed on again";
  }
  for (auto& store : stores) store->SetChangeSink(nullptr);
}

// A document too large for a notification is announced by path and version and read back by
// the other instance, which hands it on in order with the small ones around it.
TEST(StorageBatchTest, PostgresALargeDocumentReachesTheOtherInstanceReadBack) {
  const auto conninfo = testing::FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << testing::PostgresUnavailableReason();
  const std::vector<std::shared_ptr<IStorage>> stores = {testing::PostgresStorageOn(conninfo),
                                                         testing::PostgresStorageOn(conninfo)};
  Sink other;
  other.Attach(*stores[1]);
  const CommitCheck accept = [](const CommitRequest&, const DocMap&, DocMap&) { return std::optional<Refusal>(); };
  const std::string path = "games/large";
  for (int i = 0; i < 5; ++i) {
    // Large on the second and fourth commits.
    const std::string text(i % 2 ? 9000 : 10, char('a' + i));
    const auto outcome = stores[0]->Commit({"uid", {}, {protocol::Write{protocol::WriteKind::Set, path, {{"t", text}}}}}, accept);
    ASSERT_FALSE(outcome.refusal);
    // One at a time: read back later, a document would stand for the versions after it too.
    ASSERT_EQ(other.AtLeast(std::size_t(i) + 1).size(), std::size_t(i) + 1);
  }
  EXPECT_EQ(other.AtLeast(5), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  stores[1]->SetChangeSink(nullptr);
}

// A commit that fails midway through a batch, after one of its writes, fails alone and leaves
// nothing: the batch is undone and runs again with the others kept, each seeing the ones
// before it. The database refuses one path (a trigger); the writer is held on the first commit
// so that the rest queue up behind it and share one batch.
TEST(StorageBatchTest, SqliteACommitFailingMidBatchFailsAloneAndTheRestOfItsBatchIsKept) {
  const auto file = (testing::MakeTempDir() / "db").string();
  auto running = std::make_unique<SqliteStorage>(file, false);
  auto& storage = *running;
  SQLite::Database(file, SQLite::OPEN_READWRITE)
      .exec("CREATE TRIGGER refuse BEFORE INSERT ON docs WHEN NEW.path = 'games/refused' "
            "BEGIN SELECT RAISE(ABORT, 'storage fault'); END");
  std::mutex gate;
  std::unique_lock held(gate);
  constexpr int kCommits = 12, kFailing = 6;
  const CommitCheck check = [&](const CommitRequest& request, const DocMap&, DocMap&) -> std::optional<Refusal> {
    if (request.uid == "first") std::lock_guard wait(gate);
    return std::nullopt;
  };
  std::mutex mutex;
  std::condition_variable cv;
  int answered = 0;
  std::map<int, std::pair<CommitOutcome, bool>> results;  // outcome, failed
  auto commit = [&](int i, const std::string& uid) {
    CommitRequest request{uid, {}, {protocol::Write{protocol::WriteKind::Set, "games/d" + std::to_string(i), {{"n", std::int64_t(i)}}},
                                    protocol::Write{protocol::WriteKind::Set, i == kFailing ? "games/refused" : "games/shared",
                                                    {{"last", std::int64_t(i)}}}}};
    storage.CommitAsync(request, check, [&, i](CommitOutcome outcome, std::exception_ptr error) {
      std::lock_guard lock(mutex);
      results[i] = {std::move(outcome), error != nullptr};
      ++answered;
      cv.notify_all();
    });
  };
  commit(0, "first");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer is inside commit 0
  for (int i = 1; i <= kCommits; ++i) commit(i, "u" + std::to_string(i));
  held.unlock();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return answered == kCommits + 1; }));
  }
  // What the file holds, not what the writer remembers.
  running.reset();
  SqliteStorage reopened(file, false);
  for (int i = 0; i <= kCommits; ++i) {
    const auto doc = reopened.Get("games/d" + std::to_string(i)).doc;
    EXPECT_EQ(results[i].second, i == kFailing) << i;
    EXPECT_EQ(doc.exists, i != kFailing) << i;
    if (i != kFailing) {
      EXPECT_EQ(doc.version, 1) << i;
      ASSERT_EQ(results[i].first.changed.size(), 2u) << i;
    }
  }
  const auto shared = reopened.Get("games/shared").doc;
  EXPECT_EQ(shared.version, kCommits) << "one version per kept commit";
  EXPECT_EQ(std::get<std::int64_t>(shared.fields.at("last")), kCommits);
  EXPECT_EQ(results[kCommits].first.changed[1].version, kCommits) << "each saw the ones before it, the failed one not";
}

// Many new documents in one batch and the same new path from both instances at once: rows
// that were missing are inserted, and a creation that collides with the other instance's is
// run again against it (one creation wins, the other is a conflict), never written over it.
TEST(StorageBatchTest, PostgresCreationsRacingFromTwoInstancesHaveOneWinner) {
  const auto conninfo = testing::FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << testing::PostgresUnavailableReason();
  const std::vector<std::shared_ptr<IStorage>> stores = {testing::PostgresStorageOn(conninfo),
                                                         testing::PostgresStorageOn(conninfo)};
  const CommitCheck accept = [](const CommitRequest&, const DocMap&, DocMap&) { return std::optional<Refusal>(); };
  constexpr int kPaths = 40, kThreadsPerPath = 4;
  std::atomic<int> wins{0}, conflicts{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadsPerPath * 2; ++t)
    threads.emplace_back([&, t] {
      auto& storage = *stores[std::size_t(t) % 2];
      for (int p = 0; p < kPaths; ++p) {
        const std::string path = "games/new" + std::to_string(p);
        // Created only if still missing: read version 0.
        CommitRequest request{"uid", {{path, 0}}, {protocol::Write{protocol::WriteKind::Set, path, {{"by", std::int64_t(t)}}}}};
        try {
          const auto outcome = storage.Commit(request, accept);
          if (!outcome.refusal) ++wins;
          else if (outcome.refusal->code == protocol::ErrorCode::Conflict) ++conflicts;
          else ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wins.load(), kPaths) << "one creation of each path";
  EXPECT_EQ(conflicts.load(), kPaths * (kThreadsPerPath * 2 - 1));
  EXPECT_EQ(failures.load(), 0);
  for (int p = 0; p < kPaths; ++p) {
    const auto doc = stores[0]->Get("games/new" + std::to_string(p)).doc;
    EXPECT_TRUE(doc.exists);
    EXPECT_EQ(doc.version, 1) << "never written over";
  }
}

// A server stops by draining its storage and is then freed; an answer's callback may hold a
// session whose destructor reaches into the server. It must be let go before Drain returns,
// however long the writer keeps its batch afterwards.
TEST(StorageBatchTest, DrainReturnsOnlyOnceTheAnswersHaveLetGoOfWhatTheyHeld) {
  CommitQueue queue;
  std::atomic<bool> released{false};
  auto holder = std::shared_ptr<int>(new int(0), [&](int* p) {
    released = true;
    delete p;
  });
  queue.Push({}, {}, [holder](CommitOutcome, std::exception_ptr) {});
  holder.reset();
  std::thread writer([&] {
    CommitQueue::Batch batch;
    ASSERT_TRUE(queue.Take(batch));
    queue.Answer(batch);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the batch lives on here
  });
  queue.Drain();
  EXPECT_TRUE(released) << "an answered commit's callback outlived the drain";
  queue.Stop();
  writer.join();
}

}  // namespace
}  // namespace memoria::server
