#include "server/PostgresStorage.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "server/SqliteStorage.h"

namespace memoria::server {

namespace {

constexpr const char* kChannel = "memoria_changes";
// NOTIFY payloads stay below PostgreSQL's 8000 bytes; a larger document is announced by path
// and read back by the listening instances.
constexpr std::size_t kMaxPayload = 7000;

StoredDoc RowToDoc(const std::string& path, const pqxx::row& row) {
  StoredDoc stored{Document{path, false, 0, {}, {}}, "", nullptr};
  stored.doc.version = row[0].as<std::int64_t>();
  stored.doc.updated.micros = row[1].as<std::int64_t>();
  if (!row[2].is_null()) {
    stored.doc.exists = true;
    stored.doc.fields = DecodeBody(row[2].as<std::string>());
  }
  stored.hidden = row[3].as<std::string>();
  return stored;
}

}  // namespace

struct PostgresStorage::Connection {
  explicit Connection(const std::string& conninfo) : c(conninfo) {}
  pqxx::connection c;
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

std::unique_ptr<PostgresStorage::Connection> PostgresStorage::Connect() { return std::make_unique<Connection>(conninfo_); }

PostgresStorage::PostgresStorage(std::string conninfo, int connections, Log& log)
    : conninfo_(std::move(conninfo)), log_(log) {
  auto first = Connect();
  {
    pqxx::work tx(first->c);
    // Two instances starting together create the tables once.
    tx.exec("SELECT pg_advisory_xact_lock(8765)");
    tx.exec(
        "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created BIGINT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS docs(path TEXT PRIMARY KEY, collection TEXT NOT NULL, version BIGINT NOT NULL,"
        " updated BIGINT NOT NULL, body JSONB, hidden TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX IF NOT EXISTS docs_queue ON docs(collection, (body->'Match'->>'b'), path);");
    tx.commit();
  }
  free_.push_back(std::move(first));
  for (int i = 1; i < connections; ++i) free_.push_back(Connect());
  listener_ = std::thread([this] { Listen(); });
}

PostgresStorage::~PostgresStorage() {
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
    void operator()(const std::string& payload, int) override { storage.Deliver(payload); }
    PostgresStorage& storage;
  };
  while (!stop_) {
    try {
      auto conn = Connect();
      Receiver receiver(conn->c, *this);
      while (!stop_) conn->c.await_notification(0, 200'000);
    } catch (const std::exception& e) {
      if (stop_) break;
      // Changes announced while the connection was down are not seen by this instance's listeners.
      log_.Error("PostgreSQL notifications lost; reconnecting", {{"error", e.what()}});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
}

void PostgresStorage::Deliver(const std::string& payload) {
  auto j = nlohmann::json::parse(payload, nullptr, false);
  std::optional<Document> doc;
  if (j.is_object() && j.value("reload", false) && j.contains("path") && j["path"].is_string()) {
    try {
      doc = Get(j["path"].get<std::string>()).doc;
    } catch (const std::exception& e) {
      log_.Error("PostgreSQL read after a notification failed", {{"error", e.what()}});
    }
  } else {
    doc = protocol::DocumentFromJson(j);
  }
  if (!doc) return;
  std::lock_guard lock(sinkMutex_);
  if (sink_) sink_(*doc);
}

void PostgresStorage::AddUser(const std::string& uid, const std::string& tokenHash) {
  Lease lease(*this);
  pqxx::work tx(*lease);
  tx.exec_params("INSERT INTO users(uid, token_hash, created) VALUES($1, $2, $3)", uid, tokenHash, Now().micros);
  tx.commit();
}

std::optional<std::string> PostgresStorage::UserForTokenHash(const std::string& tokenHash) {
  Lease lease(*this);
  pqxx::read_transaction tx(*lease);
  auto rows = tx.exec_params("SELECT uid FROM users WHERE token_hash = $1", tokenHash);
  if (rows.empty()) return std::nullopt;
  return rows[0][0].as<std::string>();
}

StoredDoc PostgresStorage::Get(const std::string& path) {
  Lease lease(*this);
  pqxx::read_transaction tx(*lease);
  auto rows = tx.exec_params("SELECT version, updated, body::text, hidden FROM docs WHERE path = $1", path);
  if (rows.empty()) return StoredDoc{Document{path, false, 0, {}, {}}, "", nullptr};
  return RowToDoc(path, rows[0]);
}

std::vector<Document> PostgresStorage::Query(const std::string& collection, const std::string& field,
                                             const protocol::Value& value, int limit) {
  if (!protocol::ValidFieldName(field)) return {};
  const auto [tag, text] = QueryKey(value);
  Lease lease(*this);
  pqxx::read_transaction tx(*lease);
  auto rows = tx.exec_params(
      "SELECT path, version, updated, body::text FROM docs WHERE collection = $1 AND body IS NOT NULL AND "
      "body->$2->>$3 = $4 ORDER BY path LIMIT $5",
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

CommitOutcome PostgresStorage::Commit(const CommitRequest& request, const CommitCheck& check) {
  auto paths = PathsOf(request);
  std::sort(paths.begin(), paths.end());  // one locking order for everyone: no deadlocks
  for (int attempt = 0;; ++attempt) {
    Lease lease(*this);
    try {
      pqxx::work tx(*lease);
      DocMap before;
      for (const auto& path : paths) {
        auto rows = tx.exec_params("SELECT version, updated, body::text, hidden FROM docs WHERE path = $1 FOR UPDATE", path);
        before.emplace(path, rows.empty() ? StoredDoc{Document{path, false, 0, {}, {}}, "", nullptr} : RowToDoc(path, rows[0]));
      }
      auto plan = PlanCommit(request, before, Now(), check);
      if (auto* refusal = std::get_if<Refusal>(&plan)) return {*refusal, {}};
      auto& after = std::get<DocMap>(plan);
      CommitOutcome outcome;
      for (const auto& write : request.writes) {
        auto it = after.find(write.path);
        if (it == after.end()) continue;
        const auto& doc = it->second.doc;
        std::optional<std::string> body;
        if (doc.exists) body = EncodeBody(doc.fields);
        // A row that was missing is inserted, never upserted: a concurrent creation of the same
        // path fails here and the commit is tried again against it.
        if (doc.version == 1)
          tx.exec_params("INSERT INTO docs(path, collection, version, updated, body, hidden) VALUES($1, $2, $3, $4, $5::jsonb, $6)",
                         doc.path, std::string(protocol::CollectionOf(doc.path)), doc.version, doc.updated.micros, body,
                         it->second.hidden);
        else
          tx.exec_params("UPDATE docs SET version = $2, updated = $3, body = $4::jsonb, hidden = $5 WHERE path = $1",
                         doc.path, doc.version, doc.updated.micros, body, it->second.hidden);
        std::string payload = protocol::DocumentToJson(doc).dump();
        if (payload.size() > kMaxPayload)
          payload = nlohmann::json{{"path", doc.path}, {"version", doc.version}, {"reload", true}}.dump();
        tx.exec_params("SELECT pg_notify($1, $2)", std::string(kChannel), payload);
        outcome.changed.push_back(doc);
        after.erase(it);
      }
      tx.commit();
      return outcome;
    } catch (const pqxx::unique_violation&) {
      if (attempt >= 20) throw;
    } catch (const pqxx::transaction_rollback&) {  // serialization failure, deadlock
      if (attempt >= 20) throw;
    }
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
