#include "server/SqliteStorage.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <pthread.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "protocol/JsonText.h"

namespace memoria::server {

using protocol::Fields;
using protocol::Value;

std::string EncodeBody(const Fields& fields) { return protocol::FieldsJson(fields); }

Fields DecodeBody(const std::string& body) {
  auto fields = protocol::FieldsFromJson(nlohmann::json::parse(body, nullptr, false));
  return fields ? *fields : Fields{};
}

std::pair<std::string, std::string> QueryKey(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return {"s", *s};
  if (const auto* i = std::get_if<std::int64_t>(&value)) return {"i", std::to_string(*i)};
  if (const auto* b = std::get_if<bool>(&value)) return {"b", *b ? "true" : "false"};
  if (const auto* t = std::get_if<protocol::Timestamp>(&value)) return {"t", std::to_string(t->micros)};
  return {"st", "true"};
}

SqliteStorage::SqliteStorage(const std::string& file, bool fullSync)
    : db_(std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)) {
  db_->exec("PRAGMA journal_mode=WAL");
  db_->exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  db_->exec("PRAGMA busy_timeout=5000");
  // Each commit of a batch has its savepoint: their journals stay in memory, not in files
  // that need descriptors of their own.
  db_->exec("PRAGMA temp_store=MEMORY");
  // Pages the commits change stay in memory: with the default 2 MiB, every move at 20,000
  // players read its game's page back from the file first.
  db_->exec("PRAGMA cache_size=-65536");
  db_->exec(
      // `used` is 0 until the token is first looked up; identities that predate the column count
      // as used, so none of them is ever purged.
      "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created INTEGER NOT NULL,"
      " used INTEGER NOT NULL DEFAULT 1);"
      // New identities per address: a token bucket, `tokens` as of `updated` (seconds).
      "CREATE TABLE IF NOT EXISTS signin_buckets(address TEXT PRIMARY KEY, tokens REAL NOT NULL, updated REAL NOT NULL);"
      "CREATE TABLE IF NOT EXISTS docs(path TEXT PRIMARY KEY, collection TEXT NOT NULL, version INTEGER NOT NULL,"
      " updated INTEGER NOT NULL, body TEXT, hidden TEXT NOT NULL DEFAULT '');"
      // The waiting queue's index holds only its own entries: games, which change at every move,
      // never touch it. It used to span every collection; such an index is dropped here.
      "DROP INDEX IF EXISTS docs_queue;"
      "CREATE INDEX IF NOT EXISTS docs_waiting ON docs(json_extract(body, '$.Match.b'), path) "
      "WHERE collection = 'matchmaking';"
      // Expired private matches are looked for every minute among every game ever played.
      "CREATE INDEX IF NOT EXISTS docs_private_expiry ON docs(json_extract(body, '$.Expires.t')) "
      "WHERE collection = 'private';");
  if (!db_->execAndGet("SELECT count(*) FROM pragma_table_info('users') WHERE name = 'used'").getInt())
    db_->exec("ALTER TABLE users ADD COLUMN used INTEGER NOT NULL DEFAULT 1");
  db_->exec("CREATE INDEX IF NOT EXISTS users_unused ON users(created) WHERE used = 0");
  // Checkpoints run on their own connection (below), never inside a commit. Once one has
  // caught up, the log is cut back to its bound: its space beyond goes back to the disk, and
  // what is kept is written over in place. (Cut back to nothing, the file was freed and grown
  // again every few seconds under load, and the commit that did it stalled for 100 ms.)
  db_->exec("PRAGMA wal_autocheckpoint=0");
  db_->exec("PRAGMA journal_size_limit=" + std::to_string(std::int64_t(kLogPagesBound) * db_->execAndGet("PRAGMA page_size").getInt()));
  load_ = std::make_unique<SQLite::Statement>(*db_, "SELECT version, updated, body, hidden FROM docs WHERE path = ?");
  upsert_ = std::make_unique<SQLite::Statement>(
      *db_,
      "INSERT INTO docs(path, collection, version, updated, body, hidden) VALUES(?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(path) DO UPDATE SET version = excluded.version, updated = excluded.updated, "
      "body = excluded.body, hidden = excluded.hidden");
  begin_ = std::make_unique<SQLite::Statement>(*db_, "BEGIN IMMEDIATE");
  commit_ = std::make_unique<SQLite::Statement>(*db_, "COMMIT");
  savepoint_ = std::make_unique<SQLite::Statement>(*db_, "SAVEPOINT one");
  release_ = std::make_unique<SQLite::Statement>(*db_, "RELEASE one");
  // Named, for top -H and perf.
  checkpointer_ = std::thread([this, file] {
    pthread_setname_np(pthread_self(), "sqlite-ckpt");
    Checkpoints(file);
  });
  writer_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sqlite-writer");
    Writer();
  });
}

