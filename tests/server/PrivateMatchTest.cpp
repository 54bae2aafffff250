// Private matches by code: the honest path (create, join, a game both players play as a queue
// match plays), beside the attempts that must fail, each told only "no such match".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <set>
#include <thread>

#include "PostgresSupport.h"
#include "StoragesTest.h"
#include "RawClient.h"
#include "Support.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "protocol/Payloads.h"
#include "server/PrivateMatch.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using nlohmann::json;

// Refusals are compared with this whole object, so an answer that differs in its code, rule or
// message fails the test.
const json kNoSuchMatch = {{"code", "denied"}, {"rule", "private.match"}, {"message", "no such match"}};

// Integers travel tagged with their type, so avatar 3 is sent as {"i":3}. The requests built here
// all carry id 1, which is enough because a client waits for each reply before its next call.
std::string Create(int avatar) {
  return R"({"id":1,"op":"private_create","fields":{"AvatarID":{"i":)" + std::to_string(avatar) + "}}}";
}
// The code goes into the path just as given, so a test can also send one in lower case, too short
// or with a character that codes never use.
std::string Join(const std::string& code, int avatar = 5) {
  return R"({"id":1,"op":"private_join","path":"private/)" + code + R"(","fields":{"AvatarID":{"i":)" +
         std::to_string(avatar) + "}}}";
}
std::string Cancel(const std::string& code) { return R"({"id":1,"op":"private_cancel","path":"private/)" + code + R"("})"; }

// A valid code that is not `code`.
std::string OtherCode(const std::string& code) {
  // A draw equal to `code` is thrown away and repeated. Other matches open on the server are not
  // looked at, so the result is a wrong code for this match and no more than that.
  for (;;)
    if (auto other = server::privatematch::NewCode(); other != code) return other;
}

// Runs each test once per storage, chosen by the suite's bool parameter. A test starts a server,
// signs identities in on it, and then talks to it through RawClient for exact requests and
// replies, or through a RemoteDocumentStore for snapshots and the game's own updates. ASSERT
// macros need a void function, so the helpers that return a value record failures with EXPECT and
// leave it to the test to stop.
class PrivateMatchTest : public StoragesTest {
 protected:
  // The defaults leave room for ordinary tests: a match lives 300 seconds, an address has 50 tries
  // and a code has 5. Tests of expiry or of the bounds pass smaller numbers. Each server gets a
  // storage named by its position, "db0" for the first.
  TestServer& Start(int lifeSeconds = 300, int perAddress = 50, int perCode = 5) {
    auto config = TestServer::Defaults();
    config.privateMatchSeconds = lifeSeconds;
    config.privateTriesPerAddress = perAddress;
    config.privateTriesPerCode = perCode;
    servers_.push_back(std::make_unique<TestServer>(NewStorage("db" + std::to_string(servers_.size())), config));
    return *servers_.back();
  }
  // A failed handshake marks the test as failed but still returns the client. With an empty
  // `source` the system picks the local address, so such clients look alike to the bounds kept per
  // address.
  std::unique_ptr<RawClient> Client(const TestServer& server, const Identity& id, const std::string& source = "") {
    auto client = std::make_unique<RawClient>(server.port(), id.token, source);
    EXPECT_FALSE(client->handshakeError()) << client->handshakeError().message();
    return client;
  }
  // The code of a new match, after checking what the creator is told of it.
  std::string CreateOn(RawClient& client, const Identity& creator, int avatar = 3) {
    // On any failure an empty string is returned, which callers must check before they build a
    // path from it.
    auto reply = client.Call(Create(avatar), 1);
    EXPECT_TRUE(reply && (*reply)["ok"] == true) << (reply ? reply->dump() : "closed");
    if (!reply || (*reply)["ok"] != true) return "";
    auto doc = protocol::DocumentFromJson((*reply)["doc"]);
    EXPECT_TRUE(doc && doc->exists);
    if (!doc) return "";
    const std::string code(protocol::IdOf(doc->path));
    EXPECT_EQ(protocol::CollectionOf(doc->path), "private");
    // A new code must already be in normal form. Otherwise the path handed to the creator would
    // differ from the one a typed code is normalized to.
    EXPECT_EQ(server::privatematch::NormalizeCode(code), code);
    EXPECT_EQ(protocol::GetString(doc->fields, "PlayerID"), creator.uid);
    EXPECT_EQ(protocol::GetBool(doc->fields, "Match"), false);
    return code;
  }
  // Folds the three possible outcomes into one value. A closed connection and an acceptance become
  // strings, which can never equal an error object, so a comparison with kNoSuchMatch fails and
  // prints what really happened.
  static json ErrorOf(const std::optional<json>& reply) {
    if (!reply) return "connection closed";
    if ((*reply)["ok"] == true) return "accepted: " + reply->dump();
    return (*reply)["error"];
  }
  std::shared_ptr<IDocumentStore> Store(const TestServer& server, const Identity& id) {
    RemoteDocumentStore::Options options;
    options.port = std::to_string(server.port());
    options.token = id.token;
    return std::make_shared<RemoteDocumentStore>(options);
  }

