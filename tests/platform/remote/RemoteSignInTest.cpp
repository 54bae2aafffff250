// The game's clients of memoria-server sign in by themselves against a real server: the
// document store before its first connection (not before it is used), and every client again
// when the server refuses its token as unknown; a server that only fails to look the token up
// does not cost the player its identity.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/remote/RemoteDocumentStore.h"
#include "platform/remote/RemoteServices.h"
#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using Clock = std::chrono::steady_clock;

// SQLite whose token look-ups can be made to fail, as a storage that went away would.
class LookupFaults : public server::IStorage {
 public:
  // Every call is handed to inner_ unchanged except a token look-up while failing is set, so
  // documents, sign-ins and commits keep working during the fault.
  explicit LookupFaults(const std::filesystem::path& file) : inner_(file.string(), false) {}
  std::string Name() const override { return inner_.Name(); }
  void AddUser(const std::string& uid, const std::string& tokenHash) override { inner_.AddUser(uid, tokenHash); }
  std::optional<std::string> UserForTokenHash(const std::string& tokenHash) override {
    // Throws rather than returning an empty optional, which would say that the token belongs to
    // nobody. The stored token is not touched, so clearing the flag brings the earlier answer
    // back.
    if (failing) throw std::runtime_error("storage unavailable");
    return inner_.UserForTokenHash(tokenHash);
  }
  std::optional<double> TakeSignIn(const std::string& address, double perSecond, double burst) override {
    return inner_.TakeSignIn(address, perSecond, burst);
  }
  std::int64_t PurgeUnused(protocol::Timestamp unusedBefore, protocol::Timestamp bucketsBefore) override {
    return inner_.PurgeUnused(unusedBefore, bucketsBefore);
  }
  server::StoredDoc Get(const std::string& path) override { return inner_.Get(path); }
  std::vector<server::Document> Query(const std::string& collection, const std::string& field, const protocol::Value& value,
                              int limit) override {
    return inner_.Query(collection, field, value, limit);
  }
  std::vector<std::string> ExpiredPrivateMatches(protocol::Timestamp before, int limit) override {
    return inner_.ExpiredPrivateMatches(before, limit);
  }
  server::CommitOutcome Commit(const server::CommitRequest& request, const server::CommitCheck& check) override {
    return inner_.Commit(request, check);
  }
  void SetChangeSink(ChangeSink sink) override { inner_.SetChangeSink(std::move(sink)); }
  bool Healthy() override { return inner_.Healthy(); }

  // Atomic because the test flips it while the server, running on other threads, may be looking a
  // token up.
  std::atomic<bool> failing{false};

 private:
  server::SqliteStorage inner_;
};

