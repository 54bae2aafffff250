// Playing with a friend by a code, as the lobby drives it: the typed code as the server reads
// it (nothing sent for one that cannot be a code), and the create and join paths against a store
// whose answers the test gives, in the order and at the time it chooses.
#include <gtest/gtest.h>

#include <deque>

#include "engine/MainThreadQueue.h"
#include "online/FriendMatch.h"
#include "online/FriendScreens.h"
#include "online/OnlineDocs.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/services/Services.h"

namespace memoria {
namespace {

// A code is read by dropping spaces and hyphens, raising letters to capitals and then asking for
// exactly six characters of the alphabet. "------" is therefore empty after the first step, and
// "K7M-Q2D" is six characters, not seven.
TEST(FriendCodeTest, TypedCodesAreReadAsTheServerReadsThemAndLookAlikesAreRefused) {
  struct Case {
    const char* typed;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"K7MQ2D", "K7MQ2D"},
      {"k7mq2d", "K7MQ2D"},        // either case
      {"K7M-Q2D", "K7MQ2D"},       // as it is read aloud or written down
      {" k7m q2d ", "K7MQ2D"},
      {"K-7-M-Q-2-D", "K7MQ2D"},
      {"ABCDEF", "ABCDEF"},
      {"Z23456", "Z23456"},
      {"K7MQ2", std::nullopt},     // too short
      {"K7MQ2DA", std::nullopt},   // too long
      {"", std::nullopt},
      {"------", std::nullopt},
      {"K7MQ20", std::nullopt},    // zero: a look-alike of O, not in the alphabet
      {"K7MQ2O", std::nullopt},    // O
      {"K7MQ21", std::nullopt},    // one
      {"K7MQ2I", std::nullopt},    // I
      {"K7MQ2l", std::nullopt},    // lower-case L
      {"K7MQ2L", std::nullopt},    // L is left out with l
      {"K7MQ2_", std::nullopt},
      {"K7MQ2\xC3\x89", std::nullopt},  // a letter outside ASCII
      {"K7MQ/D", std::nullopt},    // nothing that could reach into another path
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeFriendCode(c.typed), c.code) << '"' << c.typed << '"';
  // Every character of the alphabet, in either case, goes into a code as itself.
  for (char c : kFriendCodeAlphabet) {
    EXPECT_EQ(FriendCodeChar(c), c);
    if (c >= 'A' && c <= 'Z') {
      EXPECT_EQ(FriendCodeChar(char(c - 'A' + 'a')), c);
    }
  }
  EXPECT_EQ(kFriendCodeAlphabet.size(), 31u);
}

// A store that records the private-match requests and answers them when the test says.
class ScriptedStore : public IDocumentStore {
 public:
  // These drop their callback without calling it. The calls a FriendMatch needs here are the
  // private ones, Listen and Get; code that came to depend on another would wait for an answer
  // that does not come.
  void Set(const std::string&, DocFields, Done) override {}
  void Update(const std::string&, DocFields, Done) override {}
  void Delete(const std::string&, Done) override {}
  void Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) override { gets.push_back({path, std::move(done)}); }
  void Query(const std::string&, const std::string&, DocValue, int, std::function<void(DocResult, std::vector<DocSnapshot>)>) override {}
  // Holds a plain pointer, so it must be removed while the store is alive. Removing clears the
  // path, which is how the tests see that listening has ended; the callback itself is left in
  // `listener`.
  struct Registration : IListenerRegistration {
    ScriptedStore* store;
    explicit Registration(ScriptedStore* s) : store(s) {}
    void Remove() override { store->listening.clear(); }
  };
  std::unique_ptr<IListenerRegistration> Listen(const std::string& path, std::function<void(const DocSnapshot&)> onSnapshot) override {
    listening = path;
    listener = std::move(onSnapshot);
    return std::make_unique<Registration>(this);
  }
  void RunTransaction(std::function<bool(IDocTransaction&)>, Done) override {}
  bool PrivateMatches() const override { return true; }
  void PrivateCreate(std::int32_t avatar, DocDone done) override { creates.push_back({avatar, std::move(done)}); }
  void PrivateJoin(const std::string& code, std::int32_t avatar, DocDone done) override {
    joins.push_back({code, avatar, std::move(done)});
  }
  void PrivateCancel(const std::string& code, Done) override { cancels.push_back(code); }

  // The match the server makes: created at 1000 s of its clock, open for `life` seconds.
  static DocSnapshot Match(const std::string& code, double life = 300) {
    // DocTimestamp counts microseconds, so 1000 s is 1'000'000'000 and a life of 120 s gives
    // Expires 1'120'000'000. The difference between the two is what a client can use whatever its
    // own clock says.
    return {"private/" + code, true, 1,
            {{"PlayerID", std::string("me")}, {"AvatarID", std::int64_t{3}}, {"Match", false}, {"GameID", std::string()},
             {"Timestamp", DocTimestamp{1'000'000'000}}, {"Expires", DocTimestamp{1'000'000'000 + std::int64_t(life * 1e6)}}}};
  }