  // Held by pointer so that the references Start returns survive growth of the vector. As a
  // fixture member it also outlives the clients, stores and listeners that are local to a test
  // body.
  std::vector<std::unique_ptr<TestServer>> servers_;
};

// Follows one match from its code to its moves. The raw clients create and join it, the creator's
// listener reports the join, and the two stores then play on the game document that the join
// returned.
TEST_P(PrivateMatchTest, AFriendWithTheCodeJoinsAndBothPlayTheGameAsAQueueMatch) {
  auto& server = Start();
  const auto creator = SignIn(server.port()), friend_ = SignIn(server.port());
  auto creating = Client(server, creator), joining = Client(server, friend_);
  const auto code = CreateOn(*creating, creator, 3);
  ASSERT_FALSE(code.empty());
  // The creator waits on the match's document, as a queue entry's owner waits on its entry.
  Collector waiting;
  auto creatorStore = Store(server, creator);
  auto listener = creatorStore->Listen("private/" + code, waiting.Callback());
  // The first snapshot has to arrive before the join is sent. If the join came first, the listener
  // might start with the joined match and a second snapshot would not follow.
  ASSERT_FALSE(waiting.WaitFor(1).empty());

  // Typed in lower case: codes are read aloud and typed on any keyboard.
  std::string typed = code;
  // std::tolower is undefined for a negative char, hence the cast to unsigned char. Digits pass
  // through unchanged.
  for (auto& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto reply = joining->Call(Join(typed, 6), 1);
  ASSERT_TRUE(reply && (*reply)["ok"] == true) << ErrorOf(reply);
  auto game = protocol::DocumentFromJson((*reply)["doc"]);
  ASSERT_TRUE(game && game->exists);
  const std::string key(protocol::IdOf(game->path));
  // The join was sent to a path under "private" but is answered with the game's document, so the
  // friend needs no second request to find the game.
  ASSERT_EQ(protocol::CollectionOf(game->path), "games");
  // Exactly the fields of a game a queue join creates.
  std::set<std::string> names;
  for (const auto& [name, value] : game->fields) names.insert(name);
  // Comparing sets catches an extra field as well as a missing one. Tablero and Turno are rightly
  // absent here: they arrive with the deal and the start below.
  EXPECT_EQ(names, (std::set<std::string>{"Player1ID", "Player2ID", "GameID", "Estado", "Timestamp", "EP1", "EP2"}));
  EXPECT_EQ(protocol::GetString(game->fields, "Player1ID"), creator.uid);
  EXPECT_EQ(protocol::GetString(game->fields, "Player2ID"), friend_.uid);
  EXPECT_EQ(protocol::GetString(game->fields, "GameID"), key);
  EXPECT_EQ(protocol::GetInt(game->fields, "Estado"), 0);

  // The creator learns the game from its match, the friend the creator's avatar.
  const auto seen = waiting.WaitFor(2);
  // The first snapshot showed the match waiting and the second shows it joined. The size check
  // must stop the test here, since seen[1] would otherwise read past the end.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].Bool("Match"), true);
  EXPECT_EQ(seen[1].String("GameID"), key);
  // 6 is the avatar the friend sent with its join. The creator's 3, from CreateOn, is what the
  // friend reads back below.
  EXPECT_EQ(seen[1].Int("Avatar2"), 6);
  auto friendStore = Store(server, friend_);
  // Having joined, the friend may read the match document. The next test shows a stranger refused
  // the same read, before the join and after it.
  auto [got, match] = GetNow(*friendStore, "private/" + code);
  ASSERT_TRUE(got.ok()) << got.message;
  EXPECT_EQ(match.Int("AvatarID"), 3);

  // The match then runs under the game's own rules: board, start, a pair, a miss, and a
  // move out of turn refused as in any match.
  const std::string path = "games/" + key;
  // The order is fixed by the game: player 2 deals the board and takes Estado from 0 to 1, then
  // player 1 starts play with Estado 2 and Turno 0. O carries the uid of the writer and D that of
  // the other player.
  ASSERT_TRUE(UpdateNow(*friendStore, path, {{"O", friend_.uid}, {"D", creator.uid}, {"Estado", std::int64_t(1)},
                                             {"EP2", std::int64_t(1)}, {"Tablero", PairedBoard()}})
                  .ok());
  ASSERT_TRUE(UpdateNow(*creatorStore, path, {{"O", creator.uid}, {"D", friend_.uid}, {"Turno", std::int64_t(0)},
                                              {"Estado", std::int64_t(2)}, {"EP1", std::int64_t(1)}})
                  .ok());
  // `turno` is whose turn it is after the move, not before it. A pair keeps the turn and a miss
  // passes it on, so the creator, player 0, sends 0 with a pair and 1 with a miss.
  const auto move = [](const Identity& from, const Identity& to, protocol::datJugada m, int turno) {
    return DocFields{{"O", from.uid}, {"D", to.uid}, {"Turno", std::int64_t(turno)}, {"Estado", std::int64_t(2)},
                     {"Jugada", protocol::Encode(m)}};
  };
  // The creator pairs rows 0 and 1 of column 0 and keeps the turn, then misses with rows 2 and 4
  // and gives it up.
  EXPECT_TRUE(UpdateNow(*creatorStore, path, move(creator, friend_, {0, 0, 0, 1, 0, 1}, 0)).ok());
  EXPECT_TRUE(UpdateNow(*creatorStore, path, move(creator, friend_, {0, 2, 0, 4, 0, 0}, 1)).ok());
  // Rows 2 and 3 do hold a pair, as the friend's accepted move below shows, so the turn is the one
  // thing wrong with this move.
  const auto outOfTurn = UpdateNow(*creatorStore, path, move(creator, friend_, {0, 2, 0, 3, 0, 1}, 0));
  EXPECT_FALSE(outOfTurn.ok());
  // rfind with position 0 tests for a prefix: the message has to begin with the name of the rule.
  EXPECT_EQ(outOfTurn.message.rfind("match.turn", 0), 0u) << outOfTurn.message;
  EXPECT_TRUE(UpdateNow(*friendStore, path, move(friend_, creator, {1, 2, 0, 3, 0, 1}, 1)).ok());
  // Stops the listening while the collector it reports to and the store it came from still exist.
  listener.reset();
}

// Sends each bad request over connections that stay open, checks that the stored match is
// unchanged, and then joins it for real to show that the refusals cost the friend nothing.
TEST_P(PrivateMatchTest, EveryAttemptThatMustFailIsToldOnlyNoSuchMatchAndLeavesTheMatchOpen) {
  auto& server = Start();
  const auto creator = SignIn(server.port()), friend_ = SignIn(server.port()), stranger = SignIn(server.port()),
             late = SignIn(server.port());
  auto creating = Client(server, creator), joining = Client(server, friend_), guessing = Client(server, stranger);
  const auto code = CreateOn(*creating, creator);
  ASSERT_FALSE(code.empty());
  const std::string path = "private/" + code;
  // A complete entry in the stranger's name, used twice: written straight over the match, and as
  // the commit's write to the stranger's own matchmaking document. In the second use the private
  // path appears among the reads alone, so it is the read that must be refused.
  const std::string entry = R"({"PlayerID":{"s":")" + stranger.uid +
                            R"("},"AvatarID":{"i":1},"Match":{"b":false},"GameID":{"s":""}})";
  struct Case {
    const char* name;
    RawClient* client;
    std::string text;
  };
  // Wrong, malformed and never issued codes stand beside requests that name the real one, because
  // the reply must not reveal whether a code exists. Two of the cases are joins with the real
  // code. With the friend's join that makes three, within the five tries Start allows a code, so
  // mind that bound when adding more.
  const std::vector<Case> cases = {
      {"a wrong code", guessing.get(), Join(OtherCode(code))},
      {"a code of the wrong length", guessing.get(), Join(code.substr(0, 5))},
      {"a code with a look-alike", guessing.get(), Join(code.substr(0, 5) + "0")},
      {"the creator joining its own match", creating.get(), Join(code)},
      {"a join with no avatar", guessing.get(), R"({"id":1,"op":"private_join","path":")" + path + R"(","fields":{}})"},
      {"a stranger reading the match", guessing.get(), R"({"id":1,"op":"get","path":")" + path + R"("})"},
      {"a stranger reading a code never given", guessing.get(),
       R"({"id":1,"op":"get","path":"private/)" + OtherCode(code) + R"("})"},
      {"a stranger listening to the match", guessing.get(),
       R"({"id":1,"op":"listen","listen":1,"path":")" + path + R"("})"},
      {"a match written directly", guessing.get(), R"({"id":1,"op":"set","path":")" + path + R"(","fields":)" + entry + "}"},
      {"a claim written directly", guessing.get(),
       R"({"id":1,"op":"update","path":")" + path + R"(","fields":{"Match":{"b":true},"Player2ID":{"s":")" +
           stranger.uid + R"("}}})"},
      {"the creator writing its own match", creating.get(),
       R"({"id":1,"op":"update","path":")" + path + R"(","fields":{"Match":{"b":true}}})"},
      {"a match deleted directly", guessing.get(), R"({"id":1,"op":"delete","path":")" + path + R"("})"},
      {"a commit naming the match in its reads", guessing.get(),
       R"({"id":1,"op":"commit","reads":[{"path":")" + path +
           R"(","version":1}],"writes":[{"op":"set","path":"matchmaking/)" + stranger.uid + R"(","fields":)" + entry + "}]}"},
      {"a stranger cancelling", guessing.get(), Cancel(code)},
  };
  // Read from the storage itself, past the server's rules, and compared as a whole document rather
  // than by selected fields.
  const auto before = server.storage().Get(path).doc;
  // EXPECT lets the remaining cases run after a failure. A refusal must also leave the connection
  // open, as ErrorOf would report a closed one as a different value.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.client->Call(c.text, 1)), kNoSuchMatch) << c.name;
  EXPECT_EQ(server.storage().Get(path).doc, before) << "a refused attempt wrote";

  // Still open: the friend joins; then the code joins nobody else and cannot be cancelled.
  auto joined = joining->Call(Join(code), 1);
  ASSERT_TRUE(joined && (*joined)["ok"] == true) << ErrorOf(joined);
  // A new identity that has tried nothing yet, so its refusal comes from the match being taken and
  // not from anything it did before.
  auto again = Client(server, late);
  EXPECT_EQ(ErrorOf(again->Call(Join(code), 1)), kNoSuchMatch) << "a second joiner";
  EXPECT_EQ(ErrorOf(joining->Call(Join(code), 1)), kNoSuchMatch) << "the friend joining twice";
  EXPECT_EQ(ErrorOf(creating->Call(Cancel(code), 1)), kNoSuchMatch) << "a cancel after the join";
  EXPECT_EQ(ErrorOf(guessing->Call(R"({"id":1,"op":"get","path":")" + path + R"("})", 1)), kNoSuchMatch);
  // After all the later attempts the match still names the friend who joined first.
  const auto match = server.storage().Get(path).doc;
  EXPECT_EQ(protocol::GetString(match.fields, "Player2ID"), friend_.uid);
}

