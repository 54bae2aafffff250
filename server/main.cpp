// memoria-server: the hosted services of Memoria on one port.
#include <sys/resource.h>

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
  log.SetPriorityPrefix(Log::IsJournalStream(2));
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

  // One descriptor per connection: the soft file limit goes up to the hard one. Where that is
  // still short of --max-connections, the bound comes down to what the limit allows, so a
  // connection too many is told why instead of finding the server out of descriptors.
  // The database's files (and PostgreSQL's connections), the log, the files served, connections
  // being turned away...
  const rlim_t kSpareFiles = 128 + rlim_t(config->storage == "postgres" ? config->postgresConnections + 1 : 0);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < rlim_t(config->maxConnections) + kSpareFiles) {
    const int allowed = files.rlim_cur > kSpareFiles ? int(files.rlim_cur - kSpareFiles) : 1;
    log.Warning("file limit below max-connections",
                {{"limit", static_cast<std::int64_t>(files.rlim_cur)}, {"max_connections", config->maxConnections},
                 {"now", allowed}});
    config->maxConnections = allowed;
  }

  // What this instance runs with, in one line an operator can compare across instances.
  nlohmann::json storageFields = {{"storage", config->storage}};
  if (config->storage == "postgres") {
    storageFields["postgres"] = HidePassword(config->postgres);
    storageFields["postgres_connections"] = config->postgresConnections;
  } else {
    storageFields["sqlite_file"] = config->sqliteFile;
    storageFields["sqlite_full_sync"] = config->sqliteFullSync;
  }
  nlohmann::json starting = {
      {"version", MEMORIA_VERSION},
      {"config", config->configFile.empty() ? "(none)" : config->configFile},
      {"address", config->address},
      {"port", config->port},
      {"threads", NetworkThreads(*config)},
      {"storage_threads", config->storageThreads},
      {"remote_config", config->remoteConfigFile.empty() ? "(none: /v1/config answers 404)" : config->remoteConfigFile},
      {"content", config->contentDir.empty() ? "(none: /v1/content answers 404)" : config->contentDir},
      {"data_dir", config->dataDir},
      {"max_connections", config->maxConnections},
      {"file_limit", files.rlim_cur == RLIM_INFINITY ? std::int64_t(-1) : static_cast<std::int64_t>(files.rlim_cur)},
      {"max_message_bytes", config->maxMessageBytes},
      {"max_http_body_bytes", config->maxHttpBodyBytes},
      {"messages_per_second", config->messagesPerSecond},
      {"listeners_per_connection", config->listenersPerConnection},
      {"idle_seconds", config->idleSeconds},
      {"http_read_seconds", config->httpReadSeconds},
      {"max_auth_failures", config->maxAuthFailures},
      {"auth_window_seconds", config->authWindowSeconds},
  };
  starting.update(storageFields);
  log.Info("starting", std::move(starting));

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