SqliteStorage::~SqliteStorage() {
  // Whatever is queued is still committed and answered.
  queue_.Stop();
  writer_.join();
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointCv_.notify_all();
  checkpointer_.join();
  std::lock_guard lock(mutex_);
  load_.reset();
  upsert_.reset();
  begin_.reset();
  commit_.reset();
  savepoint_.reset();
  release_.reset();
  try {
    db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
  }
}

// Copies the log back into the file while commits go on. The log only starts again from its
// beginning once a checkpoint has caught up with it, which commits arriving all the time keep
// from happening: past a bound, the checkpoints follow the log until what is left to copy is
// short, and only that last part is copied with the commits held.
void SqliteStorage::Checkpoints(std::string file) {
  constexpr int kHeldPagesMost = 256;  // about what a few milliseconds of commits write
  constexpr int kChasesMost = 8;
  try {
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    db.exec("PRAGMA busy_timeout=5000");
    SQLite::Statement passive(db, "PRAGMA wal_checkpoint(PASSIVE)");
    // The log's pages, and those of them not yet copied back.
    auto checkpoint = [&passive] {
      passive.reset();
      std::pair<int, int> pages{0, 0};
      if (passive.executeStep()) pages = {passive.getColumn(1).getInt(), passive.getColumn(1).getInt() - passive.getColumn(2).getInt()};
      passive.reset();
      return pages;
    };
    std::unique_lock lock(checkpointMutex_);
    while (!stopping_) {
      checkpointCv_.wait_for(lock, std::chrono::milliseconds(100));
      if (stopping_) break;
      lock.unlock();
      try {
        auto [logPages, behind] = checkpoint();
        if (logPages > kLogPagesBound) {
          // Each round copies what the commits wrote during the one before.
          for (int chase = 0; chase < kChasesMost && behind > kHeldPagesMost; ++chase) behind = checkpoint().second;
          std::lock_guard commits(mutex_);
          checkpoint();
        }
      } catch (const std::exception&) {
        // A busy file: the next round tries again.
      }
      lock.lock();
    }
  } catch (const std::exception&) {
    // No second connection: commits go on, the log is copied back at the end.
  }
}

void SqliteStorage::AddUser(const std::string& uid, const std::string& tokenHash) {
  std::lock_guard lock(mutex_);
  SQLite::Statement insert(*db_, "INSERT INTO users(uid, token_hash, created, used) VALUES(?, ?, ?, 0)");
  insert.bind(1, uid);
  insert.bind(2, tokenHash);
  insert.bind(3, static_cast<int64_t>(Now().micros));
  insert.exec();
}

std::optional<std::string> SqliteStorage::UserForTokenHash(const std::string& tokenHash) {
  std::lock_guard lock(mutex_);
  SQLite::Statement query(*db_, "SELECT uid, used FROM users WHERE token_hash = ?");
  query.bind(1, tokenHash);
  if (!query.executeStep()) return std::nullopt;
  std::string uid = query.getColumn(0).getString();
  if (query.getColumn(1).getInt() == 0) {
    SQLite::Statement mark(*db_, "UPDATE users SET used = 1 WHERE token_hash = ?");
    mark.bind(1, tokenHash);
    mark.exec();
  }
  return uid;
}