  struct Create {
    std::int32_t avatar;
    DocDone done;
  };
  struct Join {
    std::string code;
    std::int32_t avatar;
    DocDone done;
  };
  // Requests stay here after they are answered, so an index is the order of asking and a size
  // tells how many times the match asked.
  std::vector<Create> creates;
  std::vector<Join> joins;
  std::vector<std::string> cancels;
  std::vector<std::pair<std::string, std::function<void(DocResult, DocSnapshot)>>> gets;
  std::string listening;
  std::function<void(const DocSnapshot&)> listener;
};

class FriendMatchTest : public ::testing::Test {
 protected:
  std::unique_ptr<FriendMatch> Make() {
    // The match reads `now` through this function, so a test moves time by adding to it and then
    // calls Update to have the match notice.
    auto m = std::make_unique<FriendMatch>(store, &main, [this] { return now; });
    m->onChange = [this, raw = m.get()] { seen.push_back(raw->state()); };
    return m;
  }
  // The game the server makes on a join.
  DocSnapshot Game() const {
    return {"games/" + key, true, 1, {{"Player1ID", std::string("creator")}, {"Player2ID", std::string("me")}, {"GameID", key}}};
  }

  // Shared because a test puts a new store here while the match of the last case may still hold
  // the old one.
  std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
  MainThreadQueue main;
  // Far from the 1000 s of the server's clock, so a time left worked out by mixing the two clocks
  // would show.
  double now = 50;
  std::vector<FriendMatch::State> seen;
  const std::string key = NuevoGameKey();
};

using S = FriendMatch::State;
using F = FriendMatch::Failure;

TEST_F(FriendMatchTest, ACreatorWaitsWithItsCodeUntilTheFriendJoinsAndThenPlaysAsPlayerZero) {
  auto m = Make();
  m->Create(5);
  ASSERT_EQ(store->creates.size(), 1u);
  EXPECT_EQ(store->creates[0].avatar, 5);
  EXPECT_EQ(m->state(), S::Creating);
  store->creates[0].done({}, ScriptedStore::Match("K7MQ2D", 120));
  EXPECT_EQ(m->state(), S::Creating) << "answers are taken on the main thread only";
  main.Drain();
  ASSERT_EQ(m->state(), S::Waiting);
  EXPECT_EQ(m->code(), "K7MQ2D");
  EXPECT_DOUBLE_EQ(m->secondsLeft(), 120) << "the match's life by the server's clock, counted from here";
  EXPECT_EQ(store->listening, "private/K7MQ2D");
  // Taken at 50 with 120 s to live, the match runs until 170; at 80 that leaves 90.
  now += 30;
  m->Update();
  EXPECT_DOUBLE_EQ(m->secondsLeft(), 90);

  // The first state says nothing yet; a claim that does not hold together is not followed.
  auto snapshot = ScriptedStore::Match("K7MQ2D", 120);
  store->listener(snapshot);
  // Two claims that each fail on one field: first a GameID that is no key, with a good avatar,
  // then the real key with avatar 9, outside 0 to 7. Neither may move the state, and the sound
  // claim after them must still be followed.
  snapshot.fields["Match"] = true;
  snapshot.fields["GameID"] = std::string("not-a-key");
  snapshot.fields["Player2ID"] = std::string("friend");
  snapshot.fields["Avatar2"] = std::int64_t{6};
  store->listener(snapshot);
  snapshot.fields["GameID"] = key;
  snapshot.fields["Avatar2"] = std::int64_t{9};
  store->listener(snapshot);
  main.Drain();
  EXPECT_EQ(m->state(), S::Waiting);
  snapshot.fields["Avatar2"] = std::int64_t{6};
  store->listener(snapshot);
  main.Drain();
  ASSERT_EQ(m->state(), S::Joined);
  EXPECT_EQ(m->game().gameId, key);
  EXPECT_EQ(m->game().opponentId, "friend");
  EXPECT_EQ(m->game().playerNumber, 0);
  EXPECT_EQ(m->game().opponentCharacter, 6);
  EXPECT_TRUE(store->listening.empty()) << "no longer listening";
  EXPECT_TRUE(store->cancels.empty());
  EXPECT_EQ(seen, (std::vector<S>{S::Creating, S::Waiting, S::Joined}));
  m.reset();
  EXPECT_TRUE(store->cancels.empty()) << "a joined match is not cancelled";
}