// Used both for the identity's server and for the "server" field of the kept file, so that the two
// texts match exactly.
std::string BaseOf(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// Call it before building the RemoteIdentity, which has the kept token as soon as it is
// constructed. The temporary stream closes at the end of the statement, so the file is complete on
// return.
void KeepIdentity(const std::filesystem::path& file, std::uint16_t port, const Identity& id) {
  std::ofstream(file) << nlohmann::json{{"server", BaseOf(port)}, {"uid", id.uid}, {"token", id.token}}.dump();
}

std::string KeptToken(const std::filesystem::path& file) {
  std::ifstream in(file);
  // Parsing with exceptions off turns a missing or malformed file into a discarded value, which is
  // not an object and so yields an empty token below.
  const auto kept = nlohmann::json::parse(in, nullptr, false);
  return kept.is_object() ? kept.value("token", "") : "";
}

std::shared_ptr<RemoteDocumentStore> StoreWith(std::shared_ptr<RemoteIdentity> identity, std::uint16_t port,
                                               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  RemoteDocumentStore::Options options;
  options.port = std::to_string(port);
  // No token is set in the options: the store gets it from the identity, which the test also holds
  // and can watch change.
  options.identity = std::move(identity);
  options.requestTimeout = timeout;
  options.reconnectDelay = std::chrono::milliseconds(100);
  return std::make_shared<RemoteDocumentStore>(options);
}

// The caller's own queue entry, written: proves the connection carries the identity's user.
void WritesAsItself(IDocumentStore& store, const RemoteIdentity& identity) {
  // Needs a request answered first, since the user id is empty until a sign-in. A failed ASSERT
  // here leaves only this helper, and the calling test goes on.
  const std::string uid = identity.UserId();
  ASSERT_FALSE(uid.empty());
  const auto result = SetNow(store, "matchmaking/" + uid, QueueEntry(uid, 1));
  EXPECT_TRUE(result.ok()) << result.message;
}

// Asks until a get is answered (requests in flight when a connection drops fail).
DocResult GetUntilAnswered(IDocumentStore& store, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  DocResult last;
  // Asks at least once, and looks at the limit only between attempts, so the last one may run past
  // it by a request timeout. The last failure is returned for the caller to print.
  do {
    last = GetNow(store, "matchmaking/nobody").first;
    if (last.ok()) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < end);
  return last;
}

struct RemoteSignInTest : ::testing::Test {
  // Declared before file, whose initializer uses it. Each test gets its own fixture object, and
  // with it a directory of its own.
  std::filesystem::path dir = MakeTempDir();
  std::filesystem::path file = dir / "server_identity.json";
};

TEST_F(RemoteSignInTest, TheStoreSignsInOnItsFirstUseAndNotBefore) {
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false));
  auto identity = std::make_shared<RemoteIdentity>(BaseOf(server.port()), file);
  auto store = StoreWith(identity, server.port());
  // Four times the 100 ms reconnect delay: time enough for a store that connected by itself to
  // show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(store->Connected()) << "nothing asked yet";
  EXPECT_TRUE(identity->Token().empty());
  EXPECT_FALSE(std::filesystem::exists(file));

  const auto [result, doc] = GetNow(*store, "matchmaking/nobody");
  ASSERT_TRUE(result.ok()) << result.message;
  // A document that is not there is still an answered request, so ok() tells that the server
  // replied, not that anything was found.
  EXPECT_FALSE(doc.exists);
  EXPECT_TRUE(store->Connected());
  EXPECT_FALSE(identity->Token().empty());
  EXPECT_EQ(KeptToken(file), identity->Token()) << "the new identity is kept for the next run";
  WritesAsItself(*store, *identity);
}

TEST_F(RemoteSignInTest, AKeptIdentityServesAsItIsAndAnUnknownOneIsReplaced) {
  struct Case {
    const char* name;
    bool known;  // the kept token is one the server issued
  };
  for (const Case c : {Case{"a token the server issued", true}, Case{"a token the server never issued", false}}) {
    SCOPED_TRACE(c.name);
    // Each case has its own database, db-k or db-u, while the identity file is shared and
    // overwritten by KeepIdentity at the start of each.
    TestServer server(std::make_shared<server::SqliteStorage>((dir / (std::string("db-") + (c.known ? "k" : "u"))).string(), false));
    const Identity kept = c.known ? SignIn(server.port()) : Identity{"ghost", std::string(64, 'a')};
    KeepIdentity(file, server.port(), kept);
    auto identity = std::make_shared<RemoteIdentity>(BaseOf(server.port()), file);
    ASSERT_EQ(identity->Token(), kept.token);
    auto store = StoreWith(identity, server.port());

    // A single request with no retry: for the unknown token, the refusal, the new sign-in and the
    // second connection all have to fit within it.
    const DocResult result = GetNow(*store, "matchmaking/nobody").first;
    ASSERT_TRUE(result.ok()) << result.message;
    // Compared with c.known so that one line serves both cases: the token must be unchanged when
    // true and different when false.
    EXPECT_EQ(identity->Token() == kept.token, c.known);
    EXPECT_EQ(identity->UserId() == kept.uid, c.known);
    EXPECT_EQ(KeptToken(file), identity->Token());
    WritesAsItself(*store, *identity);
  }
}

