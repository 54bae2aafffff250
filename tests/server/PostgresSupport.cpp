/*
 * Gives storage tests a database of their own: the cluster's connection string comes from the
 * environment, a new database is created through it and a storage is opened over that, while an
 * unset or empty variable passes through as an empty string and then a null storage.
 */
#include "PostgresSupport.h"

#include <pqxx/pqxx>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

#include "server/Log.h"
#include "server/PostgresStorage.h"

namespace memoria::testing {

namespace {
server::Log& QuietLog() {
  static std::ostringstream sink;
  static server::Log log(sink, server::Log::Level::Error);
  return log;
}
}  // namespace

std::string FreshPostgresDatabase() {
  const char* admin = std::getenv("MEMORIA_TEST_POSTGRES");
  if (!admin || !*admin) return {};
  static std::atomic<int> counter{0};
  // The random number keeps separate test processes apart, the counter separate calls within one
  // process.
  const std::string name = "t" + std::to_string(std::random_device{}()) + "_" + std::to_string(++counter);
  pqxx::connection conn(admin);
  // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction.
  pqxx::nontransaction tx(conn);
  tx.exec("CREATE DATABASE " + tx.quote_name(name));
  return std::string(admin) + " dbname=" + name;
}

std::shared_ptr<server::IStorage> PostgresStorageOn(const std::string& conninfo) {
  return std::make_shared<server::PostgresStorage>(conninfo, 3, QuietLog());
}

std::shared_ptr<server::IStorage> FreshPostgresStorage() {
  auto conninfo = FreshPostgresDatabase();
  if (conninfo.empty()) return nullptr;
  return PostgresStorageOn(conninfo);
}

std::string PostgresUnavailableReason() {
  if (const char* why = std::getenv("MEMORIA_TEST_POSTGRES_SKIP"); why && *why) return why;
  return "no PostgreSQL cluster: run the tests through ./test.sh or scripts/with-postgres.sh";
}

}  // namespace memoria::testing
