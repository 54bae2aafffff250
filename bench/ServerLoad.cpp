// memoria-server under load: signed-in clients in 1v1 matches playing moves at a set rate over
// loopback. Starts the server as a child process (optionally pinned to some cores), then
// reports sign-ins per second, join transactions per second, move relay latency (one client's
// write to the other's snapshot, p50 and p99), moves per second, and the server's CPU and
// resident memory while the matches play. Bounded: a set number of clients, a set play time.
#include <CLI/CLI.hpp>

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <deque>
#include <set>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "protocol/Messages.h"

extern char** environ;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int clients = 1000;
  double moveInterval = 1.0;  // seconds between a player's receiving a move and answering it, on average
  // Each answer's delay is drawn from moveInterval * [1 - jitter, 1 + jitter]. With none, every
  // player thinks exactly as long, and one slow moment comes back every interval for ever.
  double moveJitter = 0.5;
  double playSeconds = 20;
  double maxSeconds = 300;  // the whole run, at most
  int threads = 4;  // per load process
  int processes = 1;  // at least; more when the file limit asks for it
  int storageThreads = 16;  // the server's threads that wait on the database
  int signinThreads = 16;
  std::string serverBin;
  std::string storage = "sqlite";
  std::string postgres;
  std::string serverCores = "auto";
  std::string workDir = "/tmp";
  int instances = 1;  // servers over one PostgreSQL database, each on cores of its own
  int neighbour = 0;  // CPU-bound processes on the cores the servers do not have
  int serverThreads = 0;  // the server's --threads (network threads); 0: the server's own choice
  // Above 0: the server runs under the round-robin real-time policy at this priority, so that
  // on its cores it comes before the machine's ordinary work, as on cores of its own.
  int realtime = 0;
  // The server and the load processes run at this niceness: on a shared machine, its other
  // work would otherwise take the server's two cores from it for milliseconds at a time.
  int nice = -10;
};

std::string Board() {
  json t = json::array();
  for (int k = 0; k < 20; ++k) t.push_back(3 + k / 2);
  return json{{"F", 5}, {"C", 4}, {"T", t}, {"Tem", "c_frutas"}}.dump();
}

json S(const std::string& v) { return {{"s", v}}; }
json I(std::int64_t v) { return {{"i", v}}; }
json B(bool v) { return {{"b", v}}; }

std::string GameKey(std::mt19937_64& random) {
  const auto a = random(), b = random();
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xffff, b >> 48,
                     b & 0xffffffffffffULL);
}

// Everything measured, shared by all clients.
struct Stats {
  std::mutex mutex;
  std::vector<double> relay;  // seconds
  std::vector<std::pair<double, double>> timeline;  // (seconds into the play, relay seconds)
  Clock::time_point playStart;
  std::atomic<long> moves{0}, errors{0}, joins{0}, joinFailures{0}, queued{0}, connected{0}, started{0};
  std::atomic<bool> playing{false}, stopping{false};
};

struct Match;

class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(net::io_context& ioc, Stats& stats, std::string uid, std::string token)
      : strand_(net::make_strand(ioc)), ws_(strand_), timer_(strand_), stats_(stats), uid_(std::move(uid)),
        token_(std::move(token)) {}

  const std::string& uid() const { return uid_; }
  std::shared_ptr<Match> match;
  bool owner = false;
  std::atomic<bool> connected{false};

  void Connect(const tcp::endpoint& endpoint, std::function<void(bool)> done) {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(20));
    beast::get_lowest_layer(ws_).async_connect(endpoint, [self = shared_from_this(), done](beast::error_code ec) {
      if (ec) return done(false);
      beast::get_lowest_layer(self->ws_).expires_never();
      beast::error_code optionEc;
      beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), optionEc);
      self->ws_.set_option(websocket::stream_base::decorator(
          [token = self->token_](websocket::request_type& req) { req.set(http::field::authorization, "Bearer " + token); }));
      // A client the server has no descriptor for waits in the kernel's queue: given up after
      // a few seconds, so that a run past the server's limit ends in time.
      auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
      timeouts.handshake_timeout = std::chrono::seconds(8);
      self->ws_.set_option(timeouts);
      self->ws_.async_handshake("127.0.0.1", "/v1/db", [self, done](beast::error_code ec2) {
        if (ec2) return done(false);
        self->connected = true;
        self->Read();
        done(true);
      });
    });
  }

  // Sends a request; `done` gets the reply (on this client's strand).
  void Call(json request, std::function<void(const json&)> done) {
    net::post(strand_, [self = shared_from_this(), request = std::move(request), done = std::move(done)]() mutable {
      const auto id = self->nextId_++;
      request["id"] = id;
      if (done) self->pending_[id] = std::move(done);
      self->Send(request.dump());
    });
  }

  void Listen(const std::string& path, std::function<void(const json& doc)> onSnapshot) {
    net::post(strand_, [self = shared_from_this(), path, onSnapshot = std::move(onSnapshot)]() mutable {
      const auto listen = self->nextListen_++;
      self->listeners_[listen] = std::move(onSnapshot);
      json r = {{"id", self->nextId_++}, {"op", "listen"}, {"listen", listen}, {"path", path}};
      self->Send(r.dump());
    });
  }

  void After(double seconds, std::function<void()> action) {
    timer_.expires_after(std::chrono::microseconds(std::int64_t(seconds * 1e6)));
    timer_.async_wait([action = std::move(action)](beast::error_code ec) {
      if (!ec) action();
    });
  }

  void Close() {
    net::post(strand_, [self = shared_from_this()] {
      beast::error_code ec;
      self->timer_.cancel();
      beast::get_lowest_layer(self->ws_).socket().close(ec);
    });
  }

 private:
  void Send(std::string text) {
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1) Write();
  }
  void Write() {
    ws_.text(true);
    ws_.async_write(net::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->Write();
    });
  }
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto frame = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      // The server packs what waits for one connection into one frame.
      for (const auto message : memoria::protocol::SplitFrame(frame)) {
        auto j = json::parse(message, nullptr, false);
        if (j.is_object()) self->OnMessage(j);
      }
      self->Read();
    });
  }
  void OnMessage(const json& j) {
    if (j.contains("snapshot")) {
      auto it = listeners_.find(j["snapshot"].get<std::int64_t>());
      if (it != listeners_.end()) it->second(j["doc"]);
      return;
    }
    if (!j.contains("id")) return;
    if (j.value("ok", false) == false) ++stats_.errors;
    auto it = pending_.find(j["id"].get<std::int64_t>());
    if (it == pending_.end()) return;
    auto done = std::move(it->second);
    pending_.erase(it);
    done(j);
  }

  net::strand<net::io_context::executor_type> strand_;
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  Stats& stats_;
  std::string uid_, token_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  std::int64_t nextId_ = 1, nextListen_ = 1;
  std::map<std::int64_t, std::function<void(const json&)>> pending_;
  std::map<std::int64_t, std::function<void(const json&)>> listeners_;
};

