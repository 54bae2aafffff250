#pragma once
// The document database in the game's own process: the game plays offline and against the
// computer with it, and tests run the online flows on it. Same contract as the remote store:
// completions and snapshots on one worker thread, in commit order.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/services/DocumentStore.h"

namespace memoria {

class EmbeddedDocumentStore : public IDocumentStore, public std::enable_shared_from_this<EmbeddedDocumentStore> {
 public:
  EmbeddedDocumentStore();
  ~EmbeddedDocumentStore() override;

  void Set(const std::string& path, DocFields fields, Done done) override;
  void Update(const std::string& path, DocFields fields, Done done) override;
  void Delete(const std::string& path, Done done) override;
  void Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) override;
  void Query(const std::string& collection, const std::string& field, DocValue value, int limit,
             std::function<void(DocResult, std::vector<DocSnapshot>)> done) override;
  std::unique_ptr<IListenerRegistration> Listen(const std::string& path,
                                                std::function<void(const DocSnapshot&)> onSnapshot) override;
  void RunTransaction(std::function<bool(IDocTransaction&)> body, Done done) override;
  // Private matches need a server: each answers NeedsServer, on the worker thread as usual.
  void PrivateCreate(std::int32_t avatar, DocDone done) override;
  void PrivateJoin(const std::string& code, std::int32_t avatar, DocDone done) override;
  void PrivateCancel(const std::string& code, Done done) override;

  // Blocks until everything queued so far has been delivered (tests).
  void Drain();

 private:
  struct Op {
    enum class Kind { Set, Update, Delete } kind;
    std::string path;
    DocFields fields;
  };
  struct ListenerEntry {
    std::uint64_t id;
    std::shared_ptr<std::function<void(const DocSnapshot&)>> callback;
  };
  class Registration;
  class Transaction;

  // Applies `ops` atomically when every read still has its version; under mutex_.
  DocResult CommitLocked(const std::vector<std::pair<std::string, std::int64_t>>& reads, const std::vector<Op>& ops);
  DocSnapshot SnapshotLocked(const std::string& path) const;
  void Post(std::function<void()> task);  // under mutex_ or not: keeps the order of calls
  void RemoveListener(const std::string& path, std::uint64_t id);
  void Run();

  mutable std::mutex mutex_;
  std::unordered_map<std::string, DocSnapshot> docs_;  // deleted ones kept, for their version
  std::unordered_map<std::string, std::vector<ListenerEntry>> listeners_;
  std::uint64_t nextListener_ = 1;

  std::mutex queueMutex_;
  std::condition_variable queueCv_, idleCv_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false, stop_ = false;
  std::thread worker_;
};

}  // namespace memoria