std::optional<double> SqliteStorage::TakeSignIn(const std::string& address, double perSecond, double burst) {
  const double now = double(Now().micros) / 1e6;
  std::lock_guard lock(mutex_);
  SQLite::Statement take(*db_,
                         "INSERT INTO signin_buckets(address, tokens, updated) VALUES(?1, ?4 - 1, ?2) "
                         "ON CONFLICT(address) DO UPDATE SET tokens = min(?4, tokens + max(0, ?2 - updated) * ?3) - 1, "
                         "updated = ?2 WHERE min(?4, tokens + max(0, ?2 - updated) * ?3) >= 1");
  take.bind(1, address);
  take.bind(2, now);
  take.bind(3, perSecond);
  take.bind(4, burst);
  if (take.exec() > 0) return std::nullopt;
  SQLite::Statement left(*db_, "SELECT min(?3, tokens + max(0, ?2 - updated) * ?4) FROM signin_buckets WHERE address = ?1");
  left.bind(1, address);
  left.bind(2, now);
  left.bind(3, burst);
  left.bind(4, perSecond);
  const double tokens = left.executeStep() ? left.getColumn(0).getDouble() : 0;
  return (1 - tokens) / perSecond;
}

std::int64_t SqliteStorage::PurgeUnused(protocol::Timestamp unusedBefore, protocol::Timestamp bucketsBefore) {
  std::lock_guard lock(mutex_);
  SQLite::Statement users(*db_, "DELETE FROM users WHERE used = 0 AND created < ?");
  users.bind(1, static_cast<int64_t>(unusedBefore.micros));
  const int purged = users.exec();
  SQLite::Statement buckets(*db_, "DELETE FROM signin_buckets WHERE updated < ?");
  buckets.bind(1, double(bucketsBefore.micros) / 1e6);
  buckets.exec();
  return purged;
}

StoredDoc SqliteStorage::Load(const std::string& path) {
  if (auto it = batchWrites_.find(path); it != batchWrites_.end()) return it->second;
  if (auto it = recent_.find(path); it != recent_.end()) return it->second;
  if (auto it = older_.find(path); it != older_.end()) {
    auto stored = it->second;
    Remember(path, std::move(it->second));
    return stored;
  }
  SQLite::Statement& query = *load_;
  query.reset();
  query.bind(1, path);
  auto stored = StoredDoc::Missing(path);
  if (query.executeStep()) {
    stored.doc.version = query.getColumn(0).getInt64();
    stored.doc.updated.micros = query.getColumn(1).getInt64();
    if (!query.getColumn(2).isNull()) {
      stored.doc.exists = true;
      stored.doc.fields = DecodeBody(query.getColumn(2).getString());
    }
    stored.hidden = query.getColumn(3).getString();
  }
  query.reset();
  // Outside a batch the file holds only committed states; inside one, the batch's own writes
  // were found above.
  Remember(path, stored);
  return stored;
}

void SqliteStorage::Remember(const std::string& path, StoredDoc stored) {
  if (recent_.size() >= kCacheGeneration) {
    older_ = std::move(recent_);
    recent_.clear();
  }
  older_.erase(path);
  recent_.insert_or_assign(path, std::move(stored));
}

StoredDoc SqliteStorage::Get(const std::string& path) {
  std::lock_guard lock(mutex_);
  return Load(path);
}

