// The rematch after a match between two people: both ask and one transaction starts one new
// game, roles swapped, that plays under the game's rules; beside the attempts that must fail,
// the decline, the silent other, and both asking at the same moment.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "PostgresSupport.h"
#include "StoragesTest.h"
#include "RawClient.h"
#include "Support.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "protocol/Payloads.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

// The answers a player can send. kAsk and kDecline are also what the old game stores in Rematch1
// and Rematch2; kOtherGone is a claim about the other player, and when it is accepted the other's
// field holds kDecline.
constexpr std::int64_t kAsk = 1, kDecline = 2, kOtherGone = 8;

// The port is a parameter so that the two players of one match can sit on different servers.
std::shared_ptr<IDocumentStore> StoreOn(std::uint16_t port, const Identity& id) {
  RemoteDocumentStore::Options options;
  options.port = std::to_string(port);
  options.token = id.token;
  return std::make_shared<RemoteDocumentStore>(options);
}

// Turns the callback into a plain return value: the callback fills the promise and the caller
// waits on its future for at most kWait. The result says whether the answer was taken, the
// snapshot is the old game after it.
std::pair<DocResult, DocSnapshot> RematchNow(IDocumentStore& store, const std::string& path, std::int64_t answer) {
  std::promise<std::pair<DocResult, DocSnapshot>> done;
  auto future = done.get_future();
  store.Rematch(path, answer, [&done](DocResult r, DocSnapshot s) { done.set_value({r, std::move(s)}); });
  // A timeout comes back as a failed result. Its text has no colon, so RuleOf returns it whole and
  // a comparison with a rule name fails visibly.
  if (future.wait_for(kWait) != std::future_status::ready) return {{DocStatus::Unavailable, "no answer"}, {}};
  return future.get();
}

// The refusal's rule, or "accepted".
std::string RuleOf(const DocResult& result) {
  if (result.ok()) return "accepted";
  // A refusal's message starts with the rule and a colon, so the part before the first colon is
  // the rule. Without a colon, find gives npos and substr keeps the whole message.
  return result.message.substr(0, result.message.find(':'));
}

// Two players of one queue match; `a` waited (player 1), `b` joined (player 2).
struct Match {
  // The roles decide the fields each may write: a has EP1 and Rematch1, b has EP2 and Rematch2.
  Identity a, b;
  std::shared_ptr<IDocumentStore> sa, sb;
  std::string path;
};

