#include "server/PostgresStorage.h"

#include <pqxx/pqxx>

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "protocol/JsonText.h"
#include "server/SqliteStorage.h"

namespace memoria::server {

namespace {

constexpr const char* kChannel = "memoria_changes";
// NOTIFY payloads stay below PostgreSQL's 8000 bytes; a larger document is announced by path
// and read back by the listening instances.
constexpr std::size_t kMaxPayload = 7000;

// Commits in one transaction at most: another writer takes the next ones meanwhile.
constexpr std::size_t kBatchMost = 512;
// Writers, at most half the connections (the rest serve reads). A batch waits for its commit's
// flush: with more writers, more batches share each flush of the log (bench/README: four
// rather than two, and the relay p99 was about 40 % lower on a busy disk).
constexpr int kWriters = 4;

// version, updated, body, hidden from column `first` on.
StoredDoc RowToDoc(const std::string& path, const pqxx::row& row, int first = 0) {
  auto stored = StoredDoc::Missing(path);
  stored.doc.version = row[first].as<std::int64_t>();
  stored.doc.updated.micros = row[first + 1].as<std::int64_t>();
  if (!row[first + 2].is_null()) {
    stored.doc.exists = true;
    stored.doc.fields = DecodeBody(row[first + 2].as<std::string>());
  }
  stored.hidden = row[first + 3].as<std::string>();
  return stored;
}

}  // namespace

std::string NotePayload(const std::string& path, std::int64_t version, std::string_view document) {
  std::string out = std::to_string(version);
  out += ' ';
  out += std::to_string(path.size());
  out += ' ';
  out += path;
  out += document;
  return out;
}

std::optional<Note> ParseNote(std::string_view payload) {
  auto number = [&payload](std::int64_t& value) {
    const auto* end = payload.data() + payload.size();
    const auto [next, ec] = std::from_chars(payload.data(), end, value);
    if (ec != std::errc() || next == end || *next != ' ' || value < 0) return false;
    payload.remove_prefix(std::size_t(next - payload.data()) + 1);
    return true;
  };
  Note note;
  std::int64_t length = 0;
  if (!number(note.version) || note.version == 0 || !number(length) || std::size_t(length) > payload.size() || length == 0)
    return std::nullopt;
  note.path = std::string(payload.substr(0, std::size_t(length)));
  note.document = std::string(payload.substr(std::size_t(length)));
  return note;
}

// A pooled connection counts as this instance's own while it lives, so that the listener
// skips what it announces.
struct PostgresStorage::Connection {
  Connection(PostgresStorage& storage, bool pooled) : c(storage.conninfo_), pid(c.backendpid()) {
    if (!pooled) return;
    owner = &storage;
    std::lock_guard lock(storage.ownMutex_);
    storage.ownBackends_.insert(pid);
  }
  ~Connection() {
    if (!owner) return;
    std::lock_guard lock(owner->ownMutex_);
    owner->ownBackends_.erase(pid);
  }
  pqxx::connection c;
  int pid = 0;
  PostgresStorage* owner = nullptr;
};

// A connection taken from the pool for one call; a broken one is replaced.
class PostgresStorage::Lease {
 public:
  explicit Lease(PostgresStorage& storage) : storage_(storage) {
    std::unique_lock lock(storage_.poolMutex_);
    storage_.poolCv_.wait(lock, [&] { return !storage_.free_.empty(); });
    conn_ = std::move(storage_.free_.back());
    storage_.free_.pop_back();
  }
  ~Lease() {
    if (!conn_ || !conn_->c.is_open()) {
      try {
        conn_ = storage_.Connect();
      } catch (const std::exception& e) {
        storage_.log_.Error("PostgreSQL reconnection failed", {{"error", e.what()}});
        conn_.reset();
      }
    }
    std::lock_guard lock(storage_.poolMutex_);
    if (conn_) storage_.free_.push_back(std::move(conn_));
    else
      storage_.free_.push_back(nullptr);  // keeps the pool size; the next lease reconnects
    storage_.poolCv_.notify_one();
  }
  pqxx::connection& operator*() {
    if (!conn_) conn_ = storage_.Connect();
    return conn_->c;
  }

