#pragma once
// Storage behind one interface: users (token hashes only) and documents with versions. A
// commit loads the current states of every path it names, checks them (read versions, the
// access and integrity rules) and writes everything or nothing. Calls block; all are
// thread-safe.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>

#include "protocol/Document.h"
#include "protocol/Messages.h"

namespace memoria::server {

using protocol::Document;

// What the rules keep in memory of a document, beside its note: rebuilt from the note when it
// is missing or stands for another note, so it is never stored and never trusted blindly.
struct RulesState {
  virtual ~RulesState() = default;
};

// A document as stored: what clients see, and the server's own note beside it (the match as
// the rules follow it), which never travels.
struct StoredDoc {
  Document doc;
  std::string hidden;
  std::shared_ptr<const RulesState> state;

  // The state of a path that holds no document (never written, or not yet read).
  static StoredDoc Missing(const std::string& path) { return {Document{path, false, 0, {}, {}}, "", nullptr}; }
};
using DocMap = std::map<std::string, StoredDoc>;

struct Refusal {
  protocol::ErrorCode code = protocol::ErrorCode::Denied;
  std::string rule;
  std::string message;
};

struct CommitRequest {
  std::string uid;
  std::vector<protocol::ReadVersion> reads;
  std::vector<protocol::Write> writes;
};

// Checks a commit given the states before it and after it (written paths only); may set the
// hidden note of documents in `after`. `access`, when set, is asked first, before the read
// versions are compared: a caller it refuses gets the same answer whatever versions it named.
struct CommitCheck {
  using Rules = std::function<std::optional<Refusal>(const CommitRequest&, const DocMap& before, DocMap& after)>;
  using Access = std::function<std::optional<Refusal>(const CommitRequest&, const DocMap& before)>;
  CommitCheck() = default;
  template <typename F>
    requires std::is_constructible_v<Rules, F>
  CommitCheck(F check) : rules(std::move(check)) {}  // NOLINT: a rules-only check converts from its function
  CommitCheck(Access first, Rules then) : access(std::move(first)), rules(std::move(then)) {}
  explicit operator bool() const { return bool(access) || bool(rules); }

  Access access;
  Rules rules;
};

// A document's JSON text (protocol::EncodeDocument), made once per change and shared by
// everyone who sends it.
using DocText = std::shared_ptr<const std::string>;

// What a committed change tells the listeners of its path.
struct Change {
  std::string path;
  std::int64_t version = 0;
  DocText json;
};

struct CommitOutcome {
  std::optional<Refusal> refusal;
  std::vector<Change> changed;  // in write order, one per path
};

// Every path a commit reads or writes, once.
std::vector<std::string> PathsOf(const CommitRequest& request);
// The states after the commit (versions bumped once per path), or why it cannot be.
std::variant<DocMap, Refusal> PlanCommit(const CommitRequest& request, const DocMap& before, protocol::Timestamp now,
                                         const CommitCheck& check);
protocol::Timestamp Now();

class IStorage {
 public:
  using ChangeSink = std::function<void(const Change&)>;
  virtual ~IStorage() = default;
  virtual std::string Name() const = 0;
  virtual void AddUser(const std::string& uid, const std::string& tokenHash) = 0;
  // The identity of a token; its first look-up marks it used (see PurgeUnused).
  virtual std::optional<std::string> UserForTokenHash(const std::string& tokenHash) = 0;
  // Takes one new identity from the bucket of `address` (`burst` at most, refilled at
  // `perSecond`): nothing when taken, else the seconds until one is there. On a shared
  // database every instance draws from the same buckets.
  virtual std::optional<double> TakeSignIn(const std::string& address, double perSecond, double burst) = 0;
  // Removes the identities made before `unusedBefore` whose token was never looked up, and the
  // buckets last drawn from before `bucketsBefore` (full again by then); how many identities.
  virtual std::int64_t PurgeUnused(protocol::Timestamp unusedBefore, protocol::Timestamp bucketsBefore) = 0;
  virtual StoredDoc Get(const std::string& path) = 0;
  // Existing documents of `collection` whose `field` equals `value`, in path order.
  virtual std::vector<Document> Query(const std::string& collection, const std::string& field,
                                      const protocol::Value& value, int limit) = 0;
  // Paths of the private matches (existing documents of private/) whose Expires is before
  // `before`, the oldest first, `limit` at most.
  virtual std::vector<std::string> ExpiredPrivateMatches(protocol::Timestamp before, int limit) = 0;
  virtual CommitOutcome Commit(const CommitRequest& request, const CommitCheck& check) = 0;
  // The same commit, answered through `done` (with the outcome, or the error Commit would have
  // thrown). Here it runs on the caller's thread; a storage with a writer of its own queues it
  // there, returns at once and says so in QueuesCommits.
  using CommitDone = std::function<void(CommitOutcome, std::exception_ptr)>;
  virtual void CommitAsync(CommitRequest request, CommitCheck check, CommitDone done);
  virtual bool QueuesCommits() const { return false; }
  // Returns once every commit queued so far is answered.
  virtual void Drain() {}
  // Receives every committed change in commit order (where the database is shared, the other
  // instances' changes too). Set once, before the first commit.
  virtual void SetChangeSink(ChangeSink sink) = 0;
  virtual bool Healthy() = 0;
};

// Commits waiting for a storage's own writer threads. A writer takes everything queued (up to
// a bound) as its next batch, so the busier the server, the more commits share one
// transaction; a commit counts as unanswered until its batch is answered.
class CommitQueue {
 public:
  struct Waiting {
    CommitRequest request;
    CommitCheck check;
    IStorage::CommitDone done;
    CommitOutcome outcome;
    std::exception_ptr error;
  };
  using Batch = std::vector<std::unique_ptr<Waiting>>;

  void Push(CommitRequest request, CommitCheck check, IStorage::CommitDone done);
  // Waits for commits and moves up to `most` of them into `batch` (emptied first); false once
  // stopped with nothing left.
  bool Take(Batch& batch, std::size_t most = SIZE_MAX);
  // Hands every commit of the batch its outcome (or error), in order, and empties the batch;
  // one whose callback was taken out (and called) already is only counted.
  void Answer(Batch& batch);
  // Writers finish what is queued, then Take returns false.
  void Stop();
  void Drain();

 private:
  std::mutex mutex_;
  // Apart, so that an answered batch does not wake the writers for nothing.
  std::condition_variable queued_;    // writers wait for commits
  std::condition_variable answered_;  // Drain waits for the last answer
  Batch queue_;
  bool stopping_ = false;
  std::size_t unanswered_ = 0;  // queued or taken, not yet answered
};

// Commit for a storage that queues: waits for CommitAsync's answer and throws its error.
CommitOutcome CommitAndWait(IStorage& storage, const CommitRequest& request, const CommitCheck& check);

}  // namespace memoria::server
