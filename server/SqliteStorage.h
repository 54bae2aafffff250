#pragma once
// SQLite storage: one file in WAL mode, created on first start. One instance per file.
#include <memory>
#include <mutex>
#include <string>

#include "server/Storage.h"

namespace SQLite {
class Database;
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
  StoredDoc Load(const std::string& path);
  std::unique_ptr<SQLite::Database> db_;
  std::mutex mutex_;
  ChangeSink sink_;
};

// The storage's text of a document's fields, and back (shared with PostgreSQL).
std::string EncodeBody(const protocol::Fields& fields);
protocol::Fields DecodeBody(const std::string& body);
// The tag and the comparable text of a value in the stored body ("b" and "1" for true...).
std::pair<std::string, std::string> QueryKey(const protocol::Value& value);

}  // namespace memoria::server
