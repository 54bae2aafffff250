// One suite for every document store: the embedded one, and the remote client against a real
// server on each storage. Every flow is one honest clients play, so the server's rules let
// it through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Support.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "protocol/Payloads.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"
#ifdef MEMORIA_HAVE_POSTGRES
#include "PostgresSupport.h"
#endif

namespace memoria::testing {
namespace {

// Runs the same flows against each document store through a small Backend interface, which hands
// out clients with their own user id and peeks at stored state behind the client's back. The
// fixture picks the backend from the test parameter, or skips when PostgreSQL is not available.
// Tests usually start a listener, wait for its first snapshot and only then write, so that later
// snapshots can be counted by position. Flows between two players begin with StartMatch, which
// leaves a claimed queue entry and a game document under a fresh key.
class Backend {
 public:
  virtual ~Backend() = default;
  struct Client {
    std::string uid;
    std::shared_ptr<IDocumentStore> store;
  };
  virtual Client NewClient() = 0;
  // The stored state, read past every rule.
  virtual DocSnapshot Peek(const std::string& path) = 0;
  virtual bool Remote() const = 0;
};

class EmbeddedBackend : public Backend {
 public:
  // Clients differ only in their uid (user1, user2 and so on) and share one store, which is how
  // one client's write reaches another's listener.
  Client NewClient() override { return {"user" + std::to_string(++users_), store_}; }
  DocSnapshot Peek(const std::string& path) override { return GetNow(*store_, path).second; }
  bool Remote() const override { return false; }

 private:
  std::shared_ptr<EmbeddedDocumentStore> store_ = std::make_shared<EmbeddedDocumentStore>();
  int users_ = 0;
};

class ServerBackend : public Backend {
 public:
  explicit ServerBackend(std::shared_ptr<server::IStorage> storage) : server_(std::move(storage)) {}
  // Every client signs in and gets a store of its own, so dropping one client's connection leaves
  // the others connected. The uid is the one the sign-in returned, and the tests build queue paths
  // from it.
  Client NewClient() override {
    auto id = SignIn(server_.port());
    RemoteDocumentStore::Options options;
    options.port = std::to_string(server_.port());
    options.token = id.token;
    return {id.uid, std::make_shared<RemoteDocumentStore>(options)};
  }
  // Reads the server's storage object directly instead of going through a client, then turns the
  // server's field values into the client's types so both backends can be compared alike. A value
  // of a type not tested for below is left out of the snapshot.
  DocSnapshot Peek(const std::string& path) override {
    auto doc = server_.storage().Get(path).doc;
    DocSnapshot s{doc.path, doc.exists, doc.version, {}};
    for (const auto& [name, value] : doc.fields) {
      if (auto* t = std::get_if<protocol::Timestamp>(&value))
        s.fields[name] = DocTimestamp{t->micros};
      else if (auto* str = std::get_if<std::string>(&value))
        s.fields[name] = *str;
      else if (auto* i = std::get_if<std::int64_t>(&value))
        s.fields[name] = *i;
      else if (auto* b = std::get_if<bool>(&value))
        s.fields[name] = *b;
    }
    return s;
  }
  bool Remote() const override { return true; }
  TestServer& server() { return server_; }

 private:
  TestServer server_;
};

enum class Kind { Embedded, Sqlite, Postgres };

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::Embedded:
      return "Embedded";
    case Kind::Sqlite:
      return "ServerSqlite";
    case Kind::Postgres:
      return "ServerPostgres";
  }
  // Reached by no listed kind; it gives the function a return value on every path.
  return "x";
}

class DocumentStoreConformance : public ::testing::TestWithParam<Kind> {
 protected:
  // A skip returns from here with backend_ still null, which is fine because GoogleTest does not
  // run the test body after a skip in SetUp.
  void SetUp() override {
    switch (GetParam()) {
      case Kind::Embedded:
        backend_ = std::make_unique<EmbeddedBackend>();
        break;
      case Kind::Sqlite:
        dir_ = MakeTempDir();
        backend_ = std::make_unique<ServerBackend>(
            std::make_shared<server::SqliteStorage>((dir_ / "memoria.db").string(), false));
        break;
      case Kind::Postgres:
#ifdef MEMORIA_HAVE_POSTGRES
        // A null storage falls through to the skip, so a machine without a reachable database does
        // not fail the suite.
        if (auto storage = FreshPostgresStorage()) {
          backend_ = std::make_unique<ServerBackend>(storage);
          break;
        }
        GTEST_SKIP() << PostgresUnavailableReason();
#else
        GTEST_SKIP() << "built without PostgreSQL";
#endif
    }
  }