std::vector<Document> SqliteStorage::Query(const std::string& collection, const std::string& field, const Value& value,
                                           int limit) {
  // The field name is checked ([A-Za-z0-9_]) before it gets here; the tag is one of ours.
  if (!protocol::ValidFieldName(field)) return {};
  const auto [tag, text] = QueryKey(value);
  // The queue's collection is named in the text itself (a constant of ours, never the caller's),
  // or the planner could not know that its partial index applies.
  const bool queue = collection == "matchmaking";
  const std::string sql = std::string("SELECT path, version, updated, body FROM docs WHERE ") +
                          (queue ? "collection = 'matchmaking'" : "collection = ?") +
                          " AND body IS NOT NULL AND json_extract(body, '$." + field + "." + tag +
                          "') = ? ORDER BY path LIMIT ?";
  std::lock_guard lock(mutex_);
  SQLite::Statement query(*db_, sql);
  int next = 1;
  if (!queue) query.bind(next++, collection);
  if (const auto* s = std::get_if<std::string>(&value))
    query.bind(next++, *s);
  else if (const auto* b = std::get_if<bool>(&value))
    query.bind(next++, *b ? 1 : 0);
  else
    query.bind(next++, static_cast<int64_t>(std::stoll(text)));
  query.bind(next, limit);
  std::vector<Document> docs;
  while (query.executeStep()) {
    Document doc;
    doc.path = query.getColumn(0).getString();
    doc.exists = true;
    doc.version = query.getColumn(1).getInt64();
    doc.updated.micros = query.getColumn(2).getInt64();
    doc.fields = DecodeBody(query.getColumn(3).getString());
    docs.push_back(std::move(doc));
  }
  return docs;
}

std::vector<std::string> SqliteStorage::ExpiredPrivateMatches(protocol::Timestamp before, int limit) {
  std::lock_guard lock(mutex_);
  // A removed match keeps its row without a body (its code stays taken): json_extract is NULL there.
  SQLite::Statement query(*db_,
                          "SELECT path FROM docs WHERE collection = 'private' AND json_extract(body, '$.Expires.t') < ? "
                          "ORDER BY json_extract(body, '$.Expires.t') LIMIT ?");
  query.bind(1, static_cast<int64_t>(before.micros));
  query.bind(2, limit);
  std::vector<std::string> paths;
  while (query.executeStep()) paths.push_back(query.getColumn(0).getString());
  return paths;
}

CommitOutcome SqliteStorage::Commit(const CommitRequest& request, const CommitCheck& check) {
  return CommitAndWait(*this, request, check);
}

void SqliteStorage::CommitAsync(CommitRequest request, CommitCheck check, CommitDone done) {
  queue_.Push(std::move(request), std::move(check), std::move(done));
}

// Everything that queued while the last batch ran is the next batch: the busier the server,
// the more commits share one transaction. The writer hands out the answers itself: that is a
// few queue pushes per commit, cheaper than waking a thread of their own for every batch.
void SqliteStorage::Writer() {
  CommitQueue::Batch batch;
  std::size_t last = 0;
  for (;;) {
    // Commits that came while the last batch ran, several of them: more are on their way.
    // A short wait lets them share the next transaction, so its locks, its log writes and
    // the writer's wake-up are paid once for them all.
    if (last > 1) std::this_thread::sleep_for(kGatherWait);
    if (!queue_.Take(batch)) break;
    last = batch.size();
    if (!RunBatch(batch, false)) RunBatch(batch, true);
    Deliver(batch);
  }
}

// In commit order, each commit's changes, then its answer: a writer that listens to its own
// document has its snapshot queued just before its reply, so the two can leave in one frame.
// An answer lets go of its callback before the queue counts it answered.
void SqliteStorage::Deliver(CommitQueue::Batch& batch) {
  for (auto& w : batch) {
    if (sink_)
      for (const auto& change : w->outcome.changed) sink_(change);
    auto done = std::move(w->done);
    w->done = nullptr;
    done(std::move(w->outcome), w->error);
  }
  queue_.Answer(batch);
}

void SqliteStorage::Drain() { queue_.Drain(); }