// A match from the queue, played to its start, and ended by `a` leaving unless `running`.
Match PlayedMatch(std::uint16_t portA, std::uint16_t portB, bool running = false) {
  // The stores start out null because they need the identities signed in on this same line. Each
  // player signs in on the port it will use.
  Match m{SignIn(portA), SignIn(portB), nullptr, nullptr, ""};
  m.sa = StoreOn(portA, m.a);
  m.sb = StoreOn(portB, m.b);
  const std::string key = NewGameKey();
  m.path = "games/" + key;
  // The checks in this function are EXPECT and not ASSERT, because ASSERT returns without a value
  // and so cannot be used in a function that returns a Match.
  EXPECT_TRUE(SetNow(*m.sa, "matchmaking/" + m.a.uid, QueueEntry(m.a.uid, 2)).ok());
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(TransactNow(*m.sb, JoinBody("matchmaking/" + m.a.uid, m.b.uid, key, claimed)).ok());
  // The player who joined deals the board with Estado 1, and the one who waited then starts with
  // Estado 2. The rules hold them to that order and to those roles.
  EXPECT_TRUE(UpdateNow(*m.sb, m.path, {{"O", m.b.uid}, {"D", m.a.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                                        {"Tablero", PairedBoard()}})
                  .ok());
  EXPECT_TRUE(UpdateNow(*m.sa, m.path, {{"O", m.a.uid}, {"D", m.b.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                                        {"EP1", std::int64_t(1)}})
                  .ok());
  if (!running) {
    // The one who leaves puts the other's uid in Turno along with Estado 9. No card has been
    // turned by then; a rematch needs the match to be over, not played out.
    EXPECT_TRUE(UpdateNow(*m.sa, m.path, {{"O", m.a.uid}, {"D", m.b.uid}, {"Turno", m.b.uid}, {"Estado", std::int64_t(9)}}).ok());
  }
  return m;
}

class RematchTest : public StoragesTest {
 protected:
  // Tests call this themselves, so each can choose its silence limit. It must come before
  // GamesLedBy, which uses server_.
  TestServer& Start(int absentSeconds = 20) {
    auto config = TestServer::Defaults();
    config.absentSeconds = absentSeconds;
    server_ = std::make_unique<TestServer>(NewStorage(), config);
    return *server_;
  }
  // The games whose player 1 is `uid` (a rematch's is the old player 2).
  std::vector<protocol::Document> GamesLedBy(const std::string& uid) {
    // Asks the storage directly, since a client's query on games is refused by the server. After a
    // rematch the old player 2 is player 1, so searching for b's uid finds the new game and not
    // the old one.
    return server_->storage().Query("games", "Player1ID", protocol::Value{uid}, 100);
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(RematchTest, BothAskAndOneNewGameStartsWithTheRolesSwappedUnderTheGamesRules) {
  auto& server = Start();
  auto m = PlayedMatch(server.port(), server.port());
  // The waiting player learns of the new game from the old one.
  Collector watching;
  // Listening starts before the first ask, so the snapshots cover both answers.
  auto listener = m.sa->Listen(m.path, watching.Callback());
  // Waits for the snapshot of the game as it stands now. Later ones can then only come from the
  // rematch.
  ASSERT_FALSE(watching.WaitFor(1).empty());

  // With one ask, the answer is stored in the asker's own field and nothing else happens: no key
  // in the old game and no new game in the storage.
  auto [first, afterFirst] = RematchNow(*m.sa, m.path, kAsk);
  ASSERT_TRUE(first.ok()) << first.message;
  EXPECT_EQ(afterFirst.Int("Rematch1"), kAsk);
  EXPECT_FALSE(afterFirst.String("RematchID")) << "one ask starts nothing";
  EXPECT_TRUE(GamesLedBy(m.b.uid).empty());

  // The second ask completes the agreement. Its own reply already carries the new game's key, so b
  // need not listen for it.
  auto [second, afterSecond] = RematchNow(*m.sb, m.path, kAsk);
  ASSERT_TRUE(second.ok()) << second.message;
  const auto key = afterSecond.String("RematchID").value_or("");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(afterSecond.Int("Rematch2"), kAsk);
  const auto games = GamesLedBy(m.b.uid);
  ASSERT_EQ(games.size(), 1u);
  const auto& game = games[0];
  EXPECT_EQ(game.path, "games/" + key);
  // Exactly the fields of a game a queue join creates, player 1 and 2 swapped.
  std::set<std::string> names;
  for (const auto& [name, value] : game.fields) names.insert(name);
  // Comparing whole sets catches an extra field as well as a missing one, for example a Tablero or
  // a Rematch1 carried over from the old game.
  EXPECT_EQ(names, (std::set<std::string>{"Player1ID", "Player2ID", "GameID", "Estado", "Timestamp", "EP1", "EP2"}));
  EXPECT_EQ(protocol::GetString(game.fields, "Player1ID"), m.b.uid);
  EXPECT_EQ(protocol::GetString(game.fields, "Player2ID"), m.a.uid);
  EXPECT_EQ(protocol::GetString(game.fields, "GameID"), key);
  EXPECT_EQ(protocol::GetInt(game.fields, "Estado"), 0);

  bool seen = false;
  // Snapshot 1 was the state before the asks and each ask may add one, so the key is expected
  // around the third. The loop asks for one more at a time and stops once it is seen.
  for (int n = 2; n <= 4 && !seen; ++n)
    for (const auto& s : watching.WaitFor(std::size_t(n))) seen |= s.String("RematchID") == key;
  EXPECT_TRUE(seen) << "the first to ask sees the new game's key";

  // The new game plays as any: the old player 1 deals now, the old player 2 starts.
  const std::string path = "games/" + key;
  // In the new game b is player 1, and dealing belongs to player 2. EP2 is not in this update, so
  // game.side cannot be the refusal that answers it.
  const auto dealtByB =
      UpdateNow(*m.sb, path, {{"O", m.b.uid}, {"D", m.a.uid}, {"Estado", std::int64_t(1)}, {"Tablero", PairedBoard()}});
  EXPECT_EQ(RuleOf(dealtByB), "match.state") << "the old player 2 no longer deals";
  // The same deal from a, now player 2, is accepted and may set EP2.
  ASSERT_TRUE(UpdateNow(*m.sa, path, {{"O", m.a.uid}, {"D", m.b.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                                      {"Tablero", PairedBoard()}})
                  .ok());
  ASSERT_TRUE(UpdateNow(*m.sb, path, {{"O", m.b.uid}, {"D", m.a.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                                      {"EP1", std::int64_t(1)}})
                  .ok());
  // As player 0 of the new game, b turns up entries 0 and 1, a pair, so Turno stays 0.
  EXPECT_TRUE(UpdateNow(*m.sb, path, {{"O", m.b.uid}, {"D", m.a.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                                      {"Jugada", protocol::Encode(protocol::datJugada{0, 0, 0, 1, 0, 1})}})
                  .ok());
  // And the old game takes no more answers: its rematch has started.
  EXPECT_EQ(RuleOf(RematchNow(*m.sa, m.path, kDecline).first), "rematch.made");
  // The refused decline neither removed the new game nor led to another.
  EXPECT_EQ(GamesLedBy(m.b.uid).size(), 1u);
  listener.reset();
}

TEST_P(RematchTest, AfterAPrivateMatchTheRematchIsMadeTheSameWay) {
  auto& server = Start();
  // The trailing underscore is there because friend is a C++ keyword.
  const auto creator = SignIn(server.port()), friend_ = SignIn(server.port());
  auto sc = StoreOn(server.port(), creator), sf = StoreOn(server.port(), friend_);
  RawClient creating(server.port(), creator.token), joining(server.port(), friend_.token);
  // Private matches are made with their own operations, sent here as raw requests. The creator
  // takes the place of the waiting player, the friend that of the joiner.
  auto created = creating.Call(R"({"id":1,"op":"private_create","fields":{"AvatarID":{"i":3}}})", 1);
  ASSERT_TRUE(created && (*created)["ok"] == true);
  // The last part of the private document's path is the code the friend needs to join.
  const auto code = std::string(protocol::IdOf((*created)["doc"]["path"].get<std::string>()));
  auto joined = joining.Call(R"({"id":1,"op":"private_join","path":"private/)" + code + R"(","fields":{"AvatarID":{"i":5}}})", 1);
  ASSERT_TRUE(joined && (*joined)["ok"] == true);
  // The reply to the join names the game's path and not the private document's. Everything from
  // here on works on that game.
  const auto path = (*joined)["doc"]["path"].get<std::string>();
  ASSERT_TRUE(UpdateNow(*sf, path, {{"O", friend_.uid}, {"D", creator.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                                    {"Tablero", PairedBoard()}})
                  .ok());
  // The board is dealt but the match has not started, so it is far from over and an ask is too
  // early.
  EXPECT_EQ(RuleOf(RematchNow(*sc, path, kAsk).first), "rematch.early");
  ASSERT_TRUE(UpdateNow(*sc, path, {{"O", creator.uid}, {"D", friend_.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                                    {"EP1", std::int64_t(1)}})
                  .ok());
  // The friend leaves the match; both still ask for another.
  ASSERT_TRUE(UpdateNow(*sf, path, {{"O", friend_.uid}, {"D", creator.uid}, {"Turno", creator.uid}, {"Estado", std::int64_t(9)}}).ok());
  // The one who left asks first. Leaving the match does not count as declining the rematch.
  ASSERT_TRUE(RematchNow(*sf, path, kAsk).first.ok());
  auto [asked, after] = RematchNow(*sc, path, kAsk);
  ASSERT_TRUE(asked.ok()) << asked.message;
  const auto games = GamesLedBy(friend_.uid);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].path, "games/" + after.String("RematchID").value_or(""));
  EXPECT_EQ(protocol::GetString(games[0].fields, "Player2ID"), creator.uid) << "the creator deals now";
}

TEST_P(RematchTest, AttemptsThatMustFailAreRefusedAndWriteNothing) {
  auto& server = Start();
  auto m = PlayedMatch(server.port(), server.port());
  // A second match that is still going on, for the attempts that are wrong because of their
  // moment.
  auto running = PlayedMatch(server.port(), server.port(), /*running=*/true);
  const auto stranger = SignIn(server.port());
  auto ss = StoreOn(server.port(), stranger);
  // The table relies on this ask: it makes the next one by a the second, and it leaves b as the
  // one who has not answered yet.
  ASSERT_TRUE(RematchNow(*m.sa, m.path, kAsk).first.ok());
  struct Case {
    const char* name;
    // Nothing is sent while the table is built. The loop calls these, after the documents to
    // compare with have been read.
    std::function<DocResult()> attempt;
    const char* rule;
  };
  // A game that does not exist gets the same rule as one the caller is not in, so the refusal does
  // not tell them apart. The direct updates all fail under game.fields: Rematch1, Rematch2 and
  // RematchID change through the rematch request and not through an update, not even for a
  // player's own answer.
  const std::vector<Case> cases = {
      {"a third party asking", [&] { return RematchNow(*ss, m.path, kAsk).first; }, "game.players"},
      {"a third party declining", [&] { return RematchNow(*ss, m.path, kDecline).first; }, "game.players"},
      {"asking before the end", [&] { return RematchNow(*running.sa, running.path, kAsk).first; }, "rematch.early"},
      {"asking on a game that does not exist", [&] { return RematchNow(*m.sa, "games/" + NewGameKey(), kAsk).first; },
       "game.players"},
      {"asking twice", [&] { return RematchNow(*m.sa, m.path, kAsk).first; }, "rematch.twice"},
      {"an answer that is none", [&] { return RematchNow(*m.sb, m.path, 5).first; }, "rematch.request"},
      {"claiming the other gone before its silence", [&] { return RematchNow(*m.sa, m.path, kOtherGone).first; },
       "rematch.absent"},
      {"claiming gone without having asked", [&] { return RematchNow(*m.sb, m.path, kOtherGone).first; }, "rematch.absent"},
      {"asking for the opponent by writing its answer",
       [&] { return UpdateNow(*m.sa, m.path, {{"O", m.a.uid}, {"D", m.b.uid}, {"Rematch2", kAsk}}); }, "game.fields"},
      {"writing one's own answer directly",
       [&] { return UpdateNow(*m.sb, m.path, {{"O", m.b.uid}, {"D", m.a.uid}, {"Rematch2", kAsk}}); }, "game.fields"},
      {"naming the new game directly",
       [&] { return UpdateNow(*m.sb, m.path, {{"O", m.b.uid}, {"D", m.a.uid}, {"RematchID", NewGameKey()}}); }, "game.fields"},
      {"an answer written during the match",
       [&] {
         return UpdateNow(*running.sa, running.path, {{"O", running.a.uid}, {"D", running.b.uid}, {"Rematch1", kAsk}});
       },
       "game.fields"},
  };
  // Read after a's ask and compared as whole documents, so a change to a field shows as well as a
  // new version.
  const auto before = server.storage().Get(m.path).doc;
  const auto runningBefore = server.storage().Get(running.path).doc;
  // EXPECT lets the remaining attempts run after one fails, and the name tells which it was.
  for (const auto& c : cases) EXPECT_EQ(RuleOf(c.attempt()), c.rule) << c.name;
  EXPECT_EQ(server.storage().Get(m.path).doc, before) << "a refused attempt wrote";
  EXPECT_EQ(server.storage().Get(running.path).doc, runningBefore) << "a refused attempt wrote";
  EXPECT_TRUE(GamesLedBy(m.b.uid).empty());
  // The honest answer still starts the rematch.
  auto [ok, after] = RematchNow(*m.sb, m.path, kAsk);
  EXPECT_TRUE(ok.ok()) << ok.message;
  // Had one of the refused attempts left something behind, this count or the answer above would
  // show it.
  EXPECT_EQ(GamesLedBy(m.b.uid).size(), 1u);
}

TEST_P(RematchTest, APlayerWhoLeavesOrFallsSilentDeclinesAndTheOtherIsTold) {
  // A limit of 1 s keeps the wait in the second half short. The first half does not depend on it.
  auto& server = Start(/*absentSeconds=*/1);
  {
    // Leaving the results: the one who asked sees the decline, and no rematch can follow.
    auto m = PlayedMatch(server.port(), server.port());
    Collector watching;
    auto listener = m.sa->Listen(m.path, watching.Callback());
    ASSERT_FALSE(watching.WaitFor(1).empty());
    ASSERT_TRUE(RematchNow(*m.sa, m.path, kAsk).first.ok());
    // A decline is stored like an ask, in the decliner's own field, and reaches the other through
    // the listener on the old game.
    ASSERT_TRUE(RematchNow(*m.sb, m.path, kDecline).first.ok());
    bool told = false;
    for (int n = 2; n <= 4 && !told; ++n)
      for (const auto& s : watching.WaitFor(std::size_t(n))) told |= s.Int("Rematch2") == kDecline;
    EXPECT_TRUE(told);
    // A decline is final for b: asking afterwards is refused because the rematch is declined, and
    // declining again because b has already answered.
    EXPECT_EQ(RuleOf(RematchNow(*m.sb, m.path, kAsk).first), "rematch.declined") << "asking after leaving";
    EXPECT_EQ(RuleOf(RematchNow(*m.sb, m.path, kDecline).first), "rematch.twice");
    // Here a has already answered with an ask, and may still change it to a decline. Only a repeat
    // of the same kind is refused as twice in these tests.
    EXPECT_TRUE(RematchNow(*m.sa, m.path, kDecline).first.ok()) << "who asked may leave too";
    EXPECT_TRUE(GamesLedBy(m.b.uid).empty());
    listener.reset();
  }
  {
    // A silent other, past the absent time: its answer becomes a decline.
    auto m = PlayedMatch(server.port(), server.port());
    ASSERT_TRUE(RematchNow(*m.sa, m.path, kAsk).first.ok());
    // Claimed straight after the ask, so the 1 s limit cannot have passed yet.
    EXPECT_EQ(RuleOf(RematchNow(*m.sa, m.path, kOtherGone).first), "rematch.absent");
    // The margin is 200 ms over the limit of 1 s, so the same claim that was just refused must now
    // be accepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto [gone, after] = RematchNow(*m.sa, m.path, kOtherGone);
    ASSERT_TRUE(gone.ok()) << gone.message;
    // The claim is made by a but written to b's field, as if b had declined, while a's own ask
    // stays as it was.
    EXPECT_EQ(after.Int("Rematch2"), kDecline);
    EXPECT_EQ(after.Int("Rematch1"), kAsk);
    // b never answered, yet the decline recorded for it stands, so no game can start after a was
    // told there would be none.
    EXPECT_EQ(RuleOf(RematchNow(*m.sb, m.path, kAsk).first), "rematch.declined") << "coming back too late";
    EXPECT_TRUE(GamesLedBy(m.b.uid).empty());
  }
}

// Both press at the same moment, round after round: one new game each time, and both
// players' answers name it.
void RaceRounds(std::uint16_t portA, std::uint16_t portB, server::IStorage& storage) {
  // Each round signs in two new players, so the count of games led by b starts from zero again.
  for (int round = 0; round < 6; ++round) {
    auto m = PlayedMatch(portA, portB);
    // The promise works as a starting signal: both tasks wait on it and are released together,
    // which brings the two requests as close as threads allow.
    std::promise<void> go;
    auto start = go.get_future().share();
    auto ask = [&](IDocumentStore& store) {
      // launch::async gives each ask its own thread. Under the deferred policy they would run one
      // after the other inside get(), and there would be no race. The path and the shared future
      // are copied into the task; the store is borrowed and lives in m until both results are in.
      return std::async(std::launch::async, [&store, start, path = m.path] {
        start.wait();
        return RematchNow(store, path, kAsk);
      });
    };
    auto fa = ask(*m.sa), fb = ask(*m.sb);
    go.set_value();
    auto [ra, da] = fa.get();
    auto [rb, db] = fb.get();
    // Neither ask may fail because it lost the race: the loser's answer must still be taken.
    EXPECT_TRUE(ra.ok()) << ra.message;
    EXPECT_TRUE(rb.ok()) << rb.message;
    const auto games = storage.Query("games", "Player1ID", protocol::Value{m.b.uid}, 100);
    // Two games would mean both asks started one, none that each missed the other's answer. ASSERT
    // leaves only this function, so the calling test goes on.
    ASSERT_EQ(games.size(), 1u) << "round " << round;
    // The old game in the storage is the reference: the key it names must be that of the one game
    // found.
    const auto key = protocol::GetString(storage.Get(m.path).doc.fields, "RematchID").value_or("");
    EXPECT_EQ(games[0].path, "games/" + key);
    // The later answer names the game; the earlier one may have come before it.
    EXPECT_TRUE(da.String("RematchID") == key || db.String("RematchID") == key) << "round " << round;
  }
}

TEST_P(RematchTest, BothAskingAtTheSameMomentStartOneGame) {
  auto& server = Start();
  RaceRounds(server.port(), server.port(), server.storage());
}

INSTANTIATE_TEST_SUITE_P(Storages, RematchTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Postgres" : "Sqlite"; });

// Two instances over one database, each player on its own: still one game, and the player
// on the first instance hears of it.
TEST(RematchAcrossInstances, BothAskingAtOnceOnTwoInstancesStartOneGame) {
  // Needs Postgres, because both servers must work on one database. That is why this is a plain
  // TEST and not run for each storage.
  const auto conninfo = FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << PostgresUnavailableReason();
  // Each server has its own storage object on the same database, so what they know of each other's
  // writes has to come through Postgres.
  TestServer first(PostgresStorageOn(conninfo)), second(PostgresStorageOn(conninfo));
  // Reading through the first server's storage is enough, since the games of both are in the same
  // database.
  RaceRounds(first.port(), second.port(), first.storage());
  auto m = PlayedMatch(first.port(), second.port());
  Collector watching;
  // a listens on the first instance, while the ask that starts the game goes through the second.
  // The news has to cross from one to the other to arrive here.
  auto listener = m.sa->Listen(m.path, watching.Callback());
  ASSERT_FALSE(watching.WaitFor(1).empty());
  ASSERT_TRUE(RematchNow(*m.sa, m.path, kAsk).first.ok());
  auto [asked, after] = RematchNow(*m.sb, m.path, kAsk);
  ASSERT_TRUE(asked.ok()) << asked.message;
  const auto key = after.String("RematchID").value_or("");
  ASSERT_FALSE(key.empty());
  bool seen = false;
  // As snapshots can come one by one, the loop waits for up to four and stops at the one that
  // names the new game.
  for (int n = 2; n <= 4 && !seen; ++n)
    for (const auto& s : watching.WaitFor(std::size_t(n))) seen |= s.String("RematchID") == key;
  EXPECT_TRUE(seen);
  listener.reset();
}

}  // namespace
}  // namespace memoria::testing
