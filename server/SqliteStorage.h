#pragma once
// SQLite storage: one file in WAL mode, created on first start. One instance per file, so the
// documents it has read or written stay in memory (a bounded cache) and a commit does not read
// them back. Commits queue for one writer thread, which runs everything waiting as one
// transaction (each checked against what the ones before it left) and answers each once that
// transaction is in the log. The log is copied back into the file on a thread of its own, so no
// commit waits for a checkpoint.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/Storage.h"

namespace SQLite {
class Database;
class Statement;
}

namespace memoria::server {

class SqliteStorage : public IStorage {
 public:
  // `fullSync`: every commit reaches the disk before it is acknowledged (survives power loss,
  // not only a killed process).
  SqliteStorage(const std::string& file, bool fullSync);
  ~SqliteStorage() override;
  std::string Name() const override { return "sqlite"; }
  void AddUser(const std::string& uid, const std::string& tokenHash) override;
  std::optional<std::string> UserForTokenHash(const std::string& tokenHash) override;
  std::optional<double> TakeSignIn(const std::string& address, double perSecond, double burst) override;
  std::int64_t PurgeUnused(protocol::Timestamp unusedBefore, protocol::Timestamp bucketsBefore) override;
  StoredDoc Get(const std::string& path) override;
  std::vector<Document> Query(const std::string& collection, const std::string& field, const protocol::Value& value,
                              int limit) override;
  std::vector<std::string> ExpiredPrivateMatches(protocol::Timestamp before, int limit) override;
  CommitOutcome Commit(const CommitRequest& request, const CommitCheck& check) override;
  void CommitAsync(CommitRequest request, CommitCheck check, CommitDone done) override;
  bool QueuesCommits() const override { return true; }
  void Drain() override;
  void SetChangeSink(ChangeSink sink) override { sink_ = std::move(sink); }
  bool Healthy() override;

  // Documents kept in memory: two generations of this many each, the older dropped when the
  // newer fills.
  static constexpr std::size_t kCacheGeneration = 32768;
  // The log's length (in pages) past which its start is reclaimed: the commits wait for the
  // last few pages to be copied back, and the next one writes it again from its beginning.
  static constexpr int kLogPagesBound = 16384;
  // How long the writer waits for more commits before a batch, when the last held several.
  static constexpr std::chrono::microseconds kGatherWait{500};

 private:
  // Under mutex_: the batch's own writes, then the cache, then the file.
  StoredDoc Load(const std::string& path);
  void Remember(const std::string& path, StoredDoc stored);
  CommitOutcome CommitOne(const CommitRequest& request, const CommitCheck& check, std::vector<StoredDoc>& written);
  // One transaction for the batch. Without savepoints a commit that fails midway cannot be
  // undone alone: the transaction is rolled back and the batch runs again with one savepoint
  // per commit, so that only the failing one fails. False where the savepoint-free run failed.
  bool RunBatch(CommitQueue::Batch& batch, bool savepoints);
  void Writer();
  void Deliver(CommitQueue::Batch& batch);
  void Checkpoints(std::string file);

  std::unique_ptr<SQLite::Database> db_;
  std::mutex mutex_;  // db_, its statements and the cache
  std::unique_ptr<SQLite::Statement> load_, upsert_, begin_, commit_, savepoint_, release_;
  std::unordered_map<std::string, StoredDoc> recent_, older_;
  std::unordered_map<std::string, StoredDoc> batchWrites_;  // written by the open transaction
  ChangeSink sink_;  // called by the writer only: changes reach it in commit order

  CommitQueue queue_;
  std::thread writer_;

  std::mutex checkpointMutex_;
  std::condition_variable checkpointCv_;
  bool stopping_ = false;
  std::thread checkpointer_;
};

// The storage's text of a document's fields, and back (shared with PostgreSQL).
std::string EncodeBody(const protocol::Fields& fields);
protocol::Fields DecodeBody(const std::string& body);
// The tag and the comparable text of a value in the stored body ("b" and "1" for true...).
std::pair<std::string, std::string> QueryKey(const protocol::Value& value);

}  // namespace memoria::server