// Four joins race for one code in each of three rounds. Four stays within the five tries of a
// code, and the 12 joins and 3 creates together stay within the 50 of an address, so a loser is
// refused for losing the race and not for reaching a bound.
TEST_P(PrivateMatchTest, OfFriendsJoiningAtOnceOneGetsTheMatch) {
  auto& server = Start();
  const auto creator = SignIn(server.port());
  auto creating = Client(server, creator);
  for (int round = 0; round < 3; ++round) {
    const auto code = CreateOn(*creating, creator);
    ASSERT_FALSE(code.empty());
    constexpr int kFriends = 4;
    std::vector<std::unique_ptr<RawClient>> clients;
    // Signing in and connecting happen before any thread starts, so that the threads have just the
    // join left to do and overlap as much as possible.
    for (int i = 0; i < kFriends; ++i) clients.push_back(Client(server, SignIn(server.port())));
    // Sized up front: each thread writes its own element and the vector never reallocates, so no
    // lock is needed. The replies are read after all threads have been joined.
    std::vector<std::optional<json>> replies(kFriends);
    std::vector<std::thread> threads;
    for (int i = 0; i < kFriends; ++i)
      threads.emplace_back([&, i] { replies[std::size_t(i)] = clients[std::size_t(i)]->Call(Join(code), 1); });
    for (auto& t : threads) t.join();
    int joined = 0;
    for (const auto& reply : replies) {
      if (reply && (*reply)["ok"] == true)
        ++joined;
      else
        EXPECT_EQ(ErrorOf(reply), kNoSuchMatch);
    }
    // Fails on two winners and equally on none, which would mean that the racing joins had blocked
    // one another.
    EXPECT_EQ(joined, 1) << "round " << round;
  }
}