struct Match {
  std::shared_ptr<Client> owner, joiner;
  std::atomic<bool> joined{false};
  std::string key;
  std::mutex mutex;
  Clock::time_point sent;  // the last move's write
};

std::string Field(const json& doc, const char* name, const char* tag) {
  if (!doc.contains("fields") || !doc["fields"].contains(name)) return "";
  const auto& v = doc["fields"][name];
  if (!v.contains(tag)) return "";
  return v[tag].is_string() ? v[tag].get<std::string>() : v[tag].dump();
}

// A player answers every move of the other with a miss of its own (the board never ends).
void Move(Stats& stats, const std::shared_ptr<Match>& m, bool byOwner) {
  if (stats.stopping) return;
  auto& me = byOwner ? m->owner : m->joiner;
  auto& other = byOwner ? m->joiner : m->owner;
  const int number = byOwner ? 0 : 1;
  const json jugada = {{"Jugador", number}, {"F1", 0}, {"C1", 0}, {"F2", 2}, {"C2", 0}, {"Par", 0}};
  json update = {{"op", "update"},
                 {"path", "games/" + m->key},
                 {"fields",
                  {{"O", S(me->uid())}, {"D", S(other->uid())}, {"Turno", I(1 - number)}, {"Jugada", S(jugada.dump())}}}};
  {
    std::lock_guard lock(m->mutex);
    m->sent = Clock::now();
  }
  me->Call(update, nullptr);
}

void OnGame(Stats& stats, const Options& options, const std::shared_ptr<Match>& m, bool owner, const json& doc) {
  auto& me = owner ? m->owner : m->joiner;
  if (Field(doc, "D", "s") != me->uid()) return;  // our own writes come back too
  const auto estado = Field(doc, "Estado", "i");
  if (estado == "1" && owner) {  // the board: start the match, and move first
    me->Call({{"op", "update"},
              {"path", "games/" + m->key},
              {"fields",
               {{"O", S(me->uid())}, {"D", S(m->joiner->uid())}, {"Turno", I(0)}, {"Estado", I(2)}, {"EP1", I(1)}}}},
             nullptr);
    ++stats.started;
    // Matches start together; a random first delay spreads their moves over the interval.
    thread_local std::mt19937 random{std::random_device{}()};
    const double phase = std::uniform_real_distribution<double>(0.05, 1.0)(random);
    me->After(options.moveInterval * phase, [&stats, m] { Move(stats, m, true); });
    return;
  }
  if (estado != "2" || Field(doc, "Jugada", "s").empty()) return;
  const auto now = Clock::now();
  if (stats.playing) {
    std::lock_guard lock(m->mutex);
    const double relay = std::chrono::duration<double>(now - m->sent).count();
    std::lock_guard statsLock(stats.mutex);
    stats.relay.push_back(relay);
    stats.timeline.emplace_back(std::chrono::duration<double>(now - stats.playStart).count(), relay);
    ++stats.moves;
  }
  thread_local std::mt19937 think{std::random_device{}()};
  const double delay = options.moveInterval *
                       std::uniform_real_distribution<double>(1 - options.moveJitter, 1 + options.moveJitter)(think);
  me->After(delay, [&stats, m, owner] { Move(stats, m, owner); });
}

// The niceness of the process's scheduling group (its session's), where there is one.
void SetGroupNice(pid_t pid, int nice) {
  std::ofstream group("/proc/" + std::to_string(pid) + "/autogroup");
  if (group) group << nice << std::flush;
}