 private:
  PostgresStorage& storage_;
  std::unique_ptr<Connection> conn_;
};

std::unique_ptr<PostgresStorage::Connection> PostgresStorage::Connect(bool pooled) {
  return std::make_unique<Connection>(*this, pooled);
}

PostgresStorage::PostgresStorage(std::string conninfo, int connections, Log& log)
    : conninfo_(std::move(conninfo)), log_(log) {
  auto first = Connect();
  {
    pqxx::work tx(first->c);
    // Two instances starting together create the tables once.
    tx.exec("SELECT pg_advisory_xact_lock(8765)");
    tx.exec(
        "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created BIGINT NOT NULL);"
        // false until the token is first looked up; identities that predate the column count as
        // used, so none of them is ever purged.
        "ALTER TABLE users ADD COLUMN IF NOT EXISTS used BOOLEAN NOT NULL DEFAULT true;"
        "CREATE INDEX IF NOT EXISTS users_unused ON users(created) WHERE NOT used;"
        // New identities per address, shared by every instance: `tokens` as of `updated` (seconds).
        "CREATE TABLE IF NOT EXISTS signin_buckets(address TEXT PRIMARY KEY, tokens DOUBLE PRECISION NOT NULL,"
        " updated DOUBLE PRECISION NOT NULL);"
        "CREATE TABLE IF NOT EXISTS docs(path TEXT PRIMARY KEY, collection TEXT NOT NULL, version BIGINT NOT NULL,"
        " updated BIGINT NOT NULL, body JSONB, hidden TEXT NOT NULL DEFAULT '');"
        // The queue's key is a column of its own: with an index on an expression of the body,
        // every body written (every move) was a new entry in each index and a new row elsewhere
        // in the table (no HOT update), all of it in the log. Room is left in each page for the
        // next version of its rows.
        "ALTER TABLE docs ADD COLUMN IF NOT EXISTS match_b TEXT GENERATED ALWAYS AS (body->'Match'->>'b') STORED;"
        "CREATE INDEX IF NOT EXISTS docs_match ON docs(collection, match_b, path);"
        "DROP INDEX IF EXISTS docs_queue;"
        "ALTER TABLE docs SET (fillfactor = 70);");
    tx.commit();
  }
  free_.push_back(std::move(first));
  for (int i = 1; i < connections; ++i) free_.push_back(Connect());
  // Not ready before this instance listens: a change committed before the LISTEN would never
  // reach its listeners.
  listener_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "pg-listen");
    Listen();
  });
  {
    std::unique_lock lock(listeningMutex_);
    if (!listeningCv_.wait_for(lock, std::chrono::seconds(10), [&] { return listening_; })) {
      lock.unlock();
      stop_ = true;
      listener_.join();
      throw std::runtime_error("PostgreSQL notifications could not be set up");
    }
  }
  for (int i = 0; i < std::clamp(connections / 2, 1, kWriters); ++i)
    writers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "pg-writer");
      Writer();
    });
}

PostgresStorage::~PostgresStorage() {
  // Whatever is queued is still committed and answered.
  queue_.Stop();
  for (auto& writer : writers_) writer.join();
  stop_ = true;
  if (listener_.joinable()) listener_.join();
}

void PostgresStorage::SetChangeSink(ChangeSink sink) {
  std::lock_guard lock(sinkMutex_);
  sink_ = std::move(sink);
}

