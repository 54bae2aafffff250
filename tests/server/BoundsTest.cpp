// The server's bounds on every client: messages per second, listeners per connection, open
// connections, and the idle time-out kept off by answering pings. Each refusal is an answer
// that names its rule; the connection and the server go on serving.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "RawClient.h"
#include "Support.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string GetText(std::int64_t id, const std::string& path) {
  return json{{"id", id}, {"op", "get"}, {"path", path}}.dump();
}
std::string ListenText(std::int64_t id, std::int64_t listen, const std::string& path) {
  return json{{"id", id}, {"op", "listen"}, {"listen", listen}, {"path", path}}.dump();
}

class BoundsTest : public ::testing::Test {
 protected:
  void Start(server::ServerConfig config) {
    dir_ = MakeTempDir();
    server_ = std::make_unique<TestServer>(std::make_shared<server::SqliteStorage>((dir_ / "db").string(), false), config);
    id_ = SignIn(server_->port());
  }
  std::string Entry() const { return "matchmaking/" + id_.uid; }
  std::shared_ptr<IDocumentStore> Store() {
    RemoteDocumentStore::Options options;
    options.port = std::to_string(server_->port());
    options.token = id_.token;
    return std::make_shared<RemoteDocumentStore>(options);
  }
  std::filesystem::path dir_;
  std::unique_ptr<TestServer> server_;
  Identity id_;
};

TEST_F(BoundsTest, MessagesBeyondTheRateAreRefusedOneByOneAndTheRateComesBack) {
  auto config = TestServer::Defaults();
  config.messagesPerSecond = 20;  // a burst of 40, then 20 a second
  Start(config);
  RawClient client(server_->port(), id_.token);
  ASSERT_FALSE(client.handshakeError());
  constexpr int kSent = 200;
  const auto start = Clock::now();
  for (int i = 1; i <= kSent; ++i) ASSERT_TRUE(client.Send(GetText(i, Entry())));
  int ok = 0, limited = 0;
  std::set<std::int64_t> answered;
  while (int(answered.size()) < kSent) {
    auto reply = client.Next();
    ASSERT_TRUE(reply) << "the connection stays open";
    answered.insert((*reply)["id"].get<std::int64_t>());
    if ((*reply)["ok"] == true) {
      ++ok;
    } else {
      ++limited;
      EXPECT_EQ((*reply)["error"]["rule"], "message.rate") << reply->dump();
      EXPECT_EQ((*reply)["error"]["code"], "rate_limited") << reply->dump();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(ok, 40) << "the burst goes through";
  EXPECT_LE(ok, 40 + int(20 * seconds) + 1) << "then no more than the rate";
  EXPECT_EQ(ok + limited, kSent) << "every message answered, refused ones by their own id";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto after = client.Call(GetText(kSent + 1, Entry()), kSent + 1);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["ok"], true) << "the bucket refills: " << after->dump();
  EXPECT_NE(server_->get().metrics().Text(0).find("memoria_refusals_total{rule=\"message.rate\"}"), std::string::npos);
}

TEST_F(BoundsTest, ListenersBeyondTheLimitAreRefusedUntilOneIsRemoved) {
  auto config = TestServer::Defaults();
  config.listenersPerConnection = 3;
  Start(config);
  RawClient client(server_->port(), id_.token);
  for (int l = 1; l <= 3; ++l) {
    auto reply = client.Call(ListenText(l, l, Entry()), l);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ok"], true) << reply->dump();
  }
  auto refused = client.Call(ListenText(4, 4, Entry()), 4);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["ok"], false);
  EXPECT_EQ((*refused)["error"]["rule"], "listeners.limit") << refused->dump();
  EXPECT_EQ((*refused)["error"]["code"], "limit_reached") << refused->dump();
  // The refused listener gets nothing: a write reaches the three others only.
  auto writer = Store();
  ASSERT_TRUE(SetNow(*writer, Entry(), QueueEntry(id_.uid, 1)).ok());
  std::set<std::int64_t> changed;
  while (changed.size() < 3) {
    auto message = client.Next();
    ASSERT_TRUE(message);
    if (message->contains("snapshot") && (*message)["doc"].contains("fields"))
      changed.insert((*message)["snapshot"].get<std::int64_t>());
  }
  EXPECT_EQ(changed, (std::set<std::int64_t>{1, 2, 3}));
  auto removed = client.Call(json{{"id", 5}, {"op", "unlisten"}, {"listen", 2}}.dump(), 5);
  ASSERT_TRUE(removed);
  EXPECT_EQ((*removed)["ok"], true);
  auto again = client.Call(ListenText(6, 4, Entry()), 6);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["ok"], true) << "a freed place is taken again: " << again->dump();
}