long GroupNice(pid_t pid) {
  std::ifstream group("/proc/" + std::to_string(pid) + "/autogroup");
  std::string line;
  std::getline(group, line);
  const auto at = line.find("nice ");
  return at == std::string::npos ? 0 : std::atol(line.c_str() + at + 5);
}

struct ProcStat {
  double cpuSeconds = 0;
  double runSeconds = 0;   // on a core, summed over the threads
  double waitSeconds = 0;  // runnable but not running, summed over the threads
  std::map<std::string, std::pair<double, double>> byThread;  // the same by thread name: run, wait
  long rssKiB = 0, hwmKiB = 0;
  long nice = 0;
  long fileLimit = 0;
};

ProcStat ReadProc(pid_t pid) {
  ProcStat s;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 19 && rest >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
      if (i == 19) s.nice = std::stol(field);
    }
    s.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double run = 0, wait = 0;
    if (schedstat >> run >> wait) {
      s.runSeconds += run / 1e9;
      s.waitSeconds += wait / 1e9;
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      auto& t = s.byThread[name];
      t.first += run / 1e9;
      t.second += wait / 1e9;
    }
  }
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);)
    if (line.rfind("Max open files", 0) == 0) s.fileLimit = std::atol(line.c_str() + 14);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) s.rssKiB = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) s.hwmKiB = std::stol(line.substr(6));
  }
  return s;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The server's frames and messages sent so far, from its metrics page, over one keep-alive
// connection opened before the clients: at 20,000 clients the server has no descriptor left for
// a new one. A thread asks now and then so that the server's read time-out does not close it.
class SentCounter {
 public:
  explicit SentCounter(const tcp::endpoint& endpoint) : stream_(ioc_) {
    beast::error_code ec;
    stream_.socket().connect(endpoint, ec);
    ok_ = !ec;
    keeper_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        cv_.wait_for(lock, std::chrono::seconds(5));
        if (!stop_) ReadLocked();
      }
    });
  }
  ~SentCounter() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    keeper_.join();
  }
  // Frames and messages; zeros once the page cannot be read.
  std::pair<double, double> Read() {
    std::lock_guard lock(mutex_);
    return ReadLocked();
  }

 private:
  std::pair<double, double> ReadLocked() {
    if (!ok_) return {0, 0};
    try {
      http::request<http::empty_body> req{http::verb::get, "/metrics", 11};
      req.set(http::field::host, "127.0.0.1");
      req.keep_alive(true);
      stream_.expires_after(std::chrono::seconds(5));
      http::write(stream_, req);
      http::response<http::string_body> res;
      http::read(stream_, buffer_, res);
      auto counter = [&](const std::string& name) {
        const auto at = res.body().find("\n" + name + " ");
        return at == std::string::npos ? 0.0 : std::atof(res.body().c_str() + at + name.size() + 2);
      };
      return {counter("memoria_sent_frames_total"), counter("memoria_sent_messages_total")};
    } catch (const std::exception&) {
      ok_ = false;
      return {0, 0};
    }
  }
  net::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ok_ = false, stop_ = false;
  std::thread keeper_;
};

// The `count` CPUs with the most idle time over a short look: on a shared machine, pinning the
// server to busy cores measures the others' load, not the server.
std::string IdlestCpus(int count) {
  auto sample = [] {
    std::map<int, std::pair<long, long>> cpus;  // idle, total
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
      if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
      std::istringstream in(line.substr(3));
      int cpu = 0;
      long v = 0, idle = 0, total = 0;
      in >> cpu;
      for (int i = 0; i < 8 && in >> v; ++i) {
        total += v;
        if (i == 3 || i == 4) idle += v;
      }
      cpus[cpu] = {idle, total};
    }
    return cpus;
  };
  const auto a = sample();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto b = sample();
  std::vector<std::pair<double, int>> idle;
  for (const auto& [cpu, t] : b) {
    auto it = a.find(cpu);
    if (it == a.end()) continue;
    const double total = double(t.second - it->second.second);
    idle.emplace_back(total > 0 ? double(t.first - it->second.first) / total : 0, cpu);
  }
  std::sort(idle.rbegin(), idle.rend());
  std::string list;
  for (int i = 0; i < count && i < int(idle.size()); ++i) list += (list.empty() ? "" : ",") + std::to_string(idle[std::size_t(i)].second);
  return list;
}

