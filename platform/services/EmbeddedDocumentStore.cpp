/*
 * Keeps the documents in memory and applies each write, plain or transactional, through one commit
 * step under mutex_. Completions and snapshots go into a queue that a single worker thread
 * empties, one task at a time, and transaction bodies run there too. A plain write queues its
 * listeners' snapshots and then its own result before letting go of mutex_, so the queue follows
 * commit order. Where both locks are held, mutex_ is taken before queueMutex_; tasks start with
 * neither held, which lets them call back into the store.
 */
#include "platform/services/EmbeddedDocumentStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

namespace memoria {

namespace {
template <typename T>
std::optional<T> FieldAs(const DocFields& fields, const std::string& name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  // get_if matches the stored alternative exactly and converts nothing: an integer 1 read as a
  // bool gives nullopt, not true.
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return std::nullopt;
}

DocTimestamp Now() {
  return {std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count()};
}

// "games/a1" gives "games"; a path without a slash is returned whole, because find then yields
// npos.
std::string_view CollectionOf(std::string_view path) { return path.substr(0, path.find('/')); }
}  // namespace

std::optional<std::string> DocSnapshot::String(const std::string& name) const { return FieldAs<std::string>(fields, name); }
std::optional<std::int64_t> DocSnapshot::Int(const std::string& name) const { return FieldAs<std::int64_t>(fields, name); }
std::optional<bool> DocSnapshot::Bool(const std::string& name) const { return FieldAs<bool>(fields, name); }
std::optional<DocTimestamp> DocSnapshot::Time(const std::string& name) const {
  return FieldAs<DocTimestamp>(fields, name);
}

// Holds the store weakly, so a registration that outlives it does nothing on removal.
class EmbeddedDocumentStore::Registration : public IListenerRegistration {
 public:
  Registration(std::weak_ptr<EmbeddedDocumentStore> store, std::string path, std::uint64_t id)
      : store_(std::move(store)), path_(std::move(path)), id_(id) {}
  ~Registration() override { Remove(); }
  void Remove() override {
    // The exchange lets one call through, so an explicit Remove followed by the destructor's takes
    // the listener out once.
    if (removed_.exchange(true)) return;
    if (auto store = store_.lock()) store->RemoveListener(path_, id_);
  }

 private:
  std::weak_ptr<EmbeddedDocumentStore> store_;
  std::string path_;
  std::uint64_t id_;
  std::atomic<bool> removed_{false};
};

class EmbeddedDocumentStore::Transaction : public IDocTransaction {
 public:
  explicit Transaction(EmbeddedDocumentStore& store) : store_(store) {}
  std::optional<DocSnapshot> Get(const std::string& path) override {
    std::lock_guard lock(store_.mutex_);
    // Reads see committed state, not this transaction's own pending writes. The lock covers one
    // read only, so two reads may straddle another commit; the versions recorded here expose that
    // at commit time. A missing document is recorded as version 0, so its creation meanwhile
    // counts as a conflict too.
    auto snapshot = store_.SnapshotLocked(path);
    reads.emplace_back(path, snapshot.version);
    return snapshot;
  }
  // Writes are only collected here, in call order; CommitLocked applies them after the body has
  // returned true.
  void Set(const std::string& path, DocFields fields) override { ops.push_back({Op::Kind::Set, path, std::move(fields)}); }
  void Update(const std::string& path, DocFields fields) override {
    ops.push_back({Op::Kind::Update, path, std::move(fields)});
  }
  void Delete(const std::string& path) override { ops.push_back({Op::Kind::Delete, path, {}}); }

  std::vector<std::pair<std::string, std::int64_t>> reads;
  std::vector<Op> ops;

 private:
  EmbeddedDocumentStore& store_;
};

// worker_ is the last member declared, so the mutexes, the queue and the flags exist before the
// thread starts using them.
EmbeddedDocumentStore::EmbeddedDocumentStore() : worker_([this] { Run(); }) {}

// Tasks already queued still run before the join returns, because Run checks for an empty queue
// and not for stop_ alone.
EmbeddedDocumentStore::~EmbeddedDocumentStore() {
  {
    std::lock_guard lock(queueMutex_);
    stop_ = true;
  }
  queueCv_.notify_all();
  worker_.join();
}

void EmbeddedDocumentStore::Run() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    queueCv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, everything delivered
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // The task has left the queue but has not finished; busy_ keeps Drain waiting for it.
    busy_ = true;
    lock.unlock();
    task();
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idleCv_.notify_all();
  }
}

