#pragma once
// PostgreSQL storage, for several server instances over one database. Every commit announces
// its changed documents with NOTIFY; each instance LISTENs and hands the other instances'
// changes to its listeners. Its own commits' changes it hands on itself once committed, without
// waiting for their notifications (which it skips by the sending connection), and each
// document's version puts both back in commit order (ChangeOrder). Commits queue for a few
// writer threads; each runs everything waiting as one transaction in two round trips (lock and
// read every path at once; apply the commits in order in memory; write and commit, then notify
// in a transaction of its own) and answers them once the commit is flushed, each commit's
// changes just before its answer.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/ChangeOrder.h"
#include "server/Log.h"
#include "server/Storage.h"

namespace memoria::server {

// What a notification says: the changed document's version and path first, so that an instance
// orders it without reading the document, then the document's text (protocol::EncodeDocument),
// or nothing where it is too large for a notification and is read back.
struct Note {
  std::string path;
  std::int64_t version = 0;
  std::string document;
};
std::string NotePayload(const std::string& path, std::int64_t version, std::string_view document);
std::optional<Note> ParseNote(std::string_view payload);

class PostgresStorage : public IStorage {
 public:
  // Connects (`connections` for requests, one more for notifications) and creates the tables
  // when missing; throws when the database cannot be reached.
  PostgresStorage(std::string conninfo, int connections, Log& log);
  ~PostgresStorage() override;
  std::string Name() const override { return "postgres"; }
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
  void SetChangeSink(ChangeSink sink) override;
  bool Healthy() override;

 private:
  class Lease;
  struct Connection;
  // `pooled`: one of the connections that commit, whose notifications this instance skips.
  std::unique_ptr<Connection> Connect(bool pooled = true);
  void Listen();
  void Deliver(const std::string& payload);
  // Hands the changes on in each path's order; the sink is called under sinkMutex_.
  void Publish(Change change, std::int64_t from);
  void Writer();
  void RunBatch(CommitQueue::Batch& batch);

 public:
  struct BatchRun;

 private:
  // A document as this instance last wrote or read it. Where its row still holds that version,
  // the row is not read again, its fields need no decoding and the rules keep what they built
  // of its note.
  std::optional<StoredDoc> Known(const std::string& path);
  // What a committed batch read and left, for the batches after it.
  void Remember(const BatchRun& run);

  std::string conninfo_;
  Log& log_;
  // The server processes of this instance's pooled connections (before the pool: its
  // connections take themselves out when they go).
  std::mutex ownMutex_;
  std::set<int> ownBackends_;
  std::mutex poolMutex_;
  std::condition_variable poolCv_;
  std::vector<std::unique_ptr<Connection>> free_;

  std::mutex sinkMutex_;  // sink_ and order_
  ChangeSink sink_;
  ChangeOrder order_;
  std::atomic<bool> stop_{false};
  std::mutex listeningMutex_;
  std::condition_variable listeningCv_;
  bool listening_ = false;  // the notification connection has LISTENed once
  std::thread listener_;

  // Two generations of this many documents, the older dropped when the newer fills.
  static constexpr std::size_t kKnownGeneration = 32768;
  std::mutex knownMutex_;
  std::unordered_map<std::string, StoredDoc> known_, knownOlder_;

  CommitQueue queue_;
  std::vector<std::thread> writers_;
};

}  // namespace memoria::server