// With a life of two seconds, one match is cancelled while its creator listens and a second is
// left to run out. Neither may be joined afterwards.
TEST_P(PrivateMatchTest, CancelledAndExpiredCodesJoinNobody) {
  auto& server = Start(/*lifeSeconds=*/2);
  const auto creator = SignIn(server.port()), friend_ = SignIn(server.port());
  auto creating = Client(server, creator), joining = Client(server, friend_);

  const auto cancelled = CreateOn(*creating, creator);
  ASSERT_FALSE(cancelled.empty());
  Collector waiting;
  auto creatorStore = Store(server, creator);
  auto listener = creatorStore->Listen("private/" + cancelled, waiting.Callback());
  ASSERT_FALSE(waiting.WaitFor(1).empty());
  auto reply = creating->Call(Cancel(cancelled), 1);
  ASSERT_TRUE(reply && (*reply)["ok"] == true) << ErrorOf(reply);
  const auto seen = waiting.WaitFor(2);
  ASSERT_GE(seen.size(), 2u);
  // A cancel reaches the listener as a snapshot of a document that no longer exists, not as an
  // error or as silence.
  EXPECT_FALSE(seen[1].exists) << "the creator sees its match go";
  EXPECT_EQ(ErrorOf(joining->Call(Join(cancelled), 1)), kNoSuchMatch) << "a cancelled code";
  EXPECT_EQ(ErrorOf(creating->Call(Cancel(cancelled), 1)), kNoSuchMatch) << "a second cancel";

  // Created after the cancel checks are done, so that their running time does not count towards
  // this match's two seconds.
  const auto expired = CreateOn(*creating, creator);
  ASSERT_FALSE(expired.empty());
  // 300 ms more than the two-second life.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(ErrorOf(joining->Call(Join(expired), 1)), kNoSuchMatch) << "an expired code";
  // The refused join left no claim behind: Match is still false in the stored document.
  EXPECT_EQ(protocol::GetBool(server.storage().Get("private/" + expired).doc.fields, "Match"), false);
  listener.reset();
}