namespace {
// Runs a statement prepared once.
void Run(SQLite::Statement& statement) {
  statement.reset();
  statement.exec();
  statement.reset();
}
}  // namespace

bool SqliteStorage::RunBatch(CommitQueue::Batch& batch, bool savepoints) {
  std::lock_guard lock(mutex_);
  batchWrites_.clear();
  for (auto& w : batch) {
    w->outcome = {};
    w->error = nullptr;
  }
  try {
    Run(*begin_);
  } catch (...) {
    for (auto& w : batch) w->error = std::current_exception();
    return true;
  }
  std::vector<StoredDoc> written;
  for (auto& w : batch) {
    written.clear();
    try {
      if (savepoints) Run(*savepoint_);
      w->outcome = CommitOne(w->request, w->check, written);
      if (savepoints) Run(*release_);
      // Seen by the commits after it in this batch.
      for (auto& stored : written) {
        auto path = stored.doc.path;
        batchWrites_.insert_or_assign(std::move(path), std::move(stored));
      }
    } catch (...) {
      // A statement that failed keeps its error until reset, and reset would throw it at the
      // next commit.
      upsert_->tryReset();
      load_->tryReset();
      if (!savepoints) {
        // Nothing of the batch is kept; it runs again, one savepoint per commit.
        try {
          db_->exec("ROLLBACK");
        } catch (...) {
        }
        batchWrites_.clear();
        return false;
      }
      w->error = std::current_exception();
      w->outcome = {};
      try {
        db_->exec("ROLLBACK TO one");
        db_->exec("RELEASE one");
      } catch (...) {
      }
    }
  }
  try {
    Run(*commit_);
  } catch (...) {
    // Nothing of the batch is there: every commit in it failed, and memory forgets it too.
    try {
      db_->exec("ROLLBACK");
    } catch (...) {
    }
    batchWrites_.clear();
    for (auto& w : batch) {
      if (!w->error) w->error = std::current_exception();
      w->outcome = {};
    }
    return true;
  }
  for (auto& [path, stored] : batchWrites_) Remember(path, std::move(stored));
  batchWrites_.clear();
  return true;
}

CommitOutcome SqliteStorage::CommitOne(const CommitRequest& request, const CommitCheck& check,
                                       std::vector<StoredDoc>& written) {
  DocMap before;
  for (const auto& path : PathsOf(request)) before.emplace(path, Load(path));
  auto plan = PlanCommit(request, before, Now(), check);
  if (auto* refusal = std::get_if<Refusal>(&plan)) return {*refusal, {}};
  auto& after = std::get<DocMap>(plan);
  SQLite::Statement& upsert = *upsert_;
  CommitOutcome outcome;
  for (const auto& write : request.writes) {
    auto it = after.find(write.path);
    if (it == after.end()) continue;  // already written
    const auto& doc = it->second.doc;
    upsert.reset();
    upsert.bind(1, doc.path);
    upsert.bind(2, std::string(protocol::CollectionOf(doc.path)));
    upsert.bind(3, static_cast<int64_t>(doc.version));
    upsert.bind(4, static_cast<int64_t>(doc.updated.micros));
    // One encoding: the stored body, and inside the snapshot text every listener is sent.
    const std::string body = doc.exists ? EncodeBody(doc.fields) : std::string();
    if (doc.exists)
      upsert.bindNoCopy(5, body);
    else
      upsert.bind(5);
    upsert.bindNoCopy(6, it->second.hidden);
    upsert.exec();
    outcome.changed.push_back(
        {doc.path, doc.version, std::make_shared<const std::string>(protocol::DocumentJsonAround(doc, body))});
    written.push_back(std::move(it->second));
    after.erase(it);
  }
  upsert.reset();
  return outcome;
}

bool SqliteStorage::Healthy() {
  std::lock_guard lock(mutex_);
  try {
    return db_->execAndGet("SELECT 1").getInt() == 1;
  } catch (...) {
    return false;
  }
}

}  // namespace memoria::server