void EmbeddedDocumentStore::Post(std::function<void()> task) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(task));
  }
  queueCv_.notify_one();
}

// Tasks queued by other tasks are waited for as well. It must not be called from a task: busy_
// would stay true and the wait would never end.
void EmbeddedDocumentStore::Drain() {
  std::unique_lock lock(queueMutex_);
  idleCv_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

DocSnapshot EmbeddedDocumentStore::SnapshotLocked(const std::string& path) const {
  auto it = docs_.find(path);
  if (it == docs_.end()) return DocSnapshot{path, false, 0, {}};
  return it->second;
}

DocResult EmbeddedDocumentStore::CommitLocked(const std::vector<std::pair<std::string, std::int64_t>>& reads,
                                              const std::vector<Op>& ops) {
  // A document read at version 3 and since written by someone else stands at 4, so the whole
  // commit is refused before any work is done.
  for (const auto& [path, version] : reads)
    if (SnapshotLocked(path).version != version) return {DocStatus::Conflict, path + " changed since it was read"};
  // Work on copies; nothing is kept unless every write applies.
  std::map<std::string, DocSnapshot> after;
  const auto now = Now();
  for (const auto& op : ops) {
    auto it = after.find(op.path);
    if (it == after.end()) {
      auto start = SnapshotLocked(op.path);
      // The version rises once per commit, however many operations touch the document: Set and
      // then Update on version 4 leave 5. Deletes raise it too, so deleting and recreating a
      // document cannot bring back a version read earlier.
      start.version += 1;
      it = after.emplace(op.path, std::move(start)).first;
    }
    DocSnapshot& doc = it->second;
    switch (op.kind) {
      case Op::Kind::Delete:
        doc.exists = false;
        doc.fields.clear();
        break;
      case Op::Kind::Set:
        doc.exists = true;
        doc.fields = op.fields;
        break;
      case Op::Kind::Update:
        // Looks at the working copy, so an Update after a Set in the same commit succeeds and one
        // after a Delete fails. Returning here discards all the copies.
        if (!doc.exists) return {DocStatus::NotFound, op.path + " does not exist"};
        for (const auto& [name, value] : op.fields) doc.fields[name] = value;
        break;
    }
    // Markers from one commit all receive the same time, taken once before the loop.
    for (auto& [name, value] : doc.fields)
      if (std::holds_alternative<DocServerTimestamp>(value)) value = now;
  }
  // Snapshots go out in the order of each path's first write, which the sorted map has lost:
  // writes to b, a, b notify b and then a, each with its final state.
  std::vector<std::string> order;
  for (const auto& op : ops)
    if (std::find(order.begin(), order.end(), op.path) == order.end()) order.push_back(op.path);
  for (const auto& path : order) {
    const DocSnapshot& doc = after.at(path);
    docs_[path] = doc;
    auto it = listeners_.find(path);
    if (it == listeners_.end()) continue;
    for (const auto& entry : it->second) {
      // The queued task holds the callback weakly, so removing the listener also silences
      // snapshots still waiting in the queue. The document is copied, so later commits do not
      // alter what is delivered.
      std::weak_ptr<std::function<void(const DocSnapshot&)>> weak = entry.callback;
      Post([weak, doc] {
        if (auto callback = weak.lock()) (*callback)(doc);
      });
    }
  }
  return {};
}

void EmbeddedDocumentStore::Set(const std::string& path, DocFields fields, Done done) {
  std::lock_guard lock(mutex_);
  auto result = CommitLocked({}, {{Op::Kind::Set, path, std::move(fields)}});
  // Queued with mutex_ still held, so no other commit's snapshots can come between this write's
  // snapshots and its result.
  Post([done = std::move(done), result] {
    if (done) done(result);
  });
}

void EmbeddedDocumentStore::Update(const std::string& path, DocFields fields, Done done) {
  std::lock_guard lock(mutex_);
  auto result = CommitLocked({}, {{Op::Kind::Update, path, std::move(fields)}});
  Post([done = std::move(done), result] {
    if (done) done(result);
  });
}

void EmbeddedDocumentStore::Delete(const std::string& path, Done done) {
  std::lock_guard lock(mutex_);
  auto result = CommitLocked({}, {{Op::Kind::Delete, path, {}}});
  Post([done = std::move(done), result] {
    if (done) done(result);
  });
}

void EmbeddedDocumentStore::Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) {
  std::lock_guard lock(mutex_);
  auto snapshot = SnapshotLocked(path);
  // A missing document is no error: the status is Ok and the snapshot has exists false.
  Post([done = std::move(done), snapshot = std::move(snapshot)] { done({}, snapshot); });
}

