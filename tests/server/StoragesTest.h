#pragma once
// A test run once on SQLite (a file in a folder of its own) and once on a fresh database of the
// throwaway PostgreSQL cluster, skipped with the reason when there is none: the parameter is
// true for PostgreSQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PostgresSupport.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::testing {

class StoragesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    if (GetParam()) {
      conninfo_ = FreshPostgresDatabase();
      if (conninfo_.empty()) GTEST_SKIP() << PostgresUnavailableReason();
    }
  }
  // A storage over the test's database; on SQLite `file` names it, so that several servers
  // may each have one of their own.
  std::shared_ptr<server::IStorage> NewStorage(const std::string& file = "db") {
    if (GetParam()) return PostgresStorageOn(conninfo_);
    return std::make_shared<server::SqliteStorage>((dir_ / file).string(), false);
  }

  std::filesystem::path dir_;
  std::string conninfo_;
};

}  // namespace memoria::testing