// One load process: connects its clients, pairs them in matches (owner, joiner), plays, and
// reports what it measured in the window the parent opens.
json RunShard(const Options& o, const std::vector<tcp::endpoint>& endpoints, const std::vector<std::pair<std::string, std::string>>& ids,
              Clock::time_point deadline, int toParent, int fromParent) {
  Stats stats;
  // 2. Connections.
  net::io_context ioc;
  auto work = net::make_work_guard(ioc);
  std::vector<std::thread> threads;
  for (int t = 0; t < o.threads; ++t) threads.emplace_back([&] { ioc.run(); });
  std::vector<std::shared_ptr<Client>> clients;
  for (auto& [uid, token] : ids) clients.push_back(std::make_shared<Client>(ioc, stats, uid, token));
  const auto connectStart = Clock::now();
  std::atomic<long> connectFailures{0};
  for (std::size_t i = 0; i < clients.size(); ++i) {
    while (long(i) - stats.connected - connectFailures > 2000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // With several instances the owner and the joiner of a match are on different ones.
    clients[i]->Connect(endpoints[i % endpoints.size()], [&](bool ok) { ok ? ++stats.connected : ++connectFailures; });
  }
  while (stats.connected + connectFailures < long(clients.size()) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double connectSeconds = std::chrono::duration<double>(Clock::now() - connectStart).count();

  // 3. Owners queue; 4. joiners claim their entries in join transactions.
  std::mt19937_64 random{std::hash<std::string>{}(ids.empty() ? std::string() : ids.front().first)};
  std::vector<std::shared_ptr<Match>> matches;
  for (std::size_t i = 0; i + 1 < clients.size(); i += 2) {
    if (!clients[i]->connected || !clients[i + 1]->connected) continue;  // the server turned one away
    auto m = std::make_shared<Match>();
    m->owner = clients[i];
    m->joiner = clients[i + 1];
    m->key = GameKey(random);
    matches.push_back(m);
    m->owner->Call({{"op", "set"},
                    {"path", "matchmaking/" + m->owner->uid()},
                    {"fields",
                     {{"PlayerID", S(m->owner->uid())}, {"AvatarID", I(1)}, {"GameID", S("")}, {"Match", B(false)},
                      {"Timestamp", {{"st", true}}}}}},
                   [&stats](const json&) { ++stats.queued; });
  }
  while (stats.queued < long(matches.size()) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto joinStart = Clock::now();
  std::atomic<long> joinsDone{0};
  for (auto& m : matches) {
    auto entry = "matchmaking/" + m->owner->uid();
    m->joiner->Call({{"op", "get"}, {"path", entry}}, [&, m, entry](const json& got) {
      const auto version = got.contains("doc") ? got["doc"].value("version", 0) : 0;
      json game = {{"Player1ID", S(m->owner->uid())}, {"Player2ID", S(m->joiner->uid())}, {"GameID", S(m->key)},
                   {"Estado", I(0)}, {"Timestamp", {{"st", true}}}, {"EP1", I(0)}, {"EP2", I(0)}};
      json claim = {{"Match", B(true)}, {"Player2ID", S(m->joiner->uid())}, {"Avatar2", I(3)}, {"GameID", S(m->key)}};
      m->joiner->Call({{"op", "commit"},
                       {"reads", {{{"path", entry}, {"version", version}}}},
                       {"writes",
                        {{{"op", "set"}, {"path", "games/" + m->key}, {"fields", game}},
                         {{"op", "update"}, {"path", entry}, {"fields", claim}}}}},
                      [&, m](const json& r) {
                        m->joined = r.value("ok", false);
                        m->joined ? ++stats.joins : ++stats.joinFailures;
                        ++joinsDone;
                      });
    });
  }
  while (joinsDone < long(matches.size()) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double joinSeconds = std::chrono::duration<double>(Clock::now() - joinStart).count();

  // 5. Both listen to their game; the joiner deals; the owner starts and moves first.
  for (auto& m : matches) {
    if (!m->joined) continue;
    m->owner->Listen("games/" + m->key, [&stats, &o, m](const json& doc) { OnGame(stats, o, m, true, doc); });
    m->joiner->Listen("games/" + m->key, [&stats, &o, m](const json& doc) { OnGame(stats, o, m, false, doc); });
    m->joiner->Call({{"op", "update"},
                     {"path", "games/" + m->key},
                     {"fields",
                      {{"O", S(m->joiner->uid())}, {"D", S(m->owner->uid())}, {"Estado", I(1)}, {"EP2", I(1)},
                       {"Tablero", S(Board())}}}},
                    nullptr);
  }
  while (stats.started < stats.joins && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A few seconds to settle; then the parent's word starts the measured window.
  std::this_thread::sleep_for(std::chrono::duration<double>(std::min(3.0, o.moveInterval * 3)));
  if (write(toParent, "ready\n", 6) != 6) return {};
  char go[3];
  if (read(fromParent, go, 3) != 3) return {};
  rusage usageBefore{};
  getrusage(RUSAGE_SELF, &usageBefore);
  const auto errorsBefore = stats.errors.load();
  {
    std::lock_guard lock(stats.mutex);
    stats.playStart = Clock::now();
  }
  stats.playing = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(o.playSeconds));
  stats.playing = false;
  rusage usageAfter{};
  getrusage(RUSAGE_SELF, &usageAfter);
  stats.stopping = true;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  json relay = json::array();
  json worstBySecond = json::array();
  {
    std::lock_guard lock(stats.mutex);
    for (double r : stats.relay) relay.push_back(std::round(r * 1e5) / 100);
    // The worst relay of each second of play: a stall shows as one bad second, overload as all.
    std::vector<double> worst(std::size_t(std::ceil(o.playSeconds)) + 1, 0.0);
    for (const auto& [at, r] : stats.timeline) {
      auto& w = worst[std::min(worst.size() - 1, std::size_t(std::max(0.0, at)))];
      w = std::max(w, r);
    }
    for (double w : worst) worstBySecond.push_back(std::lround(w * 1000));
  }
  json result = {
      {"connected", stats.connected.load()},
      {"connect_failures", connectFailures.load()},
      {"connect_seconds", connectSeconds},
      {"joins", stats.joins.load()},
      {"join_failures", stats.joinFailures.load()},
      {"join_seconds", joinSeconds},
      {"started", stats.started.load()},
      {"moves", stats.moves.load()},
      {"errors", stats.errors.load() - errorsBefore},
      {"cpu_seconds", seconds(usageAfter.ru_utime) + seconds(usageAfter.ru_stime) - seconds(usageBefore.ru_utime) -
                          seconds(usageBefore.ru_stime)},
      {"relay_ms", relay},
      {"worst_ms_by_second", worstBySecond},
  };
  for (auto& c : clients) c->Close();
  work.reset();
  ioc.stop();
  for (auto& t : threads) t.join();
  return result;
}

// The CPUs of a taskset list ("3", "2-5", "0,4").
std::set<int> CpuList(const std::string& text) {
  std::set<int> cpus;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (item.empty()) continue;
    const auto dash = item.find('-');
    const int first = std::atoi(item.c_str());
    const int last = dash == std::string::npos ? first : std::atoi(item.c_str() + dash + 1);
    for (int cpu = first; cpu <= last; ++cpu) cpus.insert(cpu);
  }
  return cpus;
}

// This process and its children on every CPU but `avoid`.
void AvoidCpus(const std::set<int>& avoid) {
  if (avoid.empty()) return;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (int cpu = 0; cpu < int(std::thread::hardware_concurrency()); ++cpu)
    if (!avoid.count(cpu)) CPU_SET(cpu, &cpus);
  if (CPU_COUNT(&cpus) > 0) sched_setaffinity(0, sizeof cpus, &cpus);
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// A server child: pinned to `cores`, at `nice`, in a session of its own whose scheduling group
// gets that niceness too (where the kernel groups processes by session, autogroup, niceness
// counts only inside the group). Out of the generator's process group, it is told to end when
// the generator does, however that ends.
// Whether the server bounds sign-ins per address: every client here signs in from loopback,
// so the bound is raised past the client count (older builds have no such flag).
bool BoundsSignIns(const std::string& serverBin) {
  FILE* help = popen(("'" + serverBin + "' --help 2>/dev/null").c_str(), "r");
  if (!help) return false;
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, help)) > 0;) text.append(chunk, n);
  pclose(help);
  return text.find("--signin-burst") != std::string::npos;
}

pid_t StartServer(const Options& o, const std::string& cores, std::uint16_t port, const std::string& db) {
  // nice first, so that every thread the server starts has its niceness (where it may not be
  // set, nice says so and runs the server as it is; the report shows the niceness it had).
  std::vector<std::string> args = {"/usr/bin/nice", "-n", std::to_string(o.nice)};
  if (o.realtime > 0) args.insert(args.end(), {"/usr/bin/chrt", "-r", std::to_string(o.realtime)});
  if (!cores.empty()) args.insert(args.end(), {"/usr/bin/taskset", "-c", cores});
  args.insert(args.end(), {o.serverBin, "--port", std::to_string(port), "--storage-threads",
                           std::to_string(o.storageThreads), "--data-dir", o.workDir, "--max-connections",
                           std::to_string(o.clients + 1000), "--log-level", "warning"});
  if (o.serverThreads > 0) args.insert(args.end(), {"--threads", std::to_string(o.serverThreads)});
  if (BoundsSignIns(o.serverBin)) args.insert(args.end(), {"--signin-burst", std::to_string(o.clients + 1000)});
  if (o.storage == "postgres")
    args.insert(args.end(), {"--storage", "postgres", "--postgres", o.postgres, "--postgres-connections",
                             std::to_string(o.storageThreads)});
  else
    args.insert(args.end(), {"--sqlite-file", db});
  std::vector<char*> argv2;
  for (auto& a : args) argv2.push_back(a.data());
  argv2.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    setsid();
    SetGroupNice(getpid(), o.nice);
    execve(argv2[0], argv2.data(), environ);
    _exit(127);
  }
  return pid;
}

