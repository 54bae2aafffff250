// Clients that abuse memoria-server, each bounded while honest clients go on: a client that
// connects and never speaks, or speaks one byte at a time, is closed when its request's time
// is up; a flood of connections is held at the connection limit and cleared by the same
// time-out; token guessing from one address is refused after a few failures (logged once,
// counted in the metrics) until its window ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using Clock = std::chrono::steady_clock;

int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Seconds until the server closes `fd` (it sends nothing first), or -1 when it does not within `limit`.
double SecondsUntilClosed(int fd, double limit, const std::function<bool()>& trickle = {}) {
  const auto start = Clock::now();
  timeval step{0, 100000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
  while (std::chrono::duration<double>(Clock::now() - start).count() < limit) {
    if (trickle && !trickle()) break;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return std::chrono::duration<double>(Clock::now() - start).count();
  }
  return -1;
}

struct ServerAbuseTest : ::testing::Test {
  std::filesystem::path dir = MakeTempDir();
  std::unique_ptr<TestServer> Start(server::ServerConfig config) {
    return std::make_unique<TestServer>(std::make_shared<server::SqliteStorage>((dir / "db").string(), false), config);
  }
};

TEST_F(ServerAbuseTest, SilentAndTricklingClientsAreClosedWhileOthersAreServed) {
  auto config = TestServer::Defaults();
  config.httpReadSeconds = 2;
  auto server = Start(config);

  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) silent.push_back(Connect(server->port()));
  const int trickler = Connect(server->port());
  ASSERT_GE(trickler, 0);
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";  // 40 bytes: 12 s at this pace
  std::size_t sent = 0;
  auto lastByte = Clock::now() - std::chrono::seconds(1);
  auto oneByteAtATime = [&] {
    if (Clock::now() - lastByte >= std::chrono::milliseconds(300) && sent < request.size()) {
      if (::send(trickler, request.data() + sent, 1, MSG_NOSIGNAL) == 1) ++sent;
      lastByte = Clock::now();
    }
    return true;
  };

  // Meanwhile an honest client is answered at once.
  const auto before = Clock::now();
  EXPECT_EQ(Http(server->port(), "GET", "/healthz").status, 200);
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));

  const double trickled = SecondsUntilClosed(trickler, 8, oneByteAtATime);
  EXPECT_GT(trickled, 1.0) << "closed by its time-out, not at once";
  EXPECT_LT(trickled, 4.0) << "a trickle does not keep a request alive";
  EXPECT_LT(sent, request.size()) << "closed before it finished";
  for (int fd : silent) {
    ASSERT_GE(fd, 0);
    const double closed = SecondsUntilClosed(fd, 6);
    EXPECT_GE(closed, 0) << "a silent client is closed";
    ::close(fd);
  }
  ::close(trickler);
  std::cout << "[ figures  ] trickling client (1 byte / 0.3 s) closed after " << trickled << " s with " << sent
            << " of " << request.size() << " bytes sent; 20 silent clients closed by the 2 s request time-out\n";
}

TEST_F(ServerAbuseTest, AConnectionFloodIsHeldAtTheLimitAndClearedByTheTimeOut) {
  auto config = TestServer::Defaults();
  config.httpReadSeconds = 2;
  config.maxConnections = 50;
  auto server = Start(config);
  std::vector<int> flood;
  for (int i = 0; i < 120; ++i) flood.push_back(Connect(server->port()));
  const auto flooded = Clock::now();
  // Looks at every connection at once, again and again, until those past the limit are closed;
  // all well inside the request time-out, so none within the limit may be closed yet. A loaded
  // machine accepts (and so closes) the flood more slowly, which is why this is not one look.
  std::vector<pollfd> fds;
  for (int fd : flood)
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  int closedAtOnce = 0;
  while (Clock::now() - flooded < std::chrono::milliseconds(1200)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::poll(fds.data(), fds.size(), 0);
    closedAtOnce = 0;
    for (const auto& p : fds) closedAtOnce += (p.revents & (POLLIN | POLLHUP)) != 0;
    if (closedAtOnce >= 70 - 5) break;
  }
  EXPECT_GE(closedAtOnce, 70 - 5) << "connections past the limit are closed at once";
  EXPECT_LE(closedAtOnce, 70 + 5) << "those within it wait for their requests";
  ASSERT_LT(Clock::now() - flooded, std::chrono::milliseconds(1500)) << "the look came too late to tell";
  // Once the flood's requests time out, honest clients are served again.
  int status = 0;
  while (Clock::now() - flooded < std::chrono::seconds(8) && status != 200) {
    try {
      status = Http(server->port(), "GET", "/healthz").status;
    } catch (const std::exception&) {
      status = 0;  // closed at once: the flood still holds every place
    }
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 200);
  const double recovered = std::chrono::duration<double>(Clock::now() - flooded).count();
  EXPECT_LT(recovered, 4.0) << "within the request time-out and a margin";
  const std::string metrics = Http(server->port(), "GET", "/metrics").body;
  EXPECT_NE(metrics.find("connections.limit"), std::string::npos) << "the refusals are counted";
  for (int fd : flood)
    if (fd >= 0) ::close(fd);
  std::cout << "[ figures  ] flood of 120 connections at a limit of 50: " << closedAtOnce
            << " closed at once, an honest client served again " << recovered << " s after the flood began\n";
}

TEST_F(ServerAbuseTest, TokenGuessingIsRefusedAfterAFewFailuresUntilItsWindowEnds) {
  auto config = TestServer::Defaults();
  config.maxAuthFailures = 5;
  config.authWindowSeconds = 2;
  auto server = Start(config);
  const Identity honest = SignIn(server->port());
  auto allowed = [](int status) { return status != 401 && status != 429; };
  EXPECT_TRUE(allowed(Http(server->port(), "GET", "/v1/config", honest.token).status));

  // Guesses shaped like real tokens (the honest one with its last characters changed).
  auto guess = [&](int i) {
    std::string t = honest.token;
    const std::string digits = std::to_string(1000 + i);
    for (std::size_t k = 0; k < digits.size(); ++k) {
      char& c = t[t.size() - 1 - k];
      c = c == digits[k] ? (c == '0' ? '1' : '0') : digits[k];
    }
    return t;
  };
  std::vector<int> statuses;
  for (int i = 0; i < 12; ++i) statuses.push_back(Http(server->port(), "GET", "/v1/config", guess(i)).status);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(statuses[static_cast<std::size_t>(i)], 401) << "guess " << i;
  for (int i = 5; i < 12; ++i) EXPECT_EQ(statuses[static_cast<std::size_t>(i)], 429) << "guess " << i;
  // While the address is refused, every token from it is, so a guess that hits learns nothing.
  EXPECT_EQ(Http(server->port(), "GET", "/v1/config", guess(50)).status, 429);
  const std::string metrics = Http(server->port(), "GET", "/metrics").body;
  EXPECT_NE(metrics.find("auth.rate"), std::string::npos) << "counted in the metrics";

  // A known token already in use keeps working (it is no guess).
  EXPECT_TRUE(allowed(Http(server->port(), "GET", "/v1/config", honest.token).status));
  // After the window, a new guess is looked up again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_EQ(Http(server->port(), "GET", "/v1/config", guess(60)).status, 401);
}

}  // namespace
}  // namespace memoria::testing