void EmbeddedDocumentStore::Query(const std::string& collection, const std::string& field, DocValue value, int limit,
                                  std::function<void(DocResult, std::vector<DocSnapshot>)> done) {
  std::vector<DocSnapshot> found;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [path, doc] : docs_) {
      // Deleted documents stay in the map to carry their version, so they have to be skipped here.
      if (!doc.exists || CollectionOf(path) != collection) continue;
      auto it = doc.fields.find(field);
      // Variants are equal only when type and value both match: the integer 1 does not find a
      // field holding true.
      if (it != doc.fields.end() && it->second == value) found.push_back(doc);
    }
  }
  // The hash map has no useful order, so the sort must come before the cut: five matches with a
  // limit of 2 leave the two lowest paths. A negative limit leaves none.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  if (int(found.size()) > limit) found.resize(std::size_t(std::max(limit, 0)));
  Post([done = std::move(done), found = std::move(found)] { done({}, found); });
}

std::unique_ptr<IListenerRegistration> EmbeddedDocumentStore::Listen(const std::string& path,
                                                                     std::function<void(const DocSnapshot&)> onSnapshot) {
  auto callback = std::make_shared<std::function<void(const DocSnapshot&)>>(std::move(onSnapshot));
  std::lock_guard lock(mutex_);
  const auto id = nextListener_++;
  // The listener list owns the callback; the queued tasks below and in CommitLocked only borrow
  // it.
  listeners_[path].push_back({id, callback});
  // The first state is queued under the same lock as commits, so it comes before any change.
  std::weak_ptr<std::function<void(const DocSnapshot&)>> weak = callback;
  Post([weak, doc = SnapshotLocked(path)] {
    if (auto cb = weak.lock()) (*cb)(doc);
  });
  // The store must be owned by a shared_ptr; otherwise weak_from_this() is empty and Remove finds
  // no store.
  return std::make_unique<Registration>(weak_from_this(), path, id);
}

void EmbeddedDocumentStore::RemoveListener(const std::string& path, std::uint64_t id) {
  // Declared before the lock so that it is destroyed after it: destroying the callback may run
  // destructors of captured objects, and mutex_ cannot be locked twice by one thread.
  std::shared_ptr<std::function<void(const DocSnapshot&)>> dropped;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(path);
  if (it == listeners_.end()) return;
  auto& entries = it->second;
  for (auto e = entries.begin(); e != entries.end(); ++e)
    if (e->id == id) {
      dropped = std::move(e->callback);
      entries.erase(e);
      break;
    }
  if (entries.empty()) listeners_.erase(it);
}

void EmbeddedDocumentStore::RunTransaction(std::function<bool(IDocTransaction&)> body, Done done) {
  // Bodies run on the worker thread, one at a time; a conflict can still come from the plain
  // writes of other threads.
  Post([this, body = std::move(body), done = std::move(done)] {
    DocResult result{DocStatus::Conflict, "too many conflicts"};
    for (int attempt = 0; attempt < kTransactionAttempts; ++attempt) {
      // A fresh transaction for each attempt drops the reads and writes of the one before.
      Transaction txn(*this);
      // Runs without mutex_, which the transaction's Get takes for itself.
      if (!body(txn)) {
        result = {};
        break;
      }
      std::lock_guard lock(mutex_);
      result = CommitLocked(txn.reads, txn.ops);
      // Only a conflict is worth another run; success or NotFound ends the loop.
      if (result.status != DocStatus::Conflict) break;
    }
    // Called directly within this task, so the caller hears the result before the snapshots the
    // commit has just queued.
    if (done) done(result);
  });
}

// Goes through Post so that the refusal arrives on the worker thread; the inherited version
// answers inside the call.
void EmbeddedDocumentStore::PrivateCreate(std::int32_t, DocDone done) {
  Post([done = std::move(done)] {
    if (done) done({DocStatus::NeedsServer, kNeedsServer}, {});
  });
}

void EmbeddedDocumentStore::PrivateJoin(const std::string&, std::int32_t, DocDone done) {
  Post([done = std::move(done)] {
    if (done) done({DocStatus::NeedsServer, kNeedsServer}, {});
  });
}

void EmbeddedDocumentStore::PrivateCancel(const std::string&, Done done) {
  Post([done = std::move(done)] {
    if (done) done({DocStatus::NeedsServer, kNeedsServer});
  });
}

}  // namespace memoria