TEST_F(RemoteSignInTest, AServerThatLostItsUsersGetsANewSignInOnTheNextConnection) {
  // Held by pointer so that the server can be destroyed midway while the identity and the store
  // live on.
  auto first = std::make_unique<TestServer>(std::make_shared<server::SqliteStorage>((dir / "db1").string(), false));
  const std::uint16_t port = first->port();
  auto identity = std::make_shared<RemoteIdentity>(BaseOf(port), file);
  auto store = StoreWith(identity, port, std::chrono::milliseconds(2000));
  // Shares the identity with the store, so a sign-in made by the store must show through it.
  RemoteAuth auth(identity);
  ASSERT_TRUE(GetNow(*store, "matchmaking/nobody").first.ok());
  const std::string before = identity->Token();
  const std::string beforeUid = auth.CurrentUserId();
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(beforeUid.empty());

  // Same address, new storage: the token the store holds is unknown there.
  first.reset();
  auto config = TestServer::Defaults();
  // The store's port was fixed when it was built, so the second server has to take the same one,
  // which the reset above lets go first.
  config.port = port;
  TestServer second(std::make_shared<server::SqliteStorage>((dir / "db2").string(), false), config);
  ASSERT_EQ(second.port(), port);

  // The first attempts may be lost with the old connection, so this asks for up to 15 seconds,
  // each attempt bounded by the store's 2 second timeout.
  const DocResult result = GetUntilAnswered(*store, std::chrono::seconds(15));
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_NE(identity->Token(), before);
  EXPECT_EQ(KeptToken(file), identity->Token());
  EXPECT_NE(auth.CurrentUserId(), beforeUid) << "the sign-in service reports the identity the store now uses";
  EXPECT_EQ(auth.CurrentUserId(), identity->UserId());
  WritesAsItself(*store, *identity);
}

TEST_F(RemoteSignInTest, ATokenLookUpThatFailsKeepsTheIdentity) {
  // The test keeps its own pointer to the storage to switch the fault on and off under the running
  // server.
  auto storage = std::make_shared<LookupFaults>(dir / "db");
  TestServer server(storage);
  // A token the server really issued, so that the failing look-up is the only reason left for a
  // refusal.
  const Identity kept = SignIn(server.port());
  KeepIdentity(file, server.port(), kept);
  auto identity = std::make_shared<RemoteIdentity>(BaseOf(server.port()), file);
  auto store = StoreWith(identity, server.port(), std::chrono::milliseconds(1500));

  // Set before the first request because the store connects only when used: its very first
  // connection meets the fault.
  storage->failing = true;
  const DocResult refused = GetNow(*store, "matchmaking/nobody").first;
  EXPECT_EQ(refused.status, DocStatus::Unavailable) << refused.message;
  EXPECT_EQ(identity->Token(), kept.token) << "a failed look-up is not a refused token";
  EXPECT_EQ(KeptToken(file), kept.token);

  storage->failing = false;
  const DocResult answered = GetUntilAnswered(*store, std::chrono::seconds(10));
  ASSERT_TRUE(answered.ok()) << answered.message;
  // The same token as before the fault shows that the store recovered by presenting it again, not
  // by signing in anew.
  EXPECT_EQ(identity->Token(), kept.token);
  WritesAsItself(*store, *identity);
}

TEST_F(RemoteSignInTest, WithoutAServerRequestsFailInTheirTimeAndSaySoSignInFailed) {
  std::uint16_t port = 0;
  {
    // Started and destroyed only to obtain a port on which nothing listens any more.
    TestServer gone(std::make_shared<server::SqliteStorage>((dir / "db").string(), false));
    port = gone.port();
  }
  auto identity = std::make_shared<RemoteIdentity>(BaseOf(port), file);
  auto store = StoreWith(identity, port, std::chrono::milliseconds(800));
  const auto start = Clock::now();
  const DocResult result = GetNow(*store, "matchmaking/nobody").first;
  const auto took = Clock::now() - start;
  EXPECT_EQ(result.status, DocStatus::Unavailable);
  EXPECT_NE(result.message.find("sign-in failed"), std::string::npos) << result.message;
  // Well above the 800 ms request timeout, to allow for a slow machine, yet low enough to catch a
  // request that hangs.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(identity->Token().empty());
}

TEST_F(RemoteSignInTest, HttpCallsRenewARefusedTokenOnce) {
  auto config = TestServer::Defaults();
  config.dataDir = dir.string();  // where the server keeps what it is sent
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false), config);
  KeepIdentity(file, server.port(), Identity{"ghost", std::string(64, 'b')});
  RemoteIdentity identity(BaseOf(server.port()), file);
  const HttpReply reply = identity.Call("/v1/analytics", R"([{"name":"e"}])");
  // No store takes part here: the one Call must itself get past the refusal, sign in and send the
  // body again to return 200.
  EXPECT_EQ(reply.status, 200) << reply.body << reply.error;
  EXPECT_NE(identity.Token(), std::string(64, 'b'));
  EXPECT_EQ(KeptToken(file), identity.Token());
}

}  // namespace
}  // namespace memoria::testing
