// The fault-injecting proxy itself, against a small echo server: each fault does what it says
// to the bytes, and the proxy stops by itself when its time is up.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <thread>

#include "FaultProxy.h"

namespace memoria::tools {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Echoes every byte back, on its own thread, until destroyed.
class Echo {
 public:
  Echo() : acceptor_(ioc_, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
    Accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~Echo() {
    ioc_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto s = std::make_shared<tcp::socket>(std::move(socket));
      Serve(s, std::make_shared<std::array<char, 4096>>());
      Accept();
    });
  }
  void Serve(std::shared_ptr<tcp::socket> s, std::shared_ptr<std::array<char, 4096>> buf) {
    s->async_read_some(net::buffer(*buf), [this, s, buf](boost::system::error_code ec, std::size_t n) {
      if (ec) return;
      net::async_write(*s, net::buffer(buf->data(), n), [this, s, buf](boost::system::error_code e, std::size_t) {
        if (!e) Serve(s, buf);
      });
    });
  }
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// A blocking client with a read deadline.
struct Client {
  net::io_context ioc;
  tcp::socket socket{ioc};
  explicit Client(std::uint16_t port) { socket.connect({net::ip::address_v4::loopback(), port}); }
  void Send(const std::string& text) { net::write(socket, net::buffer(text)); }
  // What arrives within `wait`; `closed` tells whether the other side closed.
  std::string Receive(std::size_t want, std::chrono::milliseconds wait, bool* closed = nullptr) {
    std::string got;
    const auto deadline = Clock::now() + wait;
    socket.non_blocking(true);
    while (got.size() < want && Clock::now() < deadline) {
      char buf[4096];
      boost::system::error_code ec;
      const std::size_t n = socket.read_some(net::buffer(buf), ec);
      if (ec == net::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (ec) {
        if (closed) *closed = true;
        break;
      }
      got.append(buf, n);
    }
    return got;
  }
};

TEST(FaultProxyTest, EachFaultDoesWhatItSays) {
  Echo echo;
  FaultProxy proxy({0, "127.0.0.1", echo.port(), 30});
  proxy.Start();

  {  // none: through as it is
    Client c(proxy.Port());
    c.Send("hello");
    EXPECT_EQ(c.Receive(5, std::chrono::seconds(3)), "hello");
  }
  {  // delay: late, but whole
    proxy.Set({Fault::Delay, 200, 0});
    Client c(proxy.Port());
    const auto start = Clock::now();
    c.Send("slow");
    EXPECT_EQ(c.Receive(4, std::chrono::seconds(3)), "slow");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(390)) << "200 ms each way";
  }
  {  // cut: the first bytes, then the connection ends
    proxy.Set({Fault::Cut, 0, 3});
    Client c(proxy.Port());
    c.Send("abcdefgh");
    bool closed = false;
    EXPECT_EQ(c.Receive(8, std::chrono::seconds(3), &closed), "abc");
    EXPECT_TRUE(closed);
  }
  {  // black hole: open, silent
    proxy.Set({Fault::BlackHole, 0, 0});
    Client c(proxy.Port());
    c.Send("void");
    bool closed = false;
    EXPECT_EQ(c.Receive(4, std::chrono::milliseconds(500), &closed), "");
    EXPECT_FALSE(closed) << "the link stays open";
    // Healed, the bytes that waited come through.
    proxy.Set({});
    EXPECT_EQ(c.Receive(4, std::chrono::seconds(3)), "void");
  }
  {  // stalled reads: the client's bytes are not taken
    proxy.Set({Fault::StallReads, 0, 0});
    Client c(proxy.Port());
    c.Send("wait");
    EXPECT_EQ(c.Receive(4, std::chrono::milliseconds(500)), "");
    proxy.Set({});
    EXPECT_EQ(c.Receive(4, std::chrono::seconds(3)), "wait");
  }
  {  // drop: a live connection is closed, and so is a new one
    Client live(proxy.Port());
    live.Send("x");
    EXPECT_EQ(live.Receive(1, std::chrono::seconds(3)), "x");
    proxy.Set({Fault::Drop, 0, 0});
    bool closed = false;
    live.Receive(1, std::chrono::seconds(2), &closed);
    EXPECT_TRUE(closed);
    Client fresh(proxy.Port());
    closed = false;
    fresh.Receive(1, std::chrono::seconds(2), &closed);
    EXPECT_TRUE(closed);
  }
  EXPECT_GE(proxy.connections(), 7);
  proxy.Stop();
}

TEST(FaultProxyTest, StopsByItselfWhenItsTimeIsUp) {
  Echo echo;
  FaultProxy proxy({0, "127.0.0.1", echo.port(), 0.3});
  proxy.Start();
  const std::uint16_t port = proxy.Port();
  Client c(port);
  bool closed = false;
  c.Receive(1, std::chrono::seconds(3), &closed);
  EXPECT_TRUE(closed) << "the open link is closed at the limit";
  boost::system::error_code ec;
  net::io_context ioc;
  tcp::socket late(ioc);
  late.connect({net::ip::address_v4::loopback(), port}, ec);
  EXPECT_TRUE(ec) << "nothing listens any more";
}

}  // namespace
}  // namespace memoria::tools