  // A queued player and the joiner who claimed its entry, both listening to their game.
  struct Match {
    Backend::Client owner, joiner;
    std::string key;
  };
  // The owner queues an entry, then the joiner claims it in a transaction using the new key. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  Match StartMatch() {
    Match m{backend_->NewClient(), backend_->NewClient(), NewGameKey()};
    EXPECT_TRUE(SetNow(*m.owner.store, "matchmaking/" + m.owner.uid, QueueEntry(m.owner.uid, 1)).ok());
    // An ok result only says the transaction ended well, which is also true for a joiner that
    // found the entry taken; this flag tells whether it really claimed.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    auto result = TransactNow(*m.joiner.store, JoinBody("matchmaking/" + m.owner.uid, m.joiner.uid, m.key, claimed));
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(*claimed);
    return m;
  }

  std::unique_ptr<Backend> backend_;
  std::filesystem::path dir_;
};

TEST_P(DocumentStoreConformance, WholeWritesServerTimeDeleteAndTheListenerSeesEach) {
  auto a = backend_->NewClient();
  const std::string path = "matchmaking/" + a.uid;
  Collector seen;
  auto registration = a.store->Listen(path, seen.Callback());
  // Waiting here makes the absent document snapshot 0. Writing earlier could let the first
  // snapshot already hold data and shift the positions checked below.
  ASSERT_FALSE(seen.WaitFor(1)[0].exists) << "a missing document comes as a snapshot without data";

  const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(SetNow(*a.store, path, QueueEntry(a.uid, 3)).ok());
  auto [got, doc] = GetNow(*a.store, path);
  ASSERT_TRUE(got.ok()) << got.message;
  ASSERT_TRUE(doc.exists);
  EXPECT_EQ(doc.Int("AvatarID"), 3);
  EXPECT_EQ(doc.Bool("Match"), false);
  auto stamp = doc.Time("Timestamp");
  ASSERT_TRUE(stamp) << "the marker is replaced by the commit time";
  // The stamp may lie up to 2 seconds before the local reading and up to 60 seconds after it,
  // which leaves room for clock differences and slow runs.
  EXPECT_GE(stamp->micros, before - 2'000'000);
  EXPECT_LE(stamp->micros, before + 60'000'000);

  // A whole write replaces everything: the field left out is gone.
  auto second = QueueEntry(a.uid, 5);
  second.erase("Timestamp");
  ASSERT_TRUE(SetNow(*a.store, path, second).ok());
  auto [got2, doc2] = GetNow(*a.store, path);
  EXPECT_EQ(doc2.Int("AvatarID"), 5);
  EXPECT_FALSE(doc2.fields.count("Timestamp"));

  ASSERT_TRUE(DeleteNow(*a.store, path).ok());
  // Four snapshots are due: the missing document, the write with avatar 3, the write with avatar
  // 5, and the deletion.
  auto snapshots = seen.WaitFor(4);
  ASSERT_EQ(snapshots.size(), 4u);
  EXPECT_EQ(snapshots[1].Int("AvatarID"), 3);
  EXPECT_EQ(snapshots[2].Int("AvatarID"), 5);
  EXPECT_FALSE(snapshots[3].exists) << "a deletion comes as a snapshot without data";
  EXPECT_TRUE(snapshots[3].fields.empty());
  EXPECT_FALSE(GetNow(*a.store, path).second.exists);
}