// Prepares a match in each state a purge can meet: open, joined and cancelled, all past their
// life, and one still live. PurgeExpired is called directly with a chosen time, and its count, the
// stored rows and the listener's snapshots are checked.
TEST_P(PrivateMatchTest, ExpiredMatchesArePurgedJoinedOrNotAndTheirCodesStayTaken) {
  auto& server = Start(/*lifeSeconds=*/2);
  const auto creator = SignIn(server.port()), friend_ = SignIn(server.port());
  auto creating = Client(server, creator), joining = Client(server, friend_);
  const auto open = CreateOn(*creating, creator), joined = CreateOn(*creating, creator), cancelled = CreateOn(*creating, creator);
  ASSERT_FALSE(open.empty() || joined.empty() || cancelled.empty());
  auto reply = joining->Call(Join(joined), 1);
  ASSERT_TRUE(reply && (*reply)["ok"] == true) << ErrorOf(reply);
  const std::string game = (*reply)["doc"]["path"];
  reply = creating->Call(Cancel(cancelled), 1);
  ASSERT_TRUE(reply && (*reply)["ok"] == true) << ErrorOf(reply);
  Collector waiting;
  auto creatorStore = Store(server, creator);
  auto listener = creatorStore->Listen("private/" + open, waiting.Callback());
  ASSERT_FALSE(waiting.WaitFor(1).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  // Made after the sleep, so its own two seconds are still running when the purges below are
  // called. A long pause added before them would let it expire and change the counts.
  const auto live = CreateOn(*creating, creator);
  ASSERT_FALSE(live.empty());

  auto& storage = server.storage();
  // A deleted document still reports a version, which lets the checks tell a row that was purged
  // from one that was left alone.
  const auto version = [&](const std::string& code) { return storage.Get("private/" + code).doc.version; };
  const auto openVersion = version(open), cancelledVersion = version(cancelled);
  // The time passed in is the cutoff. Set 60 seconds back, it lies before the moment these matches
  // ran out, so nothing qualifies yet.
  EXPECT_EQ(server::privatematch::PurgeExpired(storage, {server::Now().micros - 60'000'000}), 0)
      << "within the grace nothing goes";
  // With the cutoff at the present, two of the four go: the cancelled match no longer exists and
  // the live one has time left.
  EXPECT_EQ(server::privatematch::PurgeExpired(storage, server::Now()), 2) << "the open and the joined match";
  for (const auto& code : {open, joined}) {
    SCOPED_TRACE(code);
    const auto stored = storage.Get("private/" + code).doc;
    EXPECT_FALSE(stored.exists);
    // The row stays as the code's record: a create never draws it again.
    EXPECT_GT(stored.version, 0);
  }
  // Purging writes the row again with a higher version. The cancelled match below keeps its
  // version, which shows that the purge passed it over.
  EXPECT_GT(version(open), openVersion);
  EXPECT_EQ(version(cancelled), cancelledVersion) << "a cancelled match was gone already";
  EXPECT_TRUE(storage.Get("private/" + live).doc.exists) << "a match still waiting stays";
  EXPECT_TRUE(storage.Get(game).doc.exists) << "the joined match's game goes on";
  const auto seen = waiting.WaitFor(2);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_FALSE(seen[1].exists) << "its creator sees the match go";
  EXPECT_EQ(ErrorOf(joining->Call(Join(open), 1)), kNoSuchMatch);
  // The purged rows are still stored, but as documents that do not exist, so a second run counts
  // none of them.
  EXPECT_EQ(server::privatematch::PurgeExpired(storage, server::Now()), 0) << "nothing is purged twice";
  listener.reset();
}

TEST_P(PrivateMatchTest, GuessingPastTheBoundsIsRefusedEvenWithTheRightCode) {
  auto& server = Start(300, /*perAddress=*/6, /*perCode=*/2);
  const auto creator = SignIn(server.port()), guesser = SignIn(server.port()), friend_ = SignIn(server.port());
  auto creating = Client(server, creator);
  const auto code = CreateOn(*creating, creator);
  ASSERT_FALSE(code.empty());

  // One address: its tries run out, and then the right code is refused like any guess.
  auto guessing = Client(server, guesser, "127.0.0.2");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ErrorOf(guessing->Call(Join(OtherCode(code)), 1)), kNoSuchMatch);
  // The seventh try from this address. No join has named the real code so far, so the code's own
  // bound of two cannot be what refuses it.
  EXPECT_EQ(ErrorOf(guessing->Call(Join(code), 1)), kNoSuchMatch) << "the right code past the address's bound";

  // One code: tries naming it run out whoever makes them (here its creator's own, refused).
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ErrorOf(creating->Call(Join(code), 1)), kNoSuchMatch);
  auto joining = Client(server, friend_, "127.0.0.3");
  EXPECT_EQ(ErrorOf(joining->Call(Join(code), 1)), kNoSuchMatch) << "the right code past its own bound";
  EXPECT_EQ(protocol::GetBool(server.storage().Get("private/" + code).doc.fields, "Match"), false);

  // Neither bound reaches another address or another code.
  const auto fresh = CreateOn(*creating, creator);
  ASSERT_FALSE(fresh.empty());
  // The same client that was just refused gets in with a new code, its second try of six.
  auto reply = joining->Call(Join(fresh), 1);
  EXPECT_TRUE(reply && (*reply)["ok"] == true) << ErrorOf(reply);
}

