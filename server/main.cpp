// memoria-server: the hosted services of Memoria on one port.
#include <csignal>
#include <iostream>

#include "server/Config.h"
#include "server/Log.h"
#include "server/Server.h"
#include "server/SqliteStorage.h"

#ifdef MEMORIA_HAVE_POSTGRES
#include "server/PostgresStorage.h"
#endif

int main(int argc, char** argv) {
  using namespace memoria::server;
  int exitCode = 0;
  auto config = ParseCommandLine(argc, argv, exitCode);
  if (!config) return exitCode;
  Log log(std::cerr);
  if (config->logLevel == "debug") log.SetMinimum(Log::Level::Debug);
  if (config->logLevel == "warning") log.SetMinimum(Log::Level::Warning);
  if (config->logLevel == "error") log.SetMinimum(Log::Level::Error);

  // SIGTERM and SIGINT end the process gracefully: blocked here, waited for below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    std::shared_ptr<IStorage> storage;
    if (config->storage == "postgres") {
#ifdef MEMORIA_HAVE_POSTGRES
      storage = std::make_shared<PostgresStorage>(config->postgres, config->postgresConnections, log);
#else
      log.Error("built without PostgreSQL");
      return 1;
#endif
    } else {
      storage = std::make_shared<SqliteStorage>(config->sqliteFile, config->sqliteFullSync);
    }
    Server server(*config, storage, log);
    server.Start();
    int signal = 0;
    sigwait(&signals, &signal);
    log.Info("stopping", {{"signal", signal == SIGTERM ? "SIGTERM" : "SIGINT"}});
    server.Stop();
  } catch (const std::exception& e) {
    log.Error("cannot run", {{"error", e.what()}});
    return 1;
  }
  return 0;
}
