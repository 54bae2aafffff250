/*
 * Turns the command line, and the settings file it may name, into a ServerConfig. Each option is
 * bound to a field of one local ServerConfig, so a field keeps its default from the struct unless
 * a flag or the file sets it. Parsing does the conversion and the range checks; what depends on
 * two options together is checked afterwards. The caller gets either a complete configuration or
 * nullopt with the exit code to end with.
 */
#include "server/Config.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>
#include <limits>

namespace memoria::server {

namespace {

// A whole number from `low` to `high`, checked on the text before it is converted: "-5" for a
// size is not wrapped round to a huge one, and "abc" is not called out of range.
CLI::Validator Whole(long long low, long long high) {
  // Built once and captured by value, because the validator runs long after this function has
  // returned.
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  // CLI11 reads the returned string as the error message; an empty one accepts the value.
  return CLI::Validator(
      [low, high, range](std::string& text) -> std::string {
        long long value = 0;
        const char* end = text.data() + text.size();
        const auto [last, ec] = std::from_chars(text.data(), end, value);
        // The parse must use up the whole text: "12x" converts to 12 but stops before the x, so it
        // is refused here. So are an empty text and "+5", as from_chars takes no plus sign.
        if (text.empty() || ec == std::errc::invalid_argument || (ec == std::errc{} && last != end))
          return "'" + text + "' is not a whole number (" + range + ")";
        // Catches both a number too big for long long and one outside the limits: for the port,
        // 70000 converts well but is above 65535.
        if (ec == std::errc::result_out_of_range || value < low || value > high)
          return text + " is out of range (" + range + ")";
        return {};
      },
      "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

}  // namespace

// On success exitCode is left as it was, so it means something only when the result is nullopt.
std::optional<ServerConfig> ParseCommandLine(int argc, char** argv, int& exitCode) {
  ServerConfig c;
  CLI::App app{"memoria-server: anonymous sign-in, the document database, remote configuration, deck content and "
               "analytics intake for Memoria"};
  app.set_version_flag("--version", "memoria-server " MEMORIA_VERSION, "Print the version and stop");
  // The empty default name means that no file is read unless --config is given. A flag on the
  // command line wins over the same name in the file.
  app.set_config("--config", "", "Read settings from this file (TOML/INI: name = value, the flags' long names)");
  app.add_option("--address", c.address, "Address to listen on")->capture_default_str();
  app.add_option("--port", c.port, "Port for HTTP and WebSocket (0: any free port)")
      ->check(Whole(0, std::numeric_limits<std::uint16_t>::max()))
      ->capture_default_str();
  // No default is captured for the help, since the stored 0 only stands for "choose
  // automatically". Whole(1, 64) refuses an explicit 0, so that choice is reached by leaving the
  // option out.
  app.add_option("--threads", c.threads,
                 "Network threads (default: the cores it may run on less one, for the storage's writer; at least 1)")
      ->check(Whole(1, 64));
  app.add_option("--storage-threads", c.storageThreads, "Threads that wait on the database")
      ->check(Whole(1, 64))
      ->capture_default_str();
  // The match is exact, so "SQLite" is refused; the test for "postgres" after parsing relies on
  // this spelling.
  app.add_option("--storage", c.storage, "Storage: sqlite or postgres")
      ->check(CLI::IsMember({"sqlite", "postgres"}))
      ->capture_default_str();
  app.add_option("--sqlite-file", c.sqliteFile, "SQLite database file (created when missing)")->capture_default_str();
  // An option that takes a value, not a bare switch: it is written --sqlite-full-sync true.
  app.add_option("--sqlite-full-sync", c.sqliteFullSync,
                 "Flush every commit to disk before acknowledging it (false: survives a killed server, not a power cut)")
      ->capture_default_str();
  app.add_option("--postgres", c.postgres, "PostgreSQL connection string (libpq format)");
  app.add_option("--postgres-connections", c.postgresConnections, "PostgreSQL connections per instance")
      ->check(Whole(1, 64))
      ->capture_default_str();
  app.add_option("--remote-config", c.remoteConfigFile, "JSON file served as the remote configuration (reloaded on change)");
  app.add_option("--content", c.contentDir, "Published content folder (catalog.json and decks/)");
  app.add_option("--data-dir", c.dataDir, "Folder for analytics.jsonl and crashes.jsonl")->capture_default_str();
  app.add_option("--log-level", c.logLevel, "debug, info, warning or error")
      ->check(CLI::IsMember({"debug", "info", "warning", "error"}))
      ->capture_default_str();
  // The upper limit is 64 MiB, 67108864 bytes. This product and the 1 GiB one below still fit in
  // an int, in which they are computed; a limit of 2 GiB written the same way would overflow.
  app.add_option("--max-message-bytes", c.maxMessageBytes, "Largest WebSocket message")
      ->check(Whole(256, 64 * 1024 * 1024))
      ->capture_default_str();
  app.add_option("--max-http-body-bytes", c.maxHttpBodyBytes, "Largest HTTP request body")
      ->check(Whole(256, 1024 * 1024 * 1024))
      ->capture_default_str();
  app.add_option("--messages-per-second", c.messagesPerSecond, "Messages per second per connection (bursts of twice that)")
      ->check(Whole(1, 100000))
      ->capture_default_str();
  app.add_option("--listeners-per-connection", c.listenersPerConnection, "Document listeners per connection")
      ->check(Whole(1, 10000))
      ->capture_default_str();
  app.add_option("--max-connections", c.maxConnections, "Open connections at most")
      ->check(Whole(1, 1000000))
      ->capture_default_str();
  // At least 2, so that a ping sent halfway still leaves a whole second for its answer.
  app.add_option("--idle-seconds", c.idleSeconds, "Close a silent WebSocket after this long (pings are sent halfway)")
      ->check(Whole(2, 3600))
      ->capture_default_str();
  // 0 is allowed here, unlike for the other times, and asks for no standstill at all.
  app.add_option("--absent-seconds", c.absentSeconds, "How long a game stands still before a player may claim the other gone")
      ->check(Whole(0, 3600))
      ->capture_default_str();
  app.add_option("--private-match-seconds", c.privateMatchSeconds, "How long a private match's code waits for a friend")
      ->check(Whole(10, 3600))
      ->capture_default_str();
  app.add_option("--private-tries-per-address", c.privateTriesPerAddress,
                 "Private matches one address may try to join (or create) per 10 minutes")
      ->check(Whole(1, 100000))
      ->capture_default_str();
  app.add_option("--private-tries-per-code", c.privateTriesPerCode, "Tries at joining one private match's code while it lives")
      ->check(Whole(1, 1000))
      ->capture_default_str();
  app.add_option("--http-read-seconds", c.httpReadSeconds, "A whole HTTP request must arrive within this long")
      ->check(Whole(1, 3600))
      ->capture_default_str();
  app.add_option("--max-auth-failures", c.maxAuthFailures, "Failed token checks from one address per window before it is refused")
      ->check(Whole(1, 1000000000))
      ->capture_default_str();
  app.add_option("--auth-window-seconds", c.authWindowSeconds, "The window of --max-auth-failures")
      ->check(Whole(1, 3600))
      ->capture_default_str();
  // Works together with --signins-per-hour: with the defaults, an address may make 100 identities
  // at once, then gets one more every 12 seconds, and a drained allowance is full again after 20
  // minutes.
  app.add_option("--signin-burst", c.signinBurst, "New identities one address may make at once")
      ->check(Whole(1, 1000000))
      ->capture_default_str();
  app.add_option("--signins-per-hour", c.signinsPerHour, "New identities per address per hour, beyond the burst")
      ->check(Whole(1, 10000000))
      ->capture_default_str();
  app.add_option("--unused-identity-hours", c.unusedIdentityHours, "Remove identities never used after this many hours")
      ->check(Whole(1, 100000))
      ->capture_default_str();
  // Fills a vector, so each use adds an address. It stays empty by default, and then no
  // X-Forwarded-For is believed.
  app.add_option("--trusted-proxy", c.trustedProxies,
                 "Address of a reverse proxy whose X-Forwarded-For names the client (repeatable)");
  app.footer(
      "Endpoints: POST /v1/signin, GET /v1/db (WebSocket, bearer token), GET /v1/config, GET /v1/content/<path>,\n"
      "POST /v1/analytics, POST /v1/crashes, GET /healthz, GET /metrics.\n"
      "TLS: put a reverse proxy in front (see the README).");
  // CLI11 reports --help and --version by exception too, so the catch also handles these normal
  // endings, for which exit returns 0. Its various error codes are all folded into 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the message (help to stdout, errors to stderr); a bad flag ends with 2.
    exitCode = app.exit(e) == 0 ? 0 : 2;
    return std::nullopt;
  }
  // Kept only when --config was really given, so configFile stays empty otherwise.
  if (auto* file = app.get_config_ptr(); file && file->count() > 0) c.configFile = file->as<std::string>();
  // Checked after parsing because it concerns two options, which may come in either order or from
  // the file.
  if (c.storage == "postgres" && c.postgres.empty()) {
    std::cerr << "memoria-server: --storage postgres needs --postgres\n";
    exitCode = 2;
    return std::nullopt;
  }
  return c;
}

}  // namespace memoria::server
