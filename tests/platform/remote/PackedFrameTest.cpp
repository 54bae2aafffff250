// The remote document store reads a frame that packs several messages: each reaches its
// listener or its request, in the order the server wrote them.
#include <gtest/gtest.h>

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/remote/RemoteDocumentStore.h"
#include "protocol/Messages.h"

namespace memoria {
namespace {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

TEST(PackedFrameTest, EveryMessageOfAPackedFrameReachesItsListenerOrRequestInOrder) {
  net::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> events;
  auto record = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    cv.notify_all();
  };
  std::atomic<bool> accepted{false};
  // A server of one connection: takes the listen and the write, then answers all of it in one
  // frame, two snapshots and the two replies interleaved as a server sends them.
  std::thread server([&] {
    boost::system::error_code ec;
    tcp::socket socket(ioc);
    acceptor.accept(socket, ec);
    accepted = true;
    if (ec) return;
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.accept(ec);
    std::vector<protocol::Request> requests;
    while (!ec && requests.size() < 2) {
      boost::beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec) return;
      auto decoded = protocol::DecodeRequest(boost::beast::buffers_to_string(buffer.data()));
      if (auto* request = std::get_if<protocol::Request>(&decoded)) requests.push_back(*request);
    }
    const auto& listen = requests[0].op == protocol::Op::Listen ? requests[0] : requests[1];
    const auto& set = requests[0].op == protocol::Op::Listen ? requests[1] : requests[0];
    const protocol::Document missing{listen.path, false, 0, {}, {}};
    const protocol::Document written{set.path, true, 1, protocol::Timestamp{5}, set.fields};
    protocol::Reply listenReply, setReply;
    listenReply.id = listen.id;
    setReply.id = set.id;
    const std::string frame = protocol::EncodeServerMessage(protocol::Snapshot{listen.listen, missing}) + "\n" +
                              protocol::EncodeServerMessage(listenReply) + "\n" +
                              protocol::EncodeServerMessage(protocol::Snapshot{listen.listen, written}) + "\n" +
                              protocol::EncodeServerMessage(setReply);
    ws.text(true);
    ws.write(net::buffer(frame), ec);
    // Open until the store closes its end.
    boost::beast::flat_buffer rest;
    while (!ec) ws.read(rest, ec);
  });
  {
    RemoteDocumentStore::Options options;
    options.port = std::to_string(port);
    options.token = "t";
    RemoteDocumentStore store(options);
    auto registration = store.Listen("matchmaking/u", [&](const DocSnapshot& s) {
      record("snapshot " + std::to_string(s.version) + (s.exists ? " with " + std::get<std::string>(s.fields.at("PlayerID")) : ""));
    });
    store.Set("matchmaking/u", {{"PlayerID", std::string("u")}}, [&](DocResult result) {
      record(result.ok() ? "set ok" : "set failed: " + result.message);
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"snapshot 0", "snapshot 1 with u", "set ok"}));
  }
  if (!accepted) {
    // The store never came: the server's accept is let go by a connection of our own.
    tcp::socket poke(ioc);
    boost::system::error_code ec;
    poke.connect(acceptor.local_endpoint(), ec);
  }
  server.join();
}

}  // namespace
}  // namespace memoria
