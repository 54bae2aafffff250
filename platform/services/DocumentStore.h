#pragma once
// The hosted document database as the game sees it: documents addressed "collection/id",
// whole and partial writes, deletes, one-document listeners, an equality query with a limit,
// optimistic transactions and a server-timestamp marker. Values are strings, 64-bit
// integers, booleans and timestamps.
//
// Threads: completions and snapshots arrive on the store's own thread, in order; callers pass
// what touches game state to the main-thread queue. A transaction body runs on a worker thread
// and may block on its reads; it may run more than once (it is rerun on a conflict).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace memoria {

struct DocTimestamp {
  std::int64_t micros = 0;  // since the Unix epoch
  bool operator==(const DocTimestamp&) const = default;
};
// Written in place of a value; the database puts its commit time there.
struct DocServerTimestamp {
  bool operator==(const DocServerTimestamp&) const = default;
};
using DocValue = std::variant<std::string, std::int64_t, bool, DocTimestamp, DocServerTimestamp>;
using DocFields = std::map<std::string, DocValue>;

struct DocSnapshot {
  std::string path;
  bool exists = false;  // false: deleted or never written; no fields then
  std::int64_t version = 0;
  DocFields fields;
  // Typed reads: nullopt when absent or of another type.
  std::optional<std::string> String(const std::string& name) const;
  std::optional<std::int64_t> Int(const std::string& name) const;
  std::optional<bool> Bool(const std::string& name) const;
  std::optional<DocTimestamp> Time(const std::string& name) const;
};

// NeedsServer: an operation only a memoria-server makes (private matches), asked of a store
// without one.
enum class DocStatus { Ok, NotFound, Conflict, Denied, Invalid, Unavailable, Aborted, NeedsServer };

struct DocResult {
  DocStatus status = DocStatus::Ok;
  std::string message;  // for a refusal, the rule that refused it first
  bool ok() const { return status == DocStatus::Ok; }
};

class IListenerRegistration {
 public:
  virtual ~IListenerRegistration() = default;
  // No snapshot is delivered once this returns (except one already being delivered).
  virtual void Remove() = 0;
};

class IDocTransaction {
 public:
  virtual ~IDocTransaction() = default;
  // The document as the transaction reads it; nullopt when the read failed (the transaction
  // then fails too).
  virtual std::optional<DocSnapshot> Get(const std::string& path) = 0;
  virtual void Set(const std::string& path, DocFields fields) = 0;
  virtual void Update(const std::string& path, DocFields fields) = 0;
  virtual void Delete(const std::string& path) = 0;
};

class IDocumentStore {
 public:
  using Done = std::function<void(DocResult)>;
  virtual ~IDocumentStore() = default;
  virtual void Set(const std::string& path, DocFields fields, Done done) = 0;
  // Fails with NotFound when the document does not exist.
  virtual void Update(const std::string& path, DocFields fields, Done done) = 0;
  virtual void Delete(const std::string& path, Done done) = 0;
  virtual void Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) = 0;
  // Existing documents of `collection` whose `field` equals `value`, in the default order
  // (by id), at most `limit`.
  virtual void Query(const std::string& collection, const std::string& field, DocValue value, int limit,
                     std::function<void(DocResult, std::vector<DocSnapshot>)> done) = 0;
  // The current state first, then every committed change in order (own writes included).
  virtual std::unique_ptr<IListenerRegistration> Listen(const std::string& path,
                                                        std::function<void(const DocSnapshot&)> onSnapshot) = 0;
  // Runs `body` and commits its writes atomically when it returns true; when a document it
  // read changed meanwhile the body is run again, up to 5 attempts in all. Returning false
  // commits nothing (the result is still Ok).
  virtual void RunTransaction(std::function<bool(IDocTransaction&)> body, Done done) = 0;
  // A rematch answer on the finished game `path` (1 asks, 2 declines, 8 says the silent other
  // player is gone): a transaction the server makes itself, answered with the game after it
  // (RematchID names the new game once both asked). A store without a server has no person to
  // play again and answers Unavailable.
  using RematchDone = std::function<void(DocResult, DocSnapshot)>;
  virtual void Rematch(const std::string& path, std::int64_t answer, RematchDone done);
  // False once the link to the database has been lost for longer than a short reconnection
  // takes; a store in the same process is always linked.
  virtual bool LinkUp() const { return true; }

  // Private matches: transactions the server makes itself on a private/<CODE> document, so a
  // store without a server answers NeedsServer. Create answers with the match (its path names
  // the code; PlayerID, AvatarID, Match, GameID, Expires, Timestamp); join with the game it
  // made; any refusal of a join or cancel is Denied "no such match". The creator learns of the
  // join by listening to the match.
  using DocDone = std::function<void(DocResult, DocSnapshot)>;
  virtual bool PrivateMatches() const { return false; }
  virtual void PrivateCreate(std::int32_t avatar, DocDone done);
  virtual void PrivateJoin(const std::string& code, std::int32_t avatar, DocDone done);
  virtual void PrivateCancel(const std::string& code, Done done);
};

inline void IDocumentStore::Rematch(const std::string&, std::int64_t, RematchDone done) {
  if (done) done({DocStatus::Unavailable, "a rematch needs a memoria-server"}, {});
}

inline constexpr const char* kNeedsServer = "private matches need a memoria-server";

inline void IDocumentStore::PrivateCreate(std::int32_t, DocDone done) {
  if (done) done({DocStatus::NeedsServer, kNeedsServer}, {});
}
inline void IDocumentStore::PrivateJoin(const std::string&, std::int32_t, DocDone done) {
  if (done) done({DocStatus::NeedsServer, kNeedsServer}, {});
}
inline void IDocumentStore::PrivateCancel(const std::string&, Done done) {
  if (done) done({DocStatus::NeedsServer, kNeedsServer});
}

inline constexpr int kTransactionAttempts = 5;

}  // namespace memoria