// `count` processes that only spin, at niceness 0, off the servers' cores: the other work of a
// busy machine, made the same from run to run. They end with the generator.
std::vector<pid_t> StartNeighbour(int count, const std::set<int>& serverCpus) {
  std::vector<pid_t> pids;
  const pid_t parent = getpid();
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      setsid();
      SetGroupNice(getpid(), 0);
      setpriority(PRIO_PROCESS, 0, 0);
      AvoidCpus(serverCpus);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Load generator for memoria-server (loopback only)"};
  app.add_option("--clients", o.clients, "Signed-in clients (two per match)")->check(CLI::Range(2, 120000));
  app.add_option("--move-interval", o.moveInterval, "Seconds before a player answers the other's move")
      ->check(CLI::Range(0.01, 60.0));
  app.add_option("--move-jitter", o.moveJitter, "Spread of each answer's delay, as a fraction of the interval either side")
      ->check(CLI::Range(0.0, 0.9))
      ->capture_default_str();
  app.add_option("--play-seconds", o.playSeconds, "Seconds of measured play")->check(CLI::Range(1.0, 7200.0));
  app.add_option("--threads", o.threads, "Threads of each load process")->check(CLI::Range(1, 64));
  app.add_option("--storage-threads", o.storageThreads, "The server's --storage-threads (and PostgreSQL connections)")
      ->check(CLI::Range(1, 256));
  app.add_option("--processes", o.processes, "Load processes (at least; more if the file limit needs them)")
      ->check(CLI::Range(1, 16));
  app.add_option("--server", o.serverBin, "The memoria-server executable")->required();
  app.add_option("--storage", o.storage, "sqlite or postgres")->check(CLI::IsMember({"sqlite", "postgres"}));
  app.add_option("--postgres", o.postgres, "PostgreSQL connection string (an empty database)");
  app.add_option("--server-cores", o.serverCores,
                 "CPUs the server may run on (taskset list, one per instance separated by ';'; auto: the two idlest "
                 "now for each; empty: any)");
  app.add_option("--instances", o.instances, "Servers over the one PostgreSQL database, each on two cores of its own")
      ->check(CLI::Range(1, 4));
  app.add_option("--neighbour", o.neighbour, "CPU-bound processes to run on the cores the servers do not have")
      ->check(CLI::Range(0, 256));
  app.add_option("--server-threads", o.serverThreads, "The server's network threads (0: its default)")->check(CLI::Range(0, 64));
  app.add_option("--realtime", o.realtime, "Real-time (round-robin) priority of the server; 0: none")
      ->check(CLI::Range(0, 99));
  app.add_option("--work-dir", o.workDir, "Folder for the server's files");
  app.add_option("--nice", o.nice, "Niceness of the server and the load processes (below 0 needs the right to)")
      ->check(CLI::Range(-20, 19));
  CLI11_PARSE(app, argc, argv);
  o.clients -= o.clients % 2;
  if (o.instances > 1 && o.storage != "postgres") {
    std::cerr << "server-load: several instances share a PostgreSQL database only\n";
    return 2;
  }

  // Two sockets per client on this machine: the file limit goes as high as allowed, and past
  // the hard limit where this process may raise it (root with CAP_SYS_RESOURCE).
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t wanted = rlim_t(o.clients / o.instances) + 2048;
  std::string fileLimitNote = "enough";
  if (limit.rlim_max < wanted) {
    rlimit raised{wanted, wanted};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
      fileLimitNote = "raised to " + std::to_string(wanted);
    else
      fileLimitNote = "hard limit " + std::to_string(limit.rlim_max) + " kept: raising it was refused (" +
                      std::strerror(errno) + "; it needs CAP_SYS_RESOURCE" + (geteuid() == 0 ? ", which this root lacks" : "") + ")";
  }
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  // The load spreads over processes; the server holds one socket per client by itself.
  if (limit.rlim_cur < rlim_t(o.clients / o.instances) + 64)
    std::cerr << "server-load: the file limit (" << limit.rlim_cur << ") leaves the server short of descriptors for "
              << o.clients / o.instances << " clients: " << fileLimitNote << "\n";
  std::signal(SIGPIPE, SIG_IGN);

  const std::string db = o.workDir + "/server-load.db";
  std::remove(db.c_str());
  std::remove((db + "-wal").c_str());
  std::remove((db + "-shm").c_str());
  // The servers' cores: each instance its own two.
  std::vector<std::string> cores;
  if (o.serverCores == "auto") {
    const auto idle = IdlestCpus(2 * o.instances);
    std::vector<std::string> each;
    std::stringstream list(idle);
    for (std::string cpu; std::getline(list, cpu, ',');) each.push_back(cpu);
    for (int k = 0; k < o.instances; ++k)
      cores.push_back(std::size_t(2 * k + 1) < each.size() ? each[std::size_t(2 * k)] + "," + each[std::size_t(2 * k + 1)]
                                                           : "");
  } else {
    std::stringstream list(o.serverCores);
    for (std::string item; std::getline(list, item, ';');) cores.push_back(item);
    cores.resize(std::size_t(o.instances), cores.empty() ? "" : cores.back());
  }
  std::set<int> serverCpus;
  for (const auto& c : cores)
    for (int cpu : CpuList(c)) serverCpus.insert(cpu);
  const auto neighbour = StartNeighbour(o.neighbour, serverCpus);

  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.maxSeconds));
  std::vector<pid_t> servers;
  std::vector<tcp::endpoint> endpoints;
  auto stopAll = [&] {
    for (pid_t p : servers) kill(p, SIGTERM);
    for (pid_t p : servers) waitpid(p, nullptr, 0);
    for (pid_t p : neighbour) kill(p, SIGKILL);
    for (pid_t p : neighbour) waitpid(p, nullptr, 0);
  };
  for (int k = 0; k < o.instances; ++k) {
    // A free port, asked for first (the server's own "listening" line is below --log-level warning).
    std::uint16_t port = 0;
    {
      net::io_context probe;
      tcp::acceptor a(probe, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
      port = a.local_endpoint().port();
    }
    const pid_t pid = StartServer(o, cores[std::size_t(k)], port, db);
    if (pid <= 0) {
      std::cerr << "server-load: cannot start " << o.serverBin << "\n";
      stopAll();
      return 1;
    }
    servers.push_back(pid);
    endpoints.emplace_back(net::ip::make_address("127.0.0.1"), port);
    for (int i = 0;; ++i) {
      net::io_context probe;
      tcp::socket s(probe);
      beast::error_code ec;
      s.connect(endpoints.back(), ec);
      if (!ec) break;
      if (i > 200) {
        std::cerr << "server-load: the server did not start\n";
        stopAll();
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::vector<std::unique_ptr<SentCounter>> sent;
  for (const auto& endpoint : endpoints) sent.push_back(std::make_unique<SentCounter>(endpoint));
  // 1. Sign-ins, over keep-alive connections from a few threads (spread over the instances).
  std::vector<std::pair<std::string, std::string>> ids(std::size_t(o.clients));
  std::atomic<int> next{0};
  const auto signinStart = Clock::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < o.signinThreads; ++t)
      threads.emplace_back([&, t] {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.connect(endpoints[std::size_t(t) % endpoints.size()]);
        beast::flat_buffer buffer;
        for (int i; (i = next++) < o.clients;) {
          http::request<http::string_body> req{http::verb::post, "/v1/signin", 11};
          req.set(http::field::host, "127.0.0.1");
          req.keep_alive(true);
          req.prepare_payload();
          http::write(stream, req);
          http::response<http::string_body> res;
          http::read(stream, buffer, res);
          auto j = json::parse(res.body());
          ids[std::size_t(i)] = {j["uid"].get<std::string>(), j["token"].get<std::string>()};
        }
      });
    for (auto& t : threads) t.join();
  }
  const double signinSeconds = std::chrono::duration<double>(Clock::now() - signinStart).count();

  // 2.-6. In child processes of a few thousand clients each: one process may hold only so many
  // sockets, and the server's end of every connection is on this machine too.
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  const long perProcess = std::max<long>(2, long(own.rlim_cur) - 1000);
  int shards = std::max(o.processes, int((o.clients + perProcess - 1) / perProcess));
  const long perShard = ((long(o.clients) / shards + 1) / 2) * 2;
  struct Child {
    pid_t pid = 0;
    int toChild = -1;
    FILE* fromChild = nullptr;
  };
  std::vector<Child> children;
  const pid_t generator = getpid();
  for (int k = 0; k < shards; ++k) {
    const long lo = k * perShard, hi = k + 1 == shards ? long(o.clients) : std::min<long>(o.clients, (k + 1) * perShard);
    if (lo >= hi) break;
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(up[0]);
      close(down[1]);
      // Before its threads start, so they all have it. Off the server's cores, so the load does
      // not take them from the server.
      AvoidCpus(serverCpus);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // out of the generator's process group: end with it
      if (getppid() != generator) _exit(1);
      setsid();
      SetGroupNice(getpid(), o.nice);
      if (setpriority(PRIO_PROCESS, 0, o.nice) != 0) std::cerr << "server-load: the load processes keep their niceness\n";
      std::vector<std::pair<std::string, std::string>> mine(ids.begin() + lo, ids.begin() + hi);
      const auto result = RunShard(o, endpoints, mine, deadline, up[1], down[0]);
      const std::string text = result.dump() + "\n";
      if (write(up[1], text.data(), text.size()) < 0) _exit(1);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    children.push_back({child, down[1], fdopen(up[0], "r")});
  }
  auto readLine = [](FILE* f) {
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) line += char(c);
    return line;
  };
  auto readAll = [&] {
    std::vector<ProcStat> stats;
    for (pid_t p : servers) stats.push_back(ReadProc(p));
    return stats;
  };
  auto sentAll = [&] {
    std::pair<double, double> total{0, 0};
    for (auto& c : sent) {
      const auto one = c->Read();
      total.first += one.first;
      total.second += one.second;
    }
    return total;
  };
  // Each child says when its matches are playing; then all measure the same window.
  for (auto& c : children) readLine(c.fromChild);
  const double loadBefore = LoadAverage();
  const auto before = readAll();
  const auto sentBefore = sentAll();
  const auto playStart = Clock::now();
  for (auto& c : children)
    if (write(c.toChild, "go\n", 3) != 3) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(o.playSeconds));
  const auto after = readAll();
  const auto sentAfter = sentAll();
  const double loadAfter = LoadAverage();
  const double played = std::chrono::duration<double>(Clock::now() - playStart).count();

  std::vector<double> relay;
  json worstBySecond = json::array();
  long connected = 0, connectFailures = 0, joins = 0, joinFailures = 0, started = 0, moves = 0, errors = 0;
  double connectSeconds = 0, joinSeconds = 0, generatorCpu = 0;
  for (auto& c : children) {
    auto r = json::parse(readLine(c.fromChild), nullptr, false);
    int status = 0;
    waitpid(c.pid, &status, 0);
    std::fclose(c.fromChild);
    close(c.toChild);
    if (!r.is_object()) {
      std::cerr << "server-load: a load process failed\n";
      continue;
    }
    connected += r["connected"].get<long>();
    connectFailures += r["connect_failures"].get<long>();
    joins += r["joins"].get<long>();
    joinFailures += r["join_failures"].get<long>();
    started += r["started"].get<long>();
    moves += r["moves"].get<long>();
    errors += r["errors"].get<long>();
    connectSeconds = std::max(connectSeconds, r["connect_seconds"].get<double>());
    joinSeconds = std::max(joinSeconds, r["join_seconds"].get<double>());
    generatorCpu += r["cpu_seconds"].get<double>();
    for (const auto& v : r["relay_ms"]) relay.push_back(v.get<double>() / 1000);
    const auto& worst = r["worst_ms_by_second"];
    for (std::size_t k = 0; k < worst.size(); ++k) {
      if (worstBySecond.size() <= k) worstBySecond.push_back(0);
      worstBySecond[k] = std::max(worstBySecond[k].get<long>(), worst[k].get<long>());
    }
  }
  // Summed over the instances; per instance where they may differ.
  double cpu = 0, wait = 0, run = 0, rss = 0, hwm = 0;
  json cpuByInstance = json::array(), waitByInstance = json::array();
  std::map<std::string, std::pair<double, double>> byThread;
  for (std::size_t k = 0; k < servers.size(); ++k) {
    cpu += after[k].cpuSeconds - before[k].cpuSeconds;
    wait += after[k].waitSeconds - before[k].waitSeconds;
    run += after[k].runSeconds - before[k].runSeconds;
    rss += double(after[k].rssKiB) / 1024;
    hwm += double(after[k].hwmKiB) / 1024;
    cpuByInstance.push_back(std::round((after[k].cpuSeconds - before[k].cpuSeconds) / played * 100) / 100);
    waitByInstance.push_back(std::round((after[k].waitSeconds - before[k].waitSeconds) / played * 100) / 100);
    for (const auto& [name, t] : after[k].byThread) {
      auto was = before[k].byThread.find(name);
      const auto start = was == before[k].byThread.end() ? std::pair<double, double>{0, 0} : was->second;
      byThread[name].first += t.first - start.first;
      byThread[name].second += t.second - start.second;
    }
  }
  // Cores used and time waiting for one, per second of play, by thread name.
  json threads = json::object();
  for (const auto& [name, t] : byThread)
    threads[name] = {std::round(t.first / played * 100) / 100, std::round(t.second / played * 100) / 100};
  const double worstSecond = worstBySecond.empty() ? 0 : double(*std::max_element(worstBySecond.begin(), worstBySecond.end()));
  const double p99 = Percentile(relay, 0.99) * 1000;
  json report = {
      {"clients", o.clients},
      {"storage", o.storage},
      {"instances", o.instances},
      {"load_processes", children.size()},
      {"move_interval_s", o.moveInterval},
      {"move_jitter", o.moveJitter},
      {"server_cores", cores},
      {"neighbour_processes", neighbour.size()},
      {"server_realtime_priority", o.realtime},
      // The machine's one-minute load average as the play began and ended.
      {"load_average", {std::round(loadBefore * 10) / 10, std::round(loadAfter * 10) / 10}},
      // Every client is counted: connected, or turned away (the server's file limit, below).
      {"connected", connected},
      {"not_connected", connectFailures},
      {"server_file_limit", after.front().fileLimit},
      {"file_limit", fileLimitNote},
      {"server_nice", after.front().nice},
      {"server_group_nice", GroupNice(servers.front())},
      {"signins_per_s", double(o.clients) / signinSeconds},
      {"connect_seconds", connectSeconds},
      {"joins", joins},
      {"join_failures", joinFailures},
      {"joins_per_s", joinSeconds > 0 ? double(joins) / joinSeconds : 0},
      {"matches_started", started},
      {"moves_per_s", double(moves) / played},
      {"relay_p50_ms", Percentile(relay, 0.5) * 1000},
      {"relay_p99_ms", p99},
      {"relay_max_ms", Percentile(relay, 1.0) * 1000},
      // The worst second against the p99: a stall shows here (aim: at most 2).
      {"relay_worst_second_over_p99", p99 > 0 ? std::round(worstSecond / p99 * 100) / 100 : 0},
      {"errors_while_playing", errors},
      {"server_cpu_cores", cpu / played},
      {"server_cpu_cores_by_instance", cpuByInstance},
      {"server_cpu_us_per_move", moves > 0 ? cpu / double(moves) * 1e6 : 0},
      // Seconds per second that the server's threads were ready to run and waited for a core.
      {"server_runqueue_wait", wait / played},
      {"server_runqueue_wait_by_instance", waitByInstance},
      {"server_threads_run_wait", threads},
      // Threads running or ready to, on average over the play (from schedstat): at most the
      // cores given when no thread waits for one.
      {"server_runnable_threads", (run + wait) / played},
      // WebSocket frames the server wrote per move, and messages per frame (several share one).
      {"server_frames_per_move", moves > 0 ? (sentAfter.first - sentBefore.first) / double(moves) : 0},
      {"server_messages_per_frame", sentAfter.first > sentBefore.first ? (sentAfter.second - sentBefore.second) /
                                                                             (sentAfter.first - sentBefore.first) : 0},
      {"server_rss_mib", rss},
      {"server_peak_rss_mib", hwm},
      {"generator_cpu_cores", generatorCpu / played},
      {"relay_worst_ms_by_second", worstBySecond},
  };
  std::cout << report.dump() << std::endl;
  sent.clear();
  stopAll();
  return 0;
}