void PostgresStorage::Listen() {
  struct Receiver : pqxx::notification_receiver {
    Receiver(pqxx::connection& c, PostgresStorage& s) : pqxx::notification_receiver(c, kChannel), storage(s) {}
    void operator()(const std::string& payload, int backend) override {
      {
        // This instance's own commits were handed on by their writers.
        std::lock_guard lock(storage.ownMutex_);
        if (storage.ownBackends_.count(backend)) return;
      }
      storage.Deliver(payload);
    }
    PostgresStorage& storage;
  };
  while (!stop_) {
    try {
      auto conn = Connect(false);
      Receiver receiver(conn->c, *this);  // LISTENs now
      {
        std::lock_guard lock(listeningMutex_);
        listening_ = true;
      }
      listeningCv_.notify_all();
      while (!stop_) {
        conn->c.await_notification(0, 200'000);
        std::vector<Change> due;
        std::lock_guard lock(sinkMutex_);
        order_.Expire(ChangeOrder::Clock::now(), due);
        if (sink_)
          for (const auto& change : due) sink_(change);
      }
    } catch (const std::exception& e) {
      if (stop_) break;
      // Changes announced while the connection was down are not seen by this instance's listeners.
      log_.Error("PostgreSQL notifications lost; reconnecting", {{"error", e.what()}});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
}

void PostgresStorage::Deliver(const std::string& payload) {
  auto note = ParseNote(payload);
  if (!note) {
    // An instance of another release on the same database, say: said once, not per change.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) log_.Error("PostgreSQL notification not understood", {{"bytes", payload.size()}});
    return;
  }
  if (!note->document.empty()) {
    const auto version = note->version;
    Publish({std::move(note->path), version, std::make_shared<const std::string>(std::move(note->document))}, version);
    return;
  }
  // Too large to be announced whole: read back, it may be newer than announced, and then
  // stands for every version in between.
  try {
    const auto doc = Get(note->path).doc;
    if (doc.version < note->version) return;
    Publish({doc.path, doc.version, std::make_shared<const std::string>(protocol::EncodeDocument(doc))}, note->version);
  } catch (const std::exception& e) {
    log_.Error("PostgreSQL read after a notification failed", {{"error", e.what()}});
  }
}

void PostgresStorage::Publish(Change change, std::int64_t from) {
  std::vector<Change> due;
  std::lock_guard lock(sinkMutex_);
  order_.Offer(std::move(change), from, ChangeOrder::Clock::now(), due);
  if (sink_)
    for (const auto& c : due) sink_(c);
}

void PostgresStorage::AddUser(const std::string& uid, const std::string& tokenHash) {
  Lease lease(*this);
  pqxx::work tx(*lease);
  tx.exec_params("INSERT INTO users(uid, token_hash, created, used) VALUES($1, $2, $3, false)", uid, tokenHash,
                 Now().micros);
  tx.commit();
}

std::optional<std::string> PostgresStorage::UserForTokenHash(const std::string& tokenHash) {
  Lease lease(*this);
  std::string uid;
  bool used = true;
  {
    pqxx::nontransaction tx(*lease);
    auto rows = tx.exec_params("SELECT uid, used FROM users WHERE token_hash = $1", tokenHash);
    if (rows.empty()) return std::nullopt;
    uid = rows[0][0].as<std::string>();
    used = rows[0][1].as<bool>();
  }
  if (!used) {
    pqxx::work tx(*lease);
    tx.exec_params("UPDATE users SET used = true WHERE token_hash = $1 AND NOT used", tokenHash);
    tx.commit();
  }
  return uid;
}

std::optional<double> PostgresStorage::TakeSignIn(const std::string& address, double perSecond, double burst) {
  Lease lease(*this);
  pqxx::work tx(*lease);
  // The database's clock, the same for every instance; the row lock orders them.
  auto taken = tx.exec_params(
      "INSERT INTO signin_buckets AS b(address, tokens, updated) "
      "VALUES($1, $3::float8 - 1, extract(epoch FROM clock_timestamp())) "
      "ON CONFLICT(address) DO UPDATE SET "
      "tokens = LEAST($3::float8, b.tokens + GREATEST(0, excluded.updated - b.updated) * $2::float8) - 1, "
      "updated = excluded.updated "
      "WHERE LEAST($3::float8, b.tokens + GREATEST(0, excluded.updated - b.updated) * $2::float8) >= 1 "
      "RETURNING tokens",
      address, perSecond, burst);
  if (!taken.empty()) {
    tx.commit();
    return std::nullopt;
  }
  auto left = tx.exec_params(
      "SELECT LEAST($3::float8, tokens + GREATEST(0, extract(epoch FROM clock_timestamp()) - updated) * $2::float8) "
      "FROM signin_buckets WHERE address = $1",
      address, perSecond, burst);
  tx.commit();
  const double tokens = left.empty() ? 0 : left[0][0].as<double>();
  return (1 - tokens) / perSecond;
}

std::int64_t PostgresStorage::PurgeUnused(protocol::Timestamp unusedBefore, protocol::Timestamp bucketsBefore) {
  Lease lease(*this);
  pqxx::work tx(*lease);
  auto purged = tx.exec_params("DELETE FROM users WHERE NOT used AND created < $1", unusedBefore.micros);
  tx.exec_params("DELETE FROM signin_buckets WHERE updated < $1", double(bucketsBefore.micros) / 1e6);
  tx.commit();
  return std::int64_t(purged.affected_rows());
}

StoredDoc PostgresStorage::Get(const std::string& path) {
  Lease lease(*this);
  // One statement reads one state: no transaction around it (one round trip, not three).
  pqxx::nontransaction tx(*lease);
  auto rows = tx.exec_params("SELECT version, updated, body::text, hidden FROM docs WHERE path = $1", path);
  if (rows.empty()) return StoredDoc::Missing(path);
  return RowToDoc(path, rows[0]);
}

std::vector<Document> PostgresStorage::Query(const std::string& collection, const std::string& field,
                                             const protocol::Value& value, int limit) {
  if (!protocol::ValidFieldName(field)) return {};
  const auto [tag, text] = QueryKey(value);
  Lease lease(*this);
  pqxx::nontransaction tx(*lease);
  auto rows = field == "Match" && tag == "b"
                  ? tx.exec_params("SELECT path, version, updated, body::text FROM docs WHERE collection = $1 AND "
                                   "body IS NOT NULL AND match_b = $2 ORDER BY path LIMIT $3",
                                   collection, text, limit)
                  : tx.exec_params("SELECT path, version, updated, body::text FROM docs WHERE collection = $1 AND "
                                   "body IS NOT NULL AND body->$2->>$3 = $4 ORDER BY path LIMIT $5",
                                   collection, field, tag, text, limit);
  std::vector<Document> docs;
  for (const auto& row : rows) {
    Document doc;
    doc.path = row[0].as<std::string>();
    doc.exists = true;
    doc.version = row[1].as<std::int64_t>();
    doc.updated.micros = row[2].as<std::int64_t>();
    doc.fields = DecodeBody(row[3].as<std::string>());
    docs.push_back(std::move(doc));
  }
  return docs;
}

std::vector<std::string> PostgresStorage::ExpiredPrivateMatches(protocol::Timestamp before, int limit) {
  Lease lease(*this);
  pqxx::read_transaction tx(*lease);
  // A removed match keeps its row without a body (its code stays taken).
  auto rows = tx.exec_params(
      "SELECT path FROM docs WHERE collection = 'private' AND body IS NOT NULL AND "
      "(body->'Expires'->>'t')::bigint < $1 ORDER BY (body->'Expires'->>'t')::bigint LIMIT $2",
      before.micros, limit);
  std::vector<std::string> paths;
  for (const auto& row : rows) paths.push_back(row[0].as<std::string>());
  return paths;
}

CommitOutcome PostgresStorage::Commit(const CommitRequest& request, const CommitCheck& check) {
  return CommitAndWait(*this, request, check);
}

void PostgresStorage::CommitAsync(CommitRequest request, CommitCheck check, CommitDone done) {
  queue_.Push(std::move(request), std::move(check), std::move(done));
}

void PostgresStorage::Drain() { queue_.Drain(); }

void PostgresStorage::Writer() {
  CommitQueue::Batch batch;
  while (queue_.Take(batch, kBatchMost)) {
    RunBatch(batch);
    // Committed (or failed as a whole): acknowledged only now, each commit's changes handed on
    // just before its answer, so that a writer listening to its own document has its snapshot
    // queued before its reply and the two leave in one frame.
    for (auto& w : batch) {
      for (const auto& change : w->outcome.changed) Publish(change, change.version);
      auto done = std::move(w->done);
      w->done = nullptr;
      done(std::move(w->outcome), w->error);
    }
    queue_.Answer(batch);
  }
}

// A batch's state as it runs: the rows as locked and read, then as each commit leaves them.
struct PostgresStorage::BatchRun {
  std::unordered_map<std::string, StoredDoc> current;
  std::set<std::string> inTable;  // rows that exist (updated, not inserted)
  std::set<std::string> touched;
  std::unordered_map<std::string, std::string> bodies;  // each written path's last, as JSON text
  std::vector<std::string> notes;  // the notifications' payloads, in commit order
};

namespace {

using BatchRun = PostgresStorage::BatchRun;

// An SQL string literal that reads the same whatever standard_conforming_strings says.
void AppendLiteral(std::string& out, std::string_view text) {
  out += "E'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  out += '\'';
}

// One commit against what the ones before it left; a commit that throws or is refused leaves
// `run` as it was.
void ApplyCommit(CommitQueue::Waiting& w, BatchRun& run) {
  DocMap before;
  for (const auto& path : PathsOf(w.request)) {
    auto it = run.current.find(path);
    before.emplace(path, it != run.current.end() ? it->second : StoredDoc::Missing(path));
  }
  auto plan = PlanCommit(w.request, before, Now(), w.check);
  if (auto* refusal = std::get_if<Refusal>(&plan)) {
    w.outcome.refusal = *refusal;
    return;
  }
  auto& after = std::get<DocMap>(plan);
  CommitOutcome outcome;
  std::vector<std::pair<std::string, std::string>> written;  // path, body
  std::vector<std::string> notes;
  for (const auto& write : w.request.writes) {
    auto it = after.find(write.path);
    if (it == after.end()) continue;  // already written
    const auto& doc = it->second.doc;
    // One encoding of the fields: the stored body, the notification, the snapshot.
    std::string body = doc.exists ? protocol::FieldsJson(doc.fields) : "null";
    auto text = std::make_shared<const std::string>(protocol::DocumentJsonAround(doc, body));
    notes.push_back(NotePayload(doc.path, doc.version, text->size() > kMaxPayload ? "" : *text));
    outcome.changed.push_back({doc.path, doc.version, std::move(text)});
    written.emplace_back(write.path, std::move(body));
  }
  // Nothing above threw: the commit is part of the batch.
  for (auto& note : notes) run.notes.push_back(std::move(note));
  for (auto& [path, body] : written) run.bodies.insert_or_assign(path, std::move(body));
  for (auto& [path, stored] : after) {
    run.touched.insert(path);
    run.current.insert_or_assign(path, std::move(stored));
  }
  w.outcome = std::move(outcome);
}

// The touched rows as jsonb_to_recordset reads them: those to update, those to insert.
std::pair<std::string, std::string> RowsJson(const BatchRun& run) {
  std::string updates, inserts;
  for (const auto& path : run.touched) {
    const auto& stored = run.current.at(path);
    std::string& out = run.inTable.count(path) ? updates : inserts;
    out += out.empty() ? "[{\"body\":" : ",{\"body\":";
    if (auto body = run.bodies.find(path); body != run.bodies.end())
      out += body->second;
    else  // read by the commit, not written
      out += stored.doc.exists ? protocol::FieldsJson(stored.doc.fields) : "null";
    out += ",\"collection\":";
    protocol::AppendJsonString(out, protocol::CollectionOf(path));
    out += ",\"hidden\":";
    protocol::AppendJsonString(out, stored.hidden);
    out += ",\"path\":";
    protocol::AppendJsonString(out, path);
    out += ",\"updated\":" + std::to_string(stored.doc.updated.micros);
    out += ",\"version\":" + std::to_string(stored.doc.version) + "}";
  }
  if (!updates.empty()) updates += ']';
  if (!inserts.empty()) inserts += ']';
  return {updates, inserts};
}

// The rest of the batch's transaction, sent at once: the documents it changed (one statement
// for the rows that exist, one for the new ones) and COMMIT, then its notifications in a
// transaction of their own. NOTIFY holds a lock of the whole database from its commit until
// that commit is flushed, so in the documents' transaction it would make every commit of every
// instance wait for the flushes before its own; apart, the documents' commits share their
// flushes, and the notifications' commit (which holds nothing to lose) does not wait for one.
// The notifications go out in commit order; their texts carry each document's version, which
// orders them on every instance.
std::string WriteBatchSql(const BatchRun& run) {
  const auto [updates, inserts] = RowsJson(run);
  std::string sql;
  if (!updates.empty()) {
    sql += "UPDATE docs AS d SET version = x.version, updated = x.updated, body = x.body, hidden = x.hidden "
           "FROM jsonb_to_recordset(";
    AppendLiteral(sql, updates);
    sql += "::jsonb) AS x(path text, version bigint, updated bigint, body jsonb, hidden text) WHERE d.path = x.path;";
  }
  if (!inserts.empty()) {
    sql += "INSERT INTO docs(path, collection, version, updated, body, hidden) "
           "SELECT path, collection, version, updated, body, hidden FROM jsonb_to_recordset(";
    AppendLiteral(sql, inserts);
    sql += "::jsonb) AS x(path text, collection text, version bigint, updated bigint, body jsonb, hidden text);";
  }
  sql += "COMMIT";
  if (run.notes.empty()) return sql;
  sql += ";BEGIN;SET LOCAL synchronous_commit TO off;SELECT pg_notify('";
  sql += kChannel;
  sql += "', n) FROM (VALUES ";
  for (std::size_t i = 0; i < run.notes.size(); ++i) {
    sql += i ? ",(" : "(";
    AppendLiteral(sql, run.notes[i]);
    sql += ')';
  }
  sql += ") AS v(n);COMMIT";
  return sql;
}

}  // namespace

std::optional<StoredDoc> PostgresStorage::Known(const std::string& path) {
  std::lock_guard lock(knownMutex_);
  for (auto* generation : {&known_, &knownOlder_})
    if (auto it = generation->find(path); it != generation->end()) return it->second;
  return std::nullopt;
}

void PostgresStorage::Remember(const BatchRun& run) {
  std::lock_guard lock(knownMutex_);
  for (const auto& [path, stored] : run.current) {
    if (known_.size() >= kKnownGeneration) {
      knownOlder_ = std::move(known_);
      known_.clear();
    }
    knownOlder_.erase(path);
    known_.insert_or_assign(path, stored);
  }
}

// One transaction for the whole batch, in two round trips: every path it names is locked and
// read in one statement, in one order for every writer of every instance (so two batches
// never deadlock); the commits run in memory in queue order, each seeing the ones before it;
// then the documents they changed are written and committed, and their changes announced, one
// notification per change (WriteBatchSql). A row that was missing is inserted, never upserted:
// a concurrent creation of the same path by another batch fails here, and the whole batch is
// tried again against it.
void PostgresStorage::RunBatch(CommitQueue::Batch& batch) {
  std::set<std::string> names;
  for (const auto& w : batch)
    for (auto& path : PathsOf(w->request)) names.insert(std::move(path));
  // The documents known here at the version their row holds are not sent again: only the rows
  // whose version and time differ come with their body and note.
  std::unordered_map<std::string, StoredDoc> known;
  nlohmann::json stamps = nlohmann::json::object();
  for (const auto& path : names)
    if (auto doc = Known(path)) {
      stamps[path] = std::to_string(doc->doc.version) + ':' + std::to_string(doc->doc.updated.micros);
      known.emplace(path, std::move(*doc));
    }
  std::string same = "(";
  AppendLiteral(same, stamps.dump());
  same += "::jsonb->>path) IS NOT DISTINCT FROM (version || ':' || updated)";
  std::string lock = "BEGIN;SELECT path, version, updated, CASE WHEN " + same + " THEN NULL ELSE body::text END, CASE WHEN " +
                     same + " THEN '' ELSE hidden END FROM docs WHERE path IN (SELECT jsonb_array_elements_text(";
  AppendLiteral(lock, nlohmann::json(names).dump());
  lock += "::jsonb)) ORDER BY path FOR UPDATE";
  for (int attempt = 0;; ++attempt) {
    std::exception_ptr error;
    bool retry = false;
    // A document the batch writes, as written: found so after a failure, the batch committed.
    std::optional<Document> mark;
    BatchRun run;
    Lease lease(*this);
    try {
      pqxx::nontransaction tx(*lease);
      const auto rows = tx.exec(lock);
      for (const auto& row : rows) {
        auto path = row[0].as<std::string>();
        auto it = known.find(path);
        const bool unchanged = it != known.end() && it->second.doc.version == row[1].as<std::int64_t>() &&
                               it->second.doc.updated.micros == row[2].as<std::int64_t>();
        run.current.emplace(path, unchanged ? it->second : RowToDoc(path, row, 1));
        run.inTable.insert(std::move(path));
      }
      for (auto& w : batch) {
        w->outcome = {};
        w->error = nullptr;
        try {
          ApplyCommit(*w, run);
        } catch (...) {
          w->outcome = {};
          w->error = std::current_exception();
        }
      }
      const auto sql = WriteBatchSql(run);
      if (!run.bodies.empty()) mark = run.current.at(run.bodies.begin()->first).doc;
      tx.exec(sql);
      Remember(run);
      return;
    } catch (const pqxx::unique_violation&) {
      retry = true;
      error = std::current_exception();
    } catch (const pqxx::transaction_rollback&) {  // serialization failure, deadlock
      retry = true;
      error = std::current_exception();
    } catch (...) {
      error = std::current_exception();
    }
    // Cut short: what is still open is rolled back. Where the documents' COMMIT went through
    // (their notifications failed after it, say), the batch stands.
    bool committed = false;
    try {
      if ((*lease).is_open()) {
        pqxx::nontransaction tx(*lease);
        tx.exec("ROLLBACK");
        if (mark) {
          const auto found = tx.exec_params("SELECT version, updated FROM docs WHERE path = $1", mark->path);
          committed = !found.empty() && found[0][0].as<std::int64_t>() == mark->version &&
                      found[0][1].as<std::int64_t>() == mark->updated.micros;
        }
      }
    } catch (const std::exception& e) {
      log_.Error("PostgreSQL batch could not be looked for", {{"error", e.what()}});
    }
    if (committed) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        log_.Error("PostgreSQL notifications of a committed batch failed", {{"error", e.what()}});
      } catch (...) {
        log_.Error("PostgreSQL notifications of a committed batch failed");
      }
      Remember(run);
      return;
    }
    if (retry && attempt < 20) continue;
    // Nothing of the batch was written.
    for (auto& w : batch) {
      w->outcome = {};
      w->error = error;
    }
    return;
  }
}

bool PostgresStorage::Healthy() {
  try {
    Lease lease(*this);
    pqxx::read_transaction tx(*lease);
    return tx.exec("SELECT 1")[0][0].as<int>() == 1;
  } catch (...) {
    return false;
  }
}

}  // namespace memoria::server