TEST_P(DocumentStoreConformance, PartialUpdatesReachBothListenersInOrderNeverCoalesced) {
  auto m = StartMatch();
  const std::string game = "games/" + m.key;
  Collector ownerSeen, joinerSeen;
  auto r1 = m.owner.store->Listen(game, ownerSeen.Callback());
  auto r2 = m.joiner.store->Listen(game, joinerSeen.Callback());
  // Both listeners must hold the starting state before the first update, or the count of 13 below
  // would not come out.
  EXPECT_EQ(ownerSeen.WaitFor(1)[0].Int("Estado"), 0);
  EXPECT_EQ(joinerSeen.WaitFor(1)[0].Int("Estado"), 0);

  ASSERT_TRUE(UpdateNow(*m.joiner.store, game,
                        {{"O", m.joiner.uid}, {"D", m.owner.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                         {"Tablero", PairedBoard()}})
                  .ok());
  auto [got, doc] = GetNow(*m.owner.store, game);
  EXPECT_EQ(doc.String("Player1ID"), m.owner.uid) << "a partial update keeps the other fields";
  EXPECT_EQ(doc.Int("Estado"), 1);
  ASSERT_TRUE(UpdateNow(*m.owner.store, game,
                        {{"O", m.owner.uid}, {"D", m.joiner.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                         {"EP1", std::int64_t(1)}})
                  .ok());
  // Ten pairs in a row, sent without waiting for each other: every one must come through.
  std::atomic<int> failures{0};
  // Keeps the encoded moves in sending order, to compare with what each listener received.
  std::vector<std::string> moves;
  for (int pair = 0; pair < 10; ++pair) {
    // Cards are numbered row by row on a board five wide, so k gives column k % 5 and row k / 5.
    // Pair 3 has k = 6 and turns cards 6 and 7, at (1,1) and (2,1); pair 9 ends on card 19, at
    // (4,3).
    const int k = 2 * pair;
    protocol::datJugada move{0, k % 5, k / 5, (k + 1) % 5, (k + 1) / 5, 1};
    moves.push_back(protocol::Encode(move));
    // Nothing waits for the reply here, so updates can be outstanding together; the callback only
    // counts failures. The tenth update also moves Estado from 2 to 4.
    m.owner.store->Update(game,
                          {{"O", m.owner.uid}, {"D", m.joiner.uid}, {"Turno", std::int64_t(0)},
                           {"Estado", std::int64_t(pair == 9 ? 4 : 2)}, {"Jugada", moves.back()}},
                          [&failures](DocResult r) {
                            if (!r.ok()) ++failures;
                          });
  }
  for (auto* seen : {&ownerSeen, &joinerSeen}) {
    // One starting snapshot, the joiner's update, the owner's update and ten moves make 13, so
    // move i sits at index 3 + i.
    auto snapshots = seen->WaitFor(13);
    ASSERT_EQ(snapshots.size(), 13u);
    EXPECT_EQ(snapshots[1].Int("Estado"), 1);
    EXPECT_EQ(snapshots[2].Int("Estado"), 2);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(snapshots[3 + i].String("Jugada"), moves[i]) << "move " << i;
    EXPECT_EQ(snapshots[12].Int("Estado"), 4);
    // Strictly rising versions rule out a snapshot delivered twice or out of order.
    for (std::size_t i = 1; i < snapshots.size(); ++i) EXPECT_GT(snapshots[i].version, snapshots[i - 1].version);
  }
  EXPECT_EQ(failures, 0);

  // A partial update of a missing document fails and creates nothing.
  const std::string missing = "games/" + NewGameKey();
  EXPECT_EQ(UpdateNow(*m.owner.store, missing, {{"O", m.owner.uid}}).status, DocStatus::NotFound);
  EXPECT_FALSE(backend_->Peek(missing).exists);
}

TEST_P(DocumentStoreConformance, TheQueueQueryFiltersAndStopsAtItsLimit) {
  std::vector<Backend::Client> players;
  for (int i = 0; i < 12; ++i) {
    players.push_back(backend_->NewClient());
    ASSERT_TRUE(SetNow(*players.back().store, "matchmaking/" + players.back().uid, QueueEntry(players.back().uid, i % 8)).ok());
  }
  auto m = StartMatch();  // one more entry, claimed
  // The limit of 10 lies below the 12 unclaimed entries, so the query must cut the list short.
  auto [r10, ten] = QueryNow(*players[0].store, "matchmaking", "Match", false, 10);
  ASSERT_TRUE(r10.ok()) << r10.message;
  ASSERT_EQ(ten.size(), 10u);
  for (std::size_t i = 0; i < ten.size(); ++i) {
    EXPECT_EQ(ten[i].Bool("Match"), false);
    if (i) {
      // Strictly ascending paths show both a fixed order and that no entry is returned twice.
      EXPECT_LT(ten[i - 1].path, ten[i].path);
    }
  }
  // The limit of 20 lies above the number of entries, so only the filter can keep the thirteenth,
  // claimed one out.
  auto [r20, all] = QueryNow(*players[0].store, "matchmaking", "Match", false, 20);
  EXPECT_EQ(all.size(), 12u) << "the claimed entry is not a candidate";
  auto [rc, claimed] = QueryNow(*players[0].store, "matchmaking", "Match", true, 10);
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0].String("GameID"), m.key);
}

