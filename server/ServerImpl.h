#pragma once
// What the server's sessions and routes share: the server's state and the HTTP answers.
// Inside server/ only.

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/AuthGuard.h"
#include "server/Hub.h"
#include "server/Rules.h"
#include "server/Server.h"

namespace memoria::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

using Response = http::response<http::string_body>;
using Request = http::request<http::string_body>;

Response JsonResponse(const Request& req, http::status status, const nlohmann::json& body);
Response ErrorResponse(const Request& req, http::status status, const std::string& rule, const std::string& message);

class WsSession;

// One network thread and its own io_context: a connection stays on the lane that accepted it,
// so its handlers never need a strand. Work from other threads (snapshots, storage answers)
// queues in the inbox and the lane wakes once for all that waited, rather than once for each.
struct Lane {
  net::io_context ioc{1};
  net::executor_work_guard<net::io_context::executor_type> running = net::make_work_guard(ioc);  // until Stop
  std::mutex mutex;
  std::vector<std::function<void()>> inbox;  // under mutex
  bool drainPosted = false;                  // under mutex
  // On the lane's thread only: while the inbox drains, connections given something to send
  // write once at the end, so a snapshot and the answer behind it leave as one frame.
  bool draining = false;
  std::vector<std::shared_ptr<WsSession>> toFlush;

  // From any thread; `work` runs on the lane's thread, in the order pushed.
  void Push(std::function<void()> work);
  void Drain();
};

// A file's size, modification time and hash, recomputed only when the first two change.
struct FileHash {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type mtime;
  std::string sha256;
};

struct Server::Impl {
  Impl(ServerConfig c, std::shared_ptr<IStorage> s, Log& l)
      : config(std::move(c)), storage(std::move(s)), log(l), pool(std::size_t(config.storageThreads)),
        lanes(MakeLanes(NetworkThreads(config))), ioc(lanes.front()->ioc), acceptor(ioc) {
    ruleSettings.absentMicros = std::int64_t(config.absentSeconds) * 1'000'000;
  }

  ServerConfig config;
  AuthGuard authGuard{config.maxAuthFailures, std::chrono::seconds(config.authWindowSeconds)};
  std::shared_ptr<IStorage> storage;
  Log& log;
  Metrics metrics;
  ListenerHub hub;
  rules::Settings ruleSettings;

  std::atomic<bool> stopping{false};
  std::atomic<int> openConnections{0};

  std::mutex authMutex;
  std::unordered_map<std::string, std::string> uidByHash;
  // Tokens this instance handed out lately: looked up even from an address over the guessing
  // bound, so that a player who signs in there is not locked out by someone else's guesses.
  std::unordered_map<std::string, Clock::time_point> issued;

  std::mutex sessionsMutex;
  std::map<WsSession*, std::weak_ptr<WsSession>> sessions;

  std::mutex configMutex;
  std::filesystem::file_time_type configMtime;
  std::string configText;

  std::mutex contentMutex;
  std::map<std::string, FileHash> hashes;

  std::mutex intakeMutex;

  // Last, so that handlers destroyed with them still find the state above. The pool outlives
  // the io_context: sessions still waiting there when it goes hold strands of the pool.
  net::thread_pool pool;
  std::vector<std::unique_ptr<Lane>> lanes;
  net::io_context& ioc;  // the first lane's: the acceptor and the timers
  std::size_t nextLane = 0;
  tcp::acceptor acceptor;
  net::steady_timer acceptPause{ioc};
  net::steady_timer purgeTimer{ioc};
  net::steady_timer matchPurgeTimer{ioc};
  std::vector<std::thread> threads;

  static std::vector<std::unique_ptr<Lane>> MakeLanes(int count);
  // The lane whose io_context runs `executor`.
  Lane& LaneOf(const net::any_io_executor& executor);
  void Accept();
  // The caller's uid; nothing for a missing or unknown token, or (with `limited` set) when
  // `peer` failed too often lately.
  std::optional<std::string> Authenticate(const Request& req, const std::string& peer, bool* limited = nullptr);
  // The address a request comes from: the peer's, or the one a trusted proxy names.
  std::string ClientOf(const Request& req, const std::string& peer) const;
  // Removes the identities never used, now and every hour.
  void SchedulePurge(Clock::duration after);
  // Removes the private matches past their expiry and a grace, every minute.
  void ScheduleMatchPurge(Clock::duration after);
  // The routes (Routes.cpp): every HTTP request but the WebSocket upgrade.
  Response Handle(const Request& req, const std::string& peer);
  Response SignIn(const Request& req, const std::string& client);
  Response RemoteConfig(const Request& req);
  Response Content(const Request& req, std::string_view rest);
  Response Intake(const Request& req, const std::string& uid, const char* file);
};

}  // namespace memoria::server
