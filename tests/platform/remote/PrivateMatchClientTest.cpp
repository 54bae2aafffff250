// The remote store's private-match calls: against a real memoria-server, a create, a join by the
// typed code and a cancel as the server answers them; against a server that drops the link
// with a create unanswered, the create fails and is never sent again.
#include <gtest/gtest.h>

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <future>
#include <thread>

#include "platform/remote/RemoteDocumentStore.h"
#include "protocol/Messages.h"
#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

std::shared_ptr<RemoteDocumentStore> StoreFor(std::uint16_t port, const std::string& token) {
  RemoteDocumentStore::Options options;
  options.port = std::to_string(port);
  options.token = token;
  options.reconnectDelay = std::chrono::milliseconds(50);
  return std::make_shared<RemoteDocumentStore>(options);
}

std::pair<DocResult, DocSnapshot> CreateNow(IDocumentStore& store, int avatar) {
  std::promise<std::pair<DocResult, DocSnapshot>> done;
  store.PrivateCreate(avatar, [&](DocResult r, DocSnapshot s) { done.set_value({r, s}); });
  return done.get_future().get();
}
std::pair<DocResult, DocSnapshot> JoinNow(IDocumentStore& store, const std::string& code, int avatar) {
  std::promise<std::pair<DocResult, DocSnapshot>> done;
  store.PrivateJoin(code, avatar, [&](DocResult r, DocSnapshot s) { done.set_value({r, s}); });
  return done.get_future().get();
}
DocResult CancelNow(IDocumentStore& store, const std::string& code) {
  std::promise<DocResult> done;
  store.PrivateCancel(code, [&](DocResult r) { done.set_value(r); });
  return done.get_future().get();
}

TEST(PrivateMatchClientTest, CreateJoinAndCancelAsTheServerAnswersThem) {
  const auto dir = MakeTempDir();
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false));
  const Identity creator = SignIn(server.port()), friend_ = SignIn(server.port());
  auto mine = StoreFor(server.port(), creator.token), theirs = StoreFor(server.port(), friend_.token);
  EXPECT_TRUE(mine->PrivateMatches());

  auto [created, match] = CreateNow(*mine, 4);
  ASSERT_TRUE(created.ok()) << created.message;
  ASSERT_EQ(match.path.rfind("private/", 0), 0u) << match.path;
  const std::string code = match.path.substr(8);
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(match.String("PlayerID"), creator.uid);
  EXPECT_EQ(match.Int("AvatarID"), 4);
  ASSERT_TRUE(match.Time("Expires") && match.Time("Timestamp"));
  EXPECT_NEAR(double(match.Time("Expires")->micros - match.Time("Timestamp")->micros) / 1e6, 300, 1);
  Collector waiting;
  auto listener = mine->Listen(match.path, waiting.Callback());
  waiting.WaitFor(1);

  // A wrong code is refused; the match stays open for the right one.
  std::string wrong = code;
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  auto [refused, nothing] = JoinNow(*theirs, wrong, 2);
  EXPECT_EQ(refused.status, DocStatus::Denied);
  EXPECT_NE(refused.message.find("no such match"), std::string::npos) << refused.message;
  auto [joined, game] = JoinNow(*theirs, code, 2);
  ASSERT_TRUE(joined.ok()) << joined.message;
  EXPECT_EQ(game.path.rfind("games/", 0), 0u);
  EXPECT_EQ(game.String("Player1ID"), creator.uid);
  EXPECT_EQ(game.String("Player2ID"), friend_.uid);
  const auto seen = waiting.WaitFor(2);
  EXPECT_EQ(seen.back().Bool("Match"), true);
  EXPECT_EQ(seen.back().String("GameID"), game.String("GameID"));
  EXPECT_EQ(seen.back().Int("Avatar2"), 2);
  // A joined match can no longer be cancelled, nor joined again.
  EXPECT_EQ(CancelNow(*mine, code).status, DocStatus::Denied);
  EXPECT_EQ(JoinNow(*theirs, code, 2).first.status, DocStatus::Denied);
  listener.reset();

  // A match cancelled before anyone came joins nobody.
  auto [again, second] = CreateNow(*mine, 1);
  ASSERT_TRUE(again.ok()) << again.message;
  const std::string code2 = second.path.substr(8);
  EXPECT_NE(code2, code);
  EXPECT_TRUE(CancelNow(*mine, code2).ok());
  EXPECT_EQ(JoinNow(*theirs, code2, 2).first.status, DocStatus::Denied);
}

TEST(PrivateMatchClientTest, ACancelMadeJustBeforeTheStoreIsDestroyedStillReachesTheServer) {
  const auto dir = MakeTempDir();
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false));
  const Identity creator = SignIn(server.port()), friend_ = SignIn(server.port());
  auto theirs = StoreFor(server.port(), friend_.token);
  std::string code;
  {
    auto mine = StoreFor(server.port(), creator.token);
    auto [created, match] = CreateNow(*mine, 4);
    ASSERT_TRUE(created.ok()) << created.message;
    code = match.path.substr(8);
    mine->PrivateCancel(code, nullptr);
  }
  EXPECT_EQ(JoinNow(*theirs, code, 2).first.status, DocStatus::Denied) << "the code was cancelled";
}

// A server of two connections: the first takes a create and closes without an answer; the
// second answers whatever comes and records it.
TEST(PrivateMatchClientTest, ACreateWhoseLinkDropsFailsAndIsNotSentAgainOnTheNextLink) {
  net::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  std::mutex mutex;
  std::vector<protocol::Op> onSecond;
  std::atomic<bool> stop{false};
  std::thread serverThread([&] {
    for (int connection = 0; connection < 2 && !stop; ++connection) {
      boost::system::error_code ec;
      tcp::socket socket(ioc);
      acceptor.accept(socket, ec);
      if (ec || stop) return;
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept(ec);
      while (!ec) {
        boost::beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) break;
        auto decoded = protocol::DecodeRequest(boost::beast::buffers_to_string(buffer.data()));
        auto* request = std::get_if<protocol::Request>(&decoded);
        if (!request) continue;
        if (connection == 0) {
          if (request->op == protocol::Op::PrivateCreate) break;  // dropped with the create unanswered
          continue;
        }
        {
          std::lock_guard lock(mutex);
          onSecond.push_back(request->op);
        }
        protocol::Reply reply;
        reply.id = request->id;
        reply.doc = protocol::Document{request->path, false, 0, {}, {}};
        ws.text(true);
        ws.write(net::buffer(protocol::EncodeServerMessage(reply)), ec);
      }
      boost::system::error_code ignored;
      ws.next_layer().close(ignored);
    }
  });
  {
    auto store = StoreFor(port, "t");
    auto [created, nothing] = CreateNow(*store, 3);
    EXPECT_EQ(created.status, DocStatus::Unavailable) << created.message;
    // The next request goes on the next link; the create does not go with it.
    std::promise<DocResult> got;
    store->Get("games/x", [&](DocResult r, DocSnapshot) { got.set_value(r); });
    auto future = got.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(future.get().ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard lock(mutex);
    EXPECT_EQ(onSecond, std::vector<protocol::Op>{protocol::Op::Get});
  }
  stop = true;
  // The server thread waits on a read the closed store ended, or on an accept a poke ends.
  tcp::socket poke(ioc);
  boost::system::error_code ec;
  poke.connect(acceptor.local_endpoint(), ec);
  serverThread.join();
}

}  // namespace
}  // namespace memoria::testing