TEST_P(DocumentStoreConformance, FiftyJoinersRaceForOneEntryAndExactlyOneWins) {
  auto owner = backend_->NewClient();
  const std::string entry = "matchmaking/" + owner.uid;
  ASSERT_TRUE(SetNow(*owner.store, entry, QueueEntry(owner.uid, 2)).ok());
  // Each joiner brings its own game key, so a game document written by a loser would show up under
  // that key.
  struct Joiner {
    Backend::Client client;
    std::string key;
    std::shared_ptr<std::atomic<bool>> claimed = std::make_shared<std::atomic<bool>>(false);
    std::promise<DocResult> result;
  };
  // Held by pointer so that a joiner keeps its address while the vector grows; the callbacks below
  // hold raw pointers to them.
  std::vector<std::unique_ptr<Joiner>> joiners;
  for (int i = 0; i < 50; ++i) {
    joiners.push_back(std::make_unique<Joiner>());
    joiners.back()->client = backend_->NewClient();
    joiners.back()->key = NewGameKey();
  }
  // All fifty transactions are started before any result is awaited, so that they compete for the
  // entry.
  for (auto& j : joiners)
    j->client.store->RunTransaction(JoinBody(entry, j->client.uid, j->key, j->claimed),
                                    [raw = j.get()](DocResult r) { raw->result.set_value(r); });
  int winners = 0;
  std::string winner;
  for (auto& j : joiners) {
    auto future = j->result.get_future();
    // The wait is bounded, so a transaction that never answers fails the test instead of hanging
    // it.
    ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
    auto r = future.get();
    // Losing is not an error: a loser's transaction also ends ok, only without its claimed flag
    // set.
    EXPECT_TRUE(r.ok()) << r.message;
    const bool won = r.ok() && *j->claimed;
    winners += won;
    if (won) winner = j->client.uid;
    EXPECT_EQ(backend_->Peek("games/" + j->key).exists, won) << "a game document only for the winner";
  }
  EXPECT_EQ(winners, 1);
  auto stored = backend_->Peek(entry);
  EXPECT_EQ(stored.Bool("Match"), true);
  // The stored entry must name the same joiner that was told it won.
  EXPECT_EQ(stored.String("Player2ID"), winner);
}

TEST_P(DocumentStoreConformance, AListenerIsReattachedAfterTheConnectionDrops) {
  if (!backend_->Remote()) GTEST_SKIP() << "the embedded store has no connection";
  auto m = StartMatch();
  const std::string game = "games/" + m.key;
  Collector seen;
  auto registration = m.owner.store->Listen(game, seen.Callback());
  seen.WaitFor(1);
  // The cast is to a reference and would throw on another store type; the skip above keeps the
  // embedded store from getting here.
  auto& remote = dynamic_cast<RemoteDocumentStore&>(*m.owner.store);
  remote.DropConnection();
  // The joiner writes over its own connection while the owner's has just been dropped, so the
  // owner's listener can learn of it only by being attached again.
  ASSERT_TRUE(UpdateNow(*m.joiner.store, game,
                        {{"O", m.joiner.uid}, {"D", m.owner.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                         {"Tablero", PairedBoard()}})
                  .ok());
  auto snapshots = seen.WaitFor(2);
  // At least two, not exactly two, since attaching again may repeat a state already seen; the last
  // snapshot is the one that must show the update.
  ASSERT_GE(snapshots.size(), 2u);
  EXPECT_EQ(snapshots.back().Int("Estado"), 1);
  // And the reconnected client writes again.
  EXPECT_TRUE(UpdateNow(*m.owner.store, game,
                        {{"O", m.owner.uid}, {"D", m.joiner.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                         {"EP1", std::int64_t(1)}})
                  .ok());
  EXPECT_EQ(seen.WaitFor(3).back().Int("Estado"), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, DocumentStoreConformance, ::testing::Values(Kind::Embedded, Kind::Sqlite, Kind::Postgres),
                         KindName);

}  // namespace
}  // namespace memoria::testing
