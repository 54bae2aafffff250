#pragma once
// memoria-server's settings: flags, or the same names in a config file (--config).
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace memoria::server {

struct ServerConfig {
  std::string configFile;  // the --config file read, if any (said in the log at start)
  std::string address = "127.0.0.1";
  std::uint16_t port = 8765;  // 0: any free port (tests)
  // Network threads; 0: NetworkThreads picks.
  int threads = 0;
  // Threads that wait on the database. On SQLite the commits waiting together share one
  // transaction, so more waiting threads make for fewer, larger ones.
  int storageThreads = 16;
  std::string storage = "sqlite";  // "sqlite" or "postgres"
  std::string sqliteFile = "memoria.db";
  bool sqliteFullSync = false;  // WAL without a flush per commit still survives a killed process
  std::string postgres;  // connection string, e.g. "host=/run/postgresql dbname=memoria"
  int postgresConnections = 4;
  std::string remoteConfigFile;  // JSON object served as the remote configuration
  std::string contentDir;        // the published content folder (catalog.json, decks/)
  std::string dataDir = ".";     // analytics.jsonl and crashes.jsonl go here
  std::string logLevel = "info";
  // Bounds on every input.
  std::size_t maxMessageBytes = 16 * 1024;
  std::size_t maxHttpBodyBytes = 256 * 1024;
  int messagesPerSecond = 40;
  int listenersPerConnection = 16;
  int maxConnections = 30000;
  int idleSeconds = 60;    // a WebSocket with no traffic and no answered ping is closed
  int absentSeconds = 20;  // a game must stand still this long before Estado 8
  // A private match's code: how long it waits for a friend, and the tries at joining one (or
  // making one) that an address may make per 10 minutes, and that name one code while it lives.
  int privateMatchSeconds = 300;
  int privateTriesPerAddress = 20;
  int privateTriesPerCode = 5;
  int httpReadSeconds = 30;  // a whole HTTP request must arrive within this (silent and trickling clients)
  // Token guessing: this many failed token checks from one address within the window, and
  // its requests that need a token are refused until the window ends.
  int maxAuthFailures = 20;
  int authWindowSeconds = 10;
  // New identities per address: a bucket of this many, refilled at this rate. A school or an
  // office behind one address signs in a few dozen new players a day at most.
  int signinBurst = 100;
  int signinsPerHour = 300;
  // Identities whose token was never used, older than this, are removed (hourly).
  int unusedIdentityHours = 72;
  // Reverse proxies whose X-Forwarded-For names the client (its last entry, the one the proxy
  // added); from anyone else the header is ignored.
  std::vector<std::string> trustedProxies;
};

// The network threads to run: `threads` when set, else one less than the cores this process may
// run on (the storage's writer keeps one busy), at least one and at most 16. More threads than
// cores only wait for one another.
inline int NetworkThreads(const ServerConfig& config) {
  if (config.threads > 0) return config.threads;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
  return std::clamp(cores - 1, 1, 16);
}

// Parses the command line (and the config file it names). nullopt with `exitCode` set when
// the program should stop: --help (0) or a bad flag (2); the message is already printed.
std::optional<ServerConfig> ParseCommandLine(int argc, char** argv, int& exitCode);

}  // namespace memoria::server
