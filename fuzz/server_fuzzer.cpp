// memoria-server's network side on arbitrary bytes, end to end over loopback: the HTTP parser
// and every endpoint, and after a signed-in upgrade the WebSocket framing, the message decoder,
// the bounds and the document rules down to the storage (SQLite in a scratch folder). The first
// byte picks the way in: even, the rest is sent as raw HTTP on a fresh connection; odd, a
// WebSocket is opened with a good token and the rest is sent as raw frames. Either way the
// sender then half-closes and reads until the server closes or 3 s pass. A crash, a sanitizer
// report or a stuck server (libFuzzer's -timeout) is a fault.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzFolder.h"
#include "server/Server.h"
#include "server/SqliteStorage.h"

namespace {

using memoria::server::Server;

struct Running {
  std::filesystem::path folder;
  std::ostringstream logText;  // kept quiet: the log is not what is tested
  std::unique_ptr<memoria::server::Log> log;
  std::unique_ptr<Server> server;
  std::uint16_t port = 0;
  std::string token;
  bool upgraded = false;
};
Running* running = nullptr;

int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval wait{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  // Closed with a reset: thousands of connections a second leave no TIME_WAIT behind.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close early: that is its right
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reads until the server closes, `until` shows up, or the wait runs out.
std::string Receive(int fd, const std::string& until = {}) {
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    if (!until.empty() && got.find(until) != std::string::npos) break;
    if (got.size() > (1u << 20)) break;
  }
  return got;
}

std::string SignIn(std::uint16_t port) {
  const int fd = Connect(port);
  if (fd < 0) return {};
  const std::string req = "POST /v1/signin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  SendAll(fd, req.data(), req.size());
  const std::string reply = Receive(fd);
  ::close(fd);
  const auto at = reply.find("\"token\":\"");
  if (at == std::string::npos) return {};
  const auto start = at + 9;
  return reply.substr(start, reply.find('"', start) - start);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  running = new Running;
  // Memory-backed when the machine has it: every commit writes the database.
  running->folder = memoria::fuzz::Folder();
  running->log = std::make_unique<memoria::server::Log>(running->logText, memoria::server::Log::Level::Error);
  memoria::server::ServerConfig config;
  config.port = 0;
  config.threads = 1;
  config.storageThreads = 1;
  config.sqliteFile = (running->folder / "memoria.db").string();
  config.dataDir = running->folder.string();
  config.idleSeconds = 5;
  // Bad tokens are most of what the fuzzer sends: the guessing bound would soon shut the good
  // one out as well (the bound has its own test).
  config.maxAuthFailures = 1000000000;
  auto storage = std::make_shared<memoria::server::SqliteStorage>(config.sqliteFile, false);
  running->server = std::make_unique<Server>(config, storage, *running->log);
  running->server->Start();
  running->port = running->server->Port();
  running->token = SignIn(running->port);
  if (running->token.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool websocket = data[0] & 1;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const std::size_t restSize = size - 1;
  const int fd = Connect(running->port);
  if (fd < 0) return 0;
  if (websocket) {
    const std::string upgrade =
        "GET /v1/db HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
        "Authorization: Bearer " + running->token + "\r\n\r\n";
    SendAll(fd, upgrade.data(), upgrade.size());
    const std::string answer = Receive(fd, "\r\n\r\n");
    if (answer.rfind("HTTP/1.1 101", 0) != 0) {
      // A good token must be let in; later on a bound may refuse one now and then.
      if (!running->upgraded) std::abort();
      ::close(fd);
      return 0;
    }
    running->upgraded = true;
  }
  SendAll(fd, rest, restSize);
  ::shutdown(fd, SHUT_WR);
  Receive(fd);
  ::close(fd);
  return 0;
}
