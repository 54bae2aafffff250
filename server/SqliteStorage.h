#pragma once
// SQLite storage: one file in WAL mode, created on first start. One instance per file.
// Commits that arrive together run as one transaction (each checked against what the ones
// before it left), and the log is copied back into the file on a thread of its own, so no
// commit waits for a checkpoint.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
  StoredDoc Get(const std::string& path) override;
  std::vector<Document> Query(const std::string& collection, const std::string& field, const protocol::Value& value,
                              int limit) override;
  CommitOutcome Commit(const CommitRequest& request, const CommitCheck& check) override;
  void SetChangeSink(ChangeSink sink) override { sink_ = std::move(sink); }
  bool Healthy() override;

 private:
  struct Waiting {
    const CommitRequest* request;
    const CommitCheck* check;
    CommitOutcome outcome;
    std::exception_ptr error;
    bool done = false;
  };
  StoredDoc Load(const std::string& path);
  CommitOutcome CommitOne(const CommitRequest& request, const CommitCheck& check);
  void RunBatch(const std::deque<Waiting*>& batch);
  void Checkpoints(std::string file);

  std::unique_ptr<SQLite::Database> db_;
  std::mutex mutex_;  // db_ and its statements
  std::unique_ptr<SQLite::Statement> load_, upsert_, begin_, commit_, savepoint_, release_;
  // Taken before mutex_ is let go: changes reach the sink in commit order.
  std::mutex publishMutex_;
  ChangeSink sink_;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<Waiting*> queue_;
  bool batchRunning_ = false;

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