// The bound of 60 leaves room for the 50 creates checked one by one. The ten that follow use up
// the rest, and the 61st must be refused.
TEST_P(PrivateMatchTest, CodesAreSixCharactersWithoutLookAlikesAndNeverRepeat) {
  auto& server = Start(300, /*perAddress=*/60);
  const auto creator = SignIn(server.port());
  auto creating = Client(server, creator);
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) {
    const auto code = CreateOn(*creating, creator);
    // Also stops the test when a create failed, since CreateOn then returns an empty string.
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_of("0O1IlL"), std::string::npos) << code;
    codes.insert(code);
  }
  // A set keeps one copy of equal codes, so any repeat would leave fewer than 50.
  EXPECT_EQ(codes.size(), 50u);
  // Creating is bounded per address too: each code is a document.
  for (int i = 0; i < 10; ++i) creating->Call(Create(1), 1);
  // Unlike a failed join, a create past the bound is told the reason through a rule of its own.
  EXPECT_EQ(ErrorOf(creating->Call(Create(1), 1))["rule"], "private.rate");
}

// The parameter picks the storage: false runs a test on SQLite, true on PostgreSQL. The lambda
// puts that name in place of an index at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Storages, PrivateMatchTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Postgres" : "Sqlite"; });

// Two instances over one database: a code made on one is joined on the other, and the
// creator, listening on the first, sees the join.
TEST(PrivateMatchAcrossInstances, ACodeMadeOnOneInstanceIsJoinedOnAnother) {
  // Both servers must share one database, so this test stands outside the storage-parameterized
  // suite and is skipped, not failed, when there is no cluster.
  const auto conninfo = FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << PostgresUnavailableReason();
  // Each server gets a storage object of its own. The database behind the connection string is
  // what they have in common.
  TestServer first(PostgresStorageOn(conninfo)), second(PostgresStorageOn(conninfo));
  const auto creator = SignIn(first.port()), friend_ = SignIn(second.port());
  RawClient creating(first.port(), creator.token), joining(second.port(), friend_.token);
  auto created = creating.Call(Create(2), 1);
  ASSERT_TRUE(created && (*created)["ok"] == true);
  const auto path = (*created)["doc"]["path"].get<std::string>();
  RemoteDocumentStore::Options options;
  options.port = std::to_string(first.port());
  options.token = creator.token;
  RemoteDocumentStore creatorStore(options);
  Collector waiting;
  auto listener = creatorStore.Listen(path, waiting.Callback());
  ASSERT_FALSE(waiting.WaitFor(1).empty());
  auto joined = joining.Call(Join(std::string(protocol::IdOf(path))), 1);
  ASSERT_TRUE(joined && (*joined)["ok"] == true) << joined->dump();
  // The join was written through the second server while this listener hangs on the first, so the
  // snapshot shows that a change made by one instance reaches the listeners of another.
  const auto seen = waiting.WaitFor(2);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].Bool("Match"), true);
  EXPECT_EQ(seen[1].String("Player2ID"), friend_.uid);
  // And the second instance refuses a second joiner from the state the first one wrote.
  const auto late = SignIn(first.port());
  RawClient again(first.port(), late.token);
  EXPECT_EQ((*again.Call(Join(std::string(protocol::IdOf(path))), 1))["error"], kNoSuchMatch);
  listener.reset();
}

}  // namespace
}  // namespace memoria::testing
