// Commits racing on one SQLite store run in shared transactions: each must still be checked
// against what the commits before it left, and their changes reach the sink in commit order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::server {
namespace {

// Twenty-four threads make 25 increments each, so exactly 600 commits must succeed. The counter's
// value shows whether an update was lost, and its version whether a commit was counted twice or
// skipped.
TEST(SqliteBatchTest, RacingReadModifyWritesLoseNoUpdateAndPublishInOrder) {
  SqliteStorage storage((testing::MakeTempDir() / "db").string(), false);
  std::mutex seenMutex;
  std::vector<std::int64_t> seen;
  storage.SetChangeSink([&](const Document& doc) {
    std::lock_guard lock(seenMutex);
    seen.push_back(doc.version);
  });
  const std::string path = "matchmaking/counter";
  const CommitCheck accept = [](const CommitRequest&, const DocMap&, DocMap&) { return std::optional<Refusal>(); };
  constexpr int kThreads = 24, kEach = 25;
  std::atomic<int> conflicts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // Only an accepted commit advances done. A refused one goes round again with a fresh read,
      // so each thread ends with exactly 25 increments however often it collides.
      for (int done = 0; done < kEach;) {
        const auto current = storage.Get(path).doc;
        // Until the first commit lands there is no document and no field to read, so the count
        // starts from 0 and that commit writes 1.
        const auto* n = current.exists ? std::get_if<std::int64_t>(&current.fields.at("n")) : nullptr;
        // The request carries the version just read, so if another thread commits in between, this
        // one is refused as stale instead of overwriting that increment.
        CommitRequest request{"uid", {{path, current.version}},
                              {protocol::Write{protocol::WriteKind::Set, path, {{"n", (n ? *n : 0) + 1}}}}};
        const auto outcome = storage.Commit(request, accept);
        if (outcome.refusal) {
          ASSERT_EQ(outcome.refusal->code, protocol::ErrorCode::Conflict) << outcome.refusal->rule;
          ++conflicts;
        } else {
          ++done;
        }
      }
    });
  for (auto& t : threads) t.join();
  const auto final = storage.Get(path).doc;
  EXPECT_EQ(std::get<std::int64_t>(final.fields.at("n")), kThreads * kEach) << "no update lost";
  EXPECT_EQ(final.version, kThreads * kEach);
  // Without a single conflict the threads would have run one after another and the checks above
  // would prove nothing about racing.
  EXPECT_GT(conflicts.load(), 0) << "the racers did collide";
  std::vector<std::int64_t> expected(kThreads * kEach);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::int64_t(i) + 1;
  EXPECT_EQ(seen, expected) << "every change once, in commit order";
}

}  // namespace
}  // namespace memoria::server
