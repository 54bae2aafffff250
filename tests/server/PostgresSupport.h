#pragma once
// A fresh database in the throwaway PostgreSQL cluster that scripts/with-postgres.sh starts
// (MEMORIA_TEST_POSTGRES holds its connection string).
#include <memory>
#include <string>

#include "server/Storage.h"

namespace memoria::testing {

// The connection string of a new, empty database; empty when there is no cluster.
std::string FreshPostgresDatabase();
// A storage over a new database; null when there is no cluster.
std::shared_ptr<server::IStorage> FreshPostgresStorage();
std::shared_ptr<server::IStorage> PostgresStorageOn(const std::string& conninfo);
std::string PostgresUnavailableReason();

}  // namespace memoria::testing