TEST_F(FriendMatchTest, AWaitingMatchEndsByCancelByExpiryOrWithTheLobbyAndIsCancelledOnTheServer) {
  struct Case {
    const char* name;
    std::function<void(FriendMatch&)> end;
    S state;
  };
  const Case cases[] = {
      {"cancel", [](FriendMatch& m) { m.Cancel(); }, S::Cancelled},
      {"time up", [this](FriendMatch& m) { now += 300; m.Update(); }, S::Expired},
      {"the lobby closed", [](FriendMatch&) {}, S::Waiting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case keeps its list of cancels apart. `now` is not set back, which does
    // no harm: a match counts its life from the moment its answer is taken.
    store = std::make_shared<ScriptedStore>();
    auto m = Make();
    m->Create(1);
    store->creates[0].done({}, ScriptedStore::Match("ABCDEF"));
    main.Drain();
    now += 299;
    m->Update();
    ASSERT_EQ(m->state(), S::Waiting) << "one second left";
    c.end(*m);
    EXPECT_EQ(m->state(), c.state);
    // Destroying a match that is still waiting sends the cancel; after Cancel or expiry it must
    // not send another, as the list has to hold the code exactly once in each case.
    m.reset();
    EXPECT_EQ(store->cancels, std::vector<std::string>{"ABCDEF"});
    EXPECT_TRUE(store->listening.empty());
  }
  // The server removing the match ends the wait too.
  store = std::make_shared<ScriptedStore>();
  auto m = Make();
  m->Create(1);
  store->creates[0].done({}, ScriptedStore::Match("ABCDEF"));
  main.Drain();
  store->listener({"private/ABCDEF", false, 2, {}});
  main.Drain();
  EXPECT_EQ(m->state(), S::Expired);
}

TEST_F(FriendMatchTest, ACreateThatFailsSaysWhyAndAnswersThatComeTooLateAreCancelledNotKept) {
  struct Case {
    const char* name;
    DocResult result;
    F failure;
  };
  // The status alone does not decide: Unavailable gives Lost, Unavailable or Refused by its
  // message. Lost is apart because a create already sent may have made a match whose code never
  // arrived.
  const Case cases[] = {
      {"no server", {DocStatus::NeedsServer, kNeedsServer}, F::NeedsServer},
      {"the link dropped with the create sent", {DocStatus::Unavailable, "connection lost"}, F::Lost},
      {"no connection", {DocStatus::Unavailable, "no connection: refused"}, F::Unavailable},
      {"too many creates", {DocStatus::Unavailable, "private.rate: too many private matches"}, F::Refused},
      {"a create refused", {DocStatus::Denied, "private.entry: bad avatar"}, F::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<ScriptedStore>();
    auto m = Make();
    m->Create(1);
    store->creates[0].done(c.result, {});
    main.Drain();
    EXPECT_EQ(m->state(), S::Failed);
    EXPECT_EQ(m->failure(), c.failure);
    EXPECT_EQ(store->creates.size(), 1u) << "never asked again by itself";
    m->Create(1);
    EXPECT_EQ(store->creates.size(), 2u) << "the player may try again";
  }
  // Cancelled while the create is under way: the code, once it comes, is cancelled at once.
  store = std::make_shared<ScriptedStore>();
  auto m = Make();
  m->Create(1);
  // There is no code to cancel yet, so the state changes at once and the cancel has to wait for
  // the answer.
  m->Cancel();
  EXPECT_EQ(m->state(), S::Cancelled);
  store->creates[0].done({}, ScriptedStore::Match("ABCDEF"));
  main.Drain();
  EXPECT_EQ(m->state(), S::Cancelled);
  EXPECT_EQ(store->cancels, std::vector<std::string>{"ABCDEF"});
  EXPECT_TRUE(store->listening.empty());
  // The lobby gone before the answer: the same.
  m->Create(1);
  m.reset();
  // The callback outlives the match, so it must work without it and still send the cancel for the
  // code it brings; otherwise the match would stay open on the server until it expired.
  store->creates[1].done({}, ScriptedStore::Match("GHJKMN"));
  main.Drain();
  EXPECT_EQ(store->cancels, (std::vector<std::string>{"ABCDEF", "GHJKMN"}));
}

TEST_F(FriendMatchTest, AJoinSendsTheNormalisedCodeAndEndsJoinedOrNoSuchMatchOrFailed) {
  auto m = Make();
  // Nothing that cannot be a code leaves this machine.
  EXPECT_FALSE(m->Join("K7MQ20", 2));
  EXPECT_FALSE(m->Join("K7M", 2));
  EXPECT_TRUE(store->joins.empty());
  EXPECT_EQ(m->state(), S::Idle);

  struct Case {
    const char* name;
    DocResult result;
    S state;
    F failure;
  };
  // Denied has a state of its own, NoSuchMatch with no failure set, as the code itself is the
  // trouble. A lost connection counts as Unavailable here, not as Lost as it does for a create.
  const Case cases[] = {
      {"wrong, expired, cancelled or taken", {DocStatus::Denied, "private.match: no such match"}, S::NoSuchMatch, F::None},
      {"no server", {DocStatus::NeedsServer, kNeedsServer}, S::Failed, F::NeedsServer},
      {"no answer", {DocStatus::Unavailable, "connection lost"}, S::Failed, F::Unavailable},
      {"too many tries", {DocStatus::Unavailable, "private.rate: too many"}, S::Failed, F::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<ScriptedStore>();
    m = Make();
    ASSERT_TRUE(m->Join("k7m-q2d", 2));
    ASSERT_EQ(store->joins.size(), 1u);
    EXPECT_EQ(store->joins[0].code, "K7MQ2D");
    EXPECT_EQ(store->joins[0].avatar, 2);
    EXPECT_EQ(m->state(), S::Joining);
    store->joins[0].done(c.result, {});
    main.Drain();
    EXPECT_EQ(m->state(), c.state);
    EXPECT_EQ(m->failure(), c.failure);
  }

  // Joined: the game the server made, and the creator's character read from the match.
  store = std::make_shared<ScriptedStore>();
  m = Make();
  ASSERT_TRUE(m->Join("K7MQ2D", 2));
  // A join takes two answers: the game, which names the creator, and then the match, read for the
  // AvatarID of its creator (3 here). The state stays Joining between them.
  store->joins[0].done({}, Game());
  main.Drain();
  ASSERT_EQ(store->gets.size(), 1u);
  EXPECT_EQ(store->gets[0].first, "private/K7MQ2D");
  EXPECT_EQ(m->state(), S::Joining);
  store->gets[0].second({}, ScriptedStore::Match("K7MQ2D"));
  main.Drain();
  ASSERT_EQ(m->state(), S::Joined);
  EXPECT_EQ(m->game().gameId, key);
  EXPECT_EQ(m->game().opponentId, "creator");
  EXPECT_EQ(m->game().playerNumber, 1);
  EXPECT_EQ(m->game().opponentCharacter, 3);

  // A game that is not one fails; an unreadable match still plays.
  store = std::make_shared<ScriptedStore>();
  m = Make();
  ASSERT_TRUE(m->Join("K7MQ2D", 2));
  // "x" is no game key and there is no Player2ID, so an answer that reports success still ends as
  // Failed.
  store->joins[0].done({}, {"games/x", true, 1, {{"Player1ID", std::string("creator")}, {"GameID", std::string("x")}}});
  main.Drain();
  EXPECT_EQ(m->state(), S::Failed);
  store = std::make_shared<ScriptedStore>();
  m = Make();
  ASSERT_TRUE(m->Join("K7MQ2D", 2));
  store->joins[0].done({}, Game());
  main.Drain();
  // The creator's avatar is what this read is for, so failing it costs just the picture: character
  // 0 is used.
  store->gets[0].second({DocStatus::Denied, "private.match: no such match"}, {});
  main.Drain();
  EXPECT_EQ(m->state(), S::Joined);
  EXPECT_EQ(m->game().opponentCharacter, 0);
}

TEST(FriendMatchEmbeddedTest, WithoutAServerBothWaysSayThatAServerIsNeeded) {
  auto store = std::make_shared<EmbeddedDocumentStore>();
  EXPECT_FALSE(store->PrivateMatches());
  MainThreadQueue main;
  FriendMatch create(store, &main), join(store, &main);
  create.Create(0);
  // Join says true because the code is well formed; that there is no server comes back later as an
  // answer.
  ASSERT_TRUE(join.Join("ABCDEF", 0));
  // The order matters: the store has to give its answers before the main queue can hand them to
  // the matches.
  store->Drain();
  main.Drain();
  EXPECT_EQ(create.state(), FriendMatch::State::Failed);
  EXPECT_EQ(create.failure(), FriendMatch::Failure::NeedsServer);
  EXPECT_EQ(join.state(), FriendMatch::State::Failed);
  EXPECT_EQ(join.failure(), FriendMatch::Failure::NeedsServer);
}

TEST(HouseServerNoteTest, TheFriendIsGivenTheCommandForThisComputersServerOrToldWhyNone) {
  struct Case {
    HouseServer house;
    std::string note;
  } cases[] = {
      {{"", false}, ""},  // the game plays through a server elsewhere, or none
      {{"http://192.168.1.20:8765", false}, "reach\n./play.sh --server http://192.168.1.20:8765"},
      {{"http://127.0.0.1:8765", true}, "alone\n./play.sh --host 0.0.0.0"},
  };
  // The note is the caller's text, a line break and the command. A loopback address means nothing
  // on a friend's computer, so that house gets the command that opens the server to the network
  // instead of its address.
  for (const Case& c : cases) EXPECT_EQ(HouseServerNote(c.house, "reach", "alone"), c.note) << c.house.url;
}

}  // namespace
}  // namespace memoria