TEST_F(BoundsTest, ConnectionsBeyondTheLimitAreToldWhyAndAClosedOneFreesItsPlace) {
  auto config = TestServer::Defaults();
  config.maxConnections = 3;
  Start(config);
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 3; ++i) {
    // The sign-in's connection may not be let go yet: a refused first try is tried again.
    for (const auto deadline = Clock::now() + kWait;;) {
      open.push_back(std::make_unique<RawClient>(server_->port(), id_.token));
      if (!open.back()->handshakeError() || Clock::now() > deadline) break;
      open.pop_back();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(open.back()->handshakeError());
  }
  for (int i = 0; i < 3; ++i) {  // each over the limit, the same answer
    auto refused = Http(server_->port(), "GET", "/healthz");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(json::parse(refused.body)["error"]["rule"], "connections.limit") << refused.body;
  }
  auto turnedAway = RawClient(server_->port(), id_.token);
  EXPECT_TRUE(turnedAway.handshakeError()) << "no WebSocket over the limit";
  // The open ones are still served.
  auto reply = open[0]->Call(GetText(1, Entry()), 1);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], true);
  open.pop_back();
  // The server notices the close in its own time.
  HttpAnswer health;
  for (const auto deadline = Clock::now() + kWait; Clock::now() < deadline;) {
    health = Http(server_->port(), "GET", "/healthz");
    if (health.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(health.status, 200) << health.body;
  EXPECT_NE(server_->get().metrics().Text(0).find("memoria_refusals_total{rule=\"connections.limit\"}"), std::string::npos);
}

TEST_F(BoundsTest, AClientThatAnswersPingsStaysAndOneThatNeverReadsIsClosed) {
  auto config = TestServer::Defaults();
  config.idleSeconds = 1;  // a ping after half a second of silence, closed after a second without a pong
  Start(config);
  RawClient silent(server_->port(), id_.token);
  RawClient live(server_->port(), id_.token);
  ASSERT_FALSE(silent.handshakeError());
  ASSERT_FALSE(live.handshakeError());
  auto listening = live.Call(ListenText(1, 1, Entry()), 1);
  ASSERT_TRUE(listening);
  ASSERT_EQ((*listening)["ok"], true);
  // The live client keeps a read going, so its pongs go out; it sends nothing itself. A write
  // made elsewhere after three idle times reaches it.
  std::atomic<bool> reached{false};
  std::thread reader([&] {
    boost::beast::get_lowest_layer(live.stream()).expires_never();
    while (auto message = live.Next())
      if (message->contains("snapshot") && (*message)["doc"].contains("fields")) {
        reached = true;
        return;
      }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  auto writer = Store();
  ASSERT_TRUE(SetNow(*writer, Entry(), QueueEntry(id_.uid, 1)).ok());
  reader.join();
  EXPECT_TRUE(reached) << "pings answered keep a quiet connection open: " << live.readError().message();
  // The silent one never read, so it never answered a ping: the server has closed it, and
  // said why, in a notice and in the close frame.
  const auto start = Clock::now();
  std::string notice;
  for (auto message = silent.Next(); message; message = silent.Next())  // pings are handled inside
    if (message->contains("notice")) notice = (*message)["notice"].get<std::string>();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0) << "closed already, not on our read";
  EXPECT_EQ(silent.readError(), boost::beast::websocket::error::closed) << silent.readError().message();
  EXPECT_EQ(notice, "idle");
  EXPECT_EQ(silent.closeReason().reason, "idle");
  EXPECT_EQ(silent.closeReason().code, boost::beast::websocket::close_code::policy_error);
}

}  // namespace
}  // namespace memoria::testing
