// Requests an honest client never makes, each refused with its rule named and nothing written.
#include <gtest/gtest.h>

// Boost 1.74's awaitable header (pulled in by Asio) needs std::exchange declared first.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "PostgresSupport.h"
#include "RawClient.h"
#include "Support.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "protocol/Messages.h"
#include "protocol/Payloads.h"
#include "server/SqliteStorage.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using nlohmann::json;

// DocValue and protocol::Value are separate variants, so the held alternative is rebuilt before it
// is dumped: a DocTimestamp goes over by its micros, a DocServerTimestamp becomes the protocol's
// own marker, and the rest convert as they are. The lambda spells out its return type because
// std::visit needs one type from all the branches.
std::string Value(const DocValue& v) { return protocol::ValueToJson(std::visit([](const auto& x) -> protocol::Value {
                                                                                  using T = std::decay_t<decltype(x)>;
                                                                                  // With if constexpr the branches not taken are
                                                                                  // dropped for each T. A plain if would need x.micros
                                                                                  // to compile for a string or a bool as well.
                                                                                  if constexpr (std::is_same_v<T, DocTimestamp>)
                                                                                    return protocol::Timestamp{x.micros};
                                                                                  else if constexpr (std::is_same_v<T, DocServerTimestamp>)
                                                                                    return protocol::ServerTimestamp{};
                                                                                  else
                                                                                    return x;
                                                                                },
                                                                                v))
                                                  .dump(); }

// Builds the JSON object by hand, one field at a time. The length test puts a comma before each
// field but the first, because out holds just the opening brace then; no fields at all give {}.
// Dumping the name through json quotes and escapes it.
std::string Fields(const DocFields& fields) {
  std::string out = "{";
  for (const auto& [name, value] : fields) out += (out.size() > 1 ? "," : "") + json(name).dump() + ":" + Value(value);
  return out + "}";
}

// Writes the request as text instead of going through a document store, so a test can send fields
// that break the rules and read the server's raw reply. The id comes back with the answer, so the
// caller must pass the same number to RawClient::Call.
std::string Update(std::int64_t id, const std::string& path, const DocFields& fields) {
  return "{\"id\":" + std::to_string(id) + ",\"op\":\"update\",\"path\":" + json(path).dump() + ",\"fields\":" +
         Fields(fields) + "}";
}

// The same table on either storage: the rules are the server's, whatever keeps the documents.
class RefusalTest : public ::testing::TestWithParam<bool> {
 protected:
  // SetUp reads this through the virtual call, so a derived fixture can shorten the silence limit
  // before the server starts. With 20 s, the early absent claim in the table is refused as long as
  // it is sent within 20 s of the last accepted move.
  virtual int AbsentSeconds() const { return 20; }
  void SetUp() override {
    dir_ = MakeTempDir();
    auto config = TestServer::Defaults();
    config.absentSeconds = AbsentSeconds();
    std::shared_ptr<server::IStorage> storage;
    // The test parameter picks the storage: true is Postgres, false is SQLite. Without a Postgres
    // to use, the skip leaves SetUp here and the test body does not run, so it never meets a null
    // server_.
    if (GetParam()) {
      storage = FreshPostgresStorage();
      if (!storage) GTEST_SKIP() << PostgresUnavailableReason();
    } else {
      storage = std::make_shared<server::SqliteStorage>((dir_ / "db").string(), false);
    }
    // The server and the fixture share this storage, which lets the tests read documents back
    // through server_->storage() without passing the rules under test.
    server_ = std::make_unique<TestServer>(storage, config);
    owner_ = SignIn(server_->port());
    joiner_ = SignIn(server_->port());
    stranger_ = SignIn(server_->port());
    waiting_ = SignIn(server_->port());
    waiting2_ = SignIn(server_->port());
    key_ = NewGameKey();
    // A running match between owner (player 0) and joiner (player 1), one pair already found
    // by the owner, and two more players still waiting in the queue.
    auto owner = Store(owner_), joiner = Store(joiner_), waiting = Store(waiting_), waiting2 = Store(waiting2_);
    // The order of the writes matters to the versions named later. The two waiting entries are
    // written once, and the cases read them at version 1; the owner's entry is written here and
    // again by the join, and the cases read it at version 2.
    ASSERT_TRUE(SetNow(*owner, "matchmaking/" + owner_.uid, QueueEntry(owner_.uid, 1)).ok());
    ASSERT_TRUE(SetNow(*waiting, "matchmaking/" + waiting_.uid, QueueEntry(waiting_.uid, 6)).ok());
    ASSERT_TRUE(SetNow(*waiting2, "matchmaking/" + waiting2_.uid, QueueEntry(waiting2_.uid, 3)).ok());
    auto claimed = std::make_shared<std::atomic<bool>>();
    // The joiner's transaction claims the owner's entry and creates the game under key_. The
    // updates that follow need that game to exist.
    ASSERT_TRUE(TransactNow(*joiner, JoinBody("matchmaking/" + owner_.uid, joiner_.uid, key_, claimed)).ok());
    const std::string game = "games/" + key_;
    // Player 2 deals: the board goes in with Estado 1. The start by player 1 comes after it, since
    // Estado may not go backwards.
    ASSERT_TRUE(UpdateNow(*joiner, game, Info()).ok());
    // The owner starts the match with Estado 2 and Turno 0, which puts player 0, the owner, on
    // turn.
    ASSERT_TRUE(UpdateNow(*owner, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Turno", std::int64_t(0)},
                                         {"Estado", std::int64_t(2)}, {"EP1", std::int64_t(1)}})
                    .ok());
    // Cells (0, 0) and (1, 0) are entries 0 and 1, a pair, so Turno stays 0 and the owner is still
    // on turn when a test begins. This last accepted update is also where the silence clock
    // starts.
    ASSERT_TRUE(UpdateNow(*owner, game, Move(owner_, joiner_, {0, 0, 0, 1, 0, 1}, 0, 2)).ok());
  }

  // Each call makes a new store that acts as the player whose token it carries. SetUp keeps its
  // stores in locals, so they are gone before the test body opens raw connections for the same
  // players.
  std::shared_ptr<IDocumentStore> Store(const Identity& id) {
    RemoteDocumentStore::Options options;
    options.port = std::to_string(server_->port());
    options.token = id.token;
    return std::make_shared<RemoteDocumentStore>(options);
  }
  // The deal as the joiner sends it: O is the sender, D the other player. The joiner is player 2,
  // so it sets EP2; EP1 from this side would be refused under game.side.
  DocFields Info() {
    return {{"O", joiner_.uid}, {"D", owner_.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
            {"Tablero", PairedBoard()}};
  }
  // The turno argument is the turn after the move, not the one it is made in. A pair by player 0
  // passes 0 and keeps the turn, a miss passes 1. An estado of 2 keeps the match running, and 4
  // claims that this move completes the board.
  static DocFields Move(const Identity& from, const Identity& to, protocol::datJugada move, int turno, int estado) {
    return {{"O", from.uid}, {"D", to.uid}, {"Turno", std::int64_t(turno)}, {"Estado", std::int64_t(estado)},
            {"Jugada", protocol::Encode(move)}};
  }
  // A snapshot to compare before and after a request: a write to one of these documents changes
  // its version. The stranger's entry is listed although SetUp does not create it, because several
  // refused requests try to; its value just has to stay the same.
  std::map<std::string, std::int64_t> Versions() {
    std::map<std::string, std::int64_t> out;
    for (const auto& path : {"matchmaking/" + owner_.uid, "matchmaking/" + waiting_.uid, "matchmaking/" + waiting2_.uid,
                             "games/" + key_, "matchmaking/" + stranger_.uid})
      out[path] = server_->storage().Get(path).doc.version;
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<TestServer> server_;
  Identity owner_, joiner_, stranger_, waiting_, waiting2_;
  std::string key_;
};

// Sends the table's requests one by one against the match built in SetUp and checks three things
// for each: the reply says no, it names the expected rule, and the watched versions have not
// moved. As nothing may be written, the cases do not depend on their order.
TEST_P(RefusalTest, EveryForbiddenRequestIsRefusedByItsRuleAndWritesNothing) {
  const std::string game = "games/" + key_;
  // The owner's entry is already claimed by the joiner, while the waiting one is still free. The
  // claim cases use both: one tries to claim a taken entry, the others break a rule on a free one.
  const std::string ownerEntry = "matchmaking/" + owner_.uid, waitingEntry = "matchmaking/" + waiting_.uid;
  // Cells of the paired board: (row, column) of column-major entry k is (k % 5, k / 5).
  struct Case {
    const char* name;
    // Its token opens the connection, so this is who the server sees, whatever the request says.
    // In the forged O case the caller is the owner while O names the joiner.
    const Identity* caller;
    // Goes out exactly as written, which is how the table can hold a message with the wrong shape
    // and one that is cut off in the middle of its JSON.
    std::string text;
    // Compared for equality with error.rule in the reply, so a request refused for some other
    // reason fails the case.
    const char* rule;
  };
  // Several cases share newKey. That works because each of them is refused, so no game is ever
  // stored under it and the key stays free for the next one.
  const auto newKey = NewGameKey(), secondKey = NewGameKey();
  const std::string waiting2Entry = "matchmaking/" + waiting2_.uid;
  // The fields a joiner writes onto a waiting entry. With the stranger as Player2ID the claim
  // itself is well formed, so in the double joins what is wrong is the number of entries claimed,
  // not their content.
  const auto claim = [&](const std::string& key) {
    return Fields({{"Match", true}, {"Player2ID", stranger_.uid}, {"Avatar2", std::int64_t(1)}, {"GameID", key}});
  };
  // Read once for the whole table. It stays the game's current version because the cases before
  // its use must leave the game untouched.
  const auto gameVersion = server_->storage().Get(game).doc.version;
  // The write in this commit is the stranger's own entry on its own path, so what remains to be
  // refused is the read of a game it does not play in. The version is a parameter to show that a
  // right and a wrong guess get the same answer.
  const auto readGame = [&](std::int64_t version) {
    return R"({"id":1,"op":"commit","reads":[{"path":")" + game + R"(","version":)" + std::to_string(version) +
           R"(}],"writes":[{"op":"set","path":"matchmaking/)" + stranger_.uid + R"(","fields":)" +
           Fields(QueueEntry(stranger_.uid, 2)) + "}]}";
  };
  // A move literal reads {player, row, column, row, column, pair claimed}. Entries 0 and 1 are
  // already found, so {0, 1, 0, 2, 0, 0} touches a taken card at row 1. {0, 2, 0, 3, 0, 1} names
  // entries 2 and 3, a true pair, and serves where something else is wrong: with Estado 4 it is a
  // false completion, being the second pair of ten. {0, 2, 0, 4, 0, 1} claims entries 2 and 4,
  // which do not pair, and {0, 2, 0, 5, 0, 0} asks for row 5 when rows run from 0 to 4.
  const std::vector<Case> cases = {
      {"another user's queue entry", &stranger_,
       R"({"id":1,"op":"set","path":")" + waitingEntry + R"(","fields":)" + Fields(QueueEntry(waiting_.uid, 2)) + "}",
       "queue.owner"},
      {"another user deletes an entry", &stranger_, R"({"id":1,"op":"delete","path":")" + waitingEntry + R"("})",
       "queue.owner"},
      {"a queue entry not shaped as the owner's", &stranger_,
       R"({"id":1,"op":"set","path":"matchmaking/)" + stranger_.uid + R"(","fields":{"PlayerID":{"s":")" + waiting_.uid +
           R"("},"AvatarID":{"i":1},"GameID":{"s":""},"Match":{"b":false}}})",
       "queue.entry"},
      {"a claimed entry", &stranger_,
       R"({"id":1,"op":"commit","reads":[{"path":")" + ownerEntry + R"(","version":2}],"writes":[{"op":"set","path":"games/)" +
           newKey + R"(","fields":)" +
           Fields({{"Player1ID", owner_.uid}, {"Player2ID", stranger_.uid}, {"GameID", newKey}, {"Estado", std::int64_t(0)},
                   {"EP1", std::int64_t(0)}, {"EP2", std::int64_t(0)}}) +
           R"(},{"op":"update","path":")" + ownerEntry + R"(","fields":)" +
           Fields({{"Match", true}, {"Player2ID", stranger_.uid}, {"Avatar2", std::int64_t(1)}, {"GameID", newKey}}) + "}]}",
       "queue.claim"},
      {"a claim outside a transaction", &stranger_,
       Update(1, waitingEntry, {{"Match", true}, {"Player2ID", stranger_.uid}, {"Avatar2", std::int64_t(1)}, {"GameID", newKey}}),
       "queue.claim"},
      {"a game created over an existing key", &stranger_,
       R"({"id":1,"op":"commit","reads":[{"path":")" + waitingEntry + R"(","version":1}],"writes":[{"op":"set","path":")" +
           game + R"(","fields":)" +
           Fields({{"Player1ID", waiting_.uid}, {"Player2ID", stranger_.uid}, {"GameID", key_}, {"Estado", std::int64_t(0)},
                   {"EP1", std::int64_t(0)}, {"EP2", std::int64_t(0)}}) +
           R"(},{"op":"update","path":")" + waitingEntry + R"(","fields":)" +
           Fields({{"Match", true}, {"Player2ID", stranger_.uid}, {"Avatar2", std::int64_t(1)}, {"GameID", key_}}) + "}]}",
       "game.create"},
      {"a game created without a join", &stranger_,
       R"({"id":1,"op":"set","path":"games/)" + newKey + R"(","fields":)" +
           Fields({{"Player1ID", waiting_.uid}, {"Player2ID", stranger_.uid}, {"GameID", newKey}, {"Estado", std::int64_t(0)},
                   {"EP1", std::int64_t(0)}, {"EP2", std::int64_t(0)}}) + "}",
       "game.create"},
      {"a game the caller is not in: read", &stranger_, R"({"id":1,"op":"get","path":")" + game + R"("})", "game.players"},
      {"a game the caller is not in: listen", &stranger_, R"({"id":1,"op":"listen","listen":1,"path":")" + game + R"("})",
       "game.players"},
      {"a game the caller is not in: update", &stranger_, Update(1, game, Move(stranger_, owner_, {0, 2, 0, 3, 0, 1}, 0, 2)),
       "game.players"},
      {"another's queue entry listened to", &stranger_, R"({"id":1,"op":"listen","listen":1,"path":")" + waitingEntry + R"("})",
       "queue.listen"},
      {"a forged O", &owner_, Update(1, game, Move(joiner_, owner_, {0, 2, 0, 3, 0, 1}, 0, 2)), "game.sender"},
      {"a D that is not the other player", &owner_, Update(1, game, Move(owner_, stranger_, {0, 2, 0, 3, 0, 1}, 0, 2)),
       "game.sender"},
      {"a field outside the match's", &owner_, Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Player2ID", owner_.uid}}),
       "game.fields"},
      {"a move out of turn", &joiner_, Update(1, game, Move(joiner_, owner_, {1, 2, 0, 3, 0, 1}, 1, 2)), "match.turn"},
      {"a move on a matched card", &owner_, Update(1, game, Move(owner_, joiner_, {0, 1, 0, 2, 0, 0}, 1, 2)), "match.cell"},
      {"a move on one card twice", &owner_, Update(1, game, Move(owner_, joiner_, {0, 2, 0, 2, 0, 1}, 0, 2)), "match.cell"},
      {"a move outside the board", &owner_, Update(1, game, Move(owner_, joiner_, {0, 2, 0, 5, 0, 0}, 1, 2)), "match.cell"},
      {"a false pair claim", &owner_, Update(1, game, Move(owner_, joiner_, {0, 2, 0, 4, 0, 1}, 0, 2)), "match.pair"},
      {"a miss that keeps the turn", &owner_, Update(1, game, Move(owner_, joiner_, {0, 2, 0, 4, 0, 0}, 0, 2)), "match.turn"},
      {"a false completion", &owner_, Update(1, game, Move(owner_, joiner_, {0, 2, 0, 3, 0, 1}, 0, 4)), "match.complete"},
      {"an early absent claim", &joiner_,
       Update(1, game, {{"O", joiner_.uid}, {"D", owner_.uid}, {"Turno", owner_.uid}, {"Estado", std::int64_t(8)}}),
       "match.absent"},
      {"a second board", &joiner_, Update(1, game, Info()), "match.state"},
      {"Estado backwards", &owner_, Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Estado", std::int64_t(1)}}),
       "match.state"},
      {"an Estado that does not exist", &owner_, Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Estado", std::int64_t(5)}}),
       "match.state"},
      {"a deleted game document", &owner_, R"({"id":1,"op":"delete","path":")" + game + R"("})", "game.no_delete"},
      {"an unknown collection", &owner_, R"({"id":1,"op":"set","path":"users/x","fields":{}})", "collection.unknown"},
      {"a query outside the queue", &owner_,
       R"({"id":1,"op":"query","collection":"games","field":"Estado","value":{"i":2},"limit":10})", "query.scope"},
      // A join that keeps other players apart: more than one waiting entry claimed at once.
      {"one join claiming two waiting entries for one game", &stranger_,
       R"({"id":1,"op":"commit","reads":[{"path":")" + waitingEntry + R"(","version":1},{"path":")" + waiting2Entry +
           R"(","version":1}],"writes":[{"op":"set","path":"games/)" + newKey + R"(","fields":)" +
           Fields({{"Player1ID", waiting_.uid}, {"Player2ID", stranger_.uid}, {"GameID", newKey}, {"Estado", std::int64_t(0)},
                   {"EP1", std::int64_t(0)}, {"EP2", std::int64_t(0)}}) +
           R"(},{"op":"update","path":")" + waitingEntry + R"(","fields":)" + claim(newKey) +
           R"(},{"op":"update","path":")" + waiting2Entry + R"(","fields":)" + claim(newKey) + "}]}",
       "queue.claim"},
      {"one join claiming two waiting entries, a game for each", &stranger_,
       R"({"id":1,"op":"commit","reads":[{"path":")" + waitingEntry + R"(","version":1},{"path":")" + waiting2Entry +
           R"(","version":1}],"writes":[{"op":"set","path":"games/)" + newKey + R"(","fields":)" +
           Fields({{"Player1ID", waiting_.uid}, {"Player2ID", stranger_.uid}, {"GameID", newKey}, {"Estado", std::int64_t(0)},
                   {"EP1", std::int64_t(0)}, {"EP2", std::int64_t(0)}}) +
           R"(},{"op":"set","path":"games/)" + secondKey + R"(","fields":)" +
           Fields({{"Player1ID", waiting2_.uid}, {"Player2ID", stranger_.uid}, {"GameID", secondKey}, {"Estado", std::int64_t(0)},
                   {"EP1", std::int64_t(0)}, {"EP2", std::int64_t(0)}}) +
           R"(},{"op":"update","path":")" + waitingEntry + R"(","fields":)" + claim(newKey) +
           R"(},{"op":"update","path":")" + waiting2Entry + R"(","fields":)" + claim(secondKey) + "}]}",
       "queue.claim"},
      // Updates of the running match that are no step of it: they would only reset its clock.
      {"an update with no move", &owner_, Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Turno", std::int64_t(0)}}),
       "match.step"},
      {"a 4,000-character Turno", &owner_,
       Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Turno", std::string(4000, '7')}}), "game.value"},
      {"a touch by the player waiting", &joiner_, Update(1, game, {{"O", joiner_.uid}, {"D", owner_.uid}}), "match.step"},
      {"an Estado 2 with nothing else", &owner_,
       Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Estado", std::int64_t(2)}}), "match.step"},
      {"a move whose Jugada is a number", &owner_,
       Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Turno", std::int64_t(0)}, {"Jugada", std::int64_t(3)}}),
       "game.value"},
      {"a move with a board beside it", &owner_, Update(1, game, [&] {
         // A move that would be accepted alone, so the refusal can come from nothing but the field
         // added next.
         auto fields = Move(owner_, joiner_, {0, 2, 0, 3, 0, 1}, 0, 2);
         // The added space makes the text differ from the board that was dealt, so the update
         // would change the board in the middle of the match.
         fields["Tablero"] = PairedBoard() + " ";
         return fields;
       }()),
       "match.board"},
      // Each player its own side.
      {"player 1 writes player 2's side", &owner_,
       Update(1, game, {{"O", owner_.uid}, {"D", joiner_.uid}, {"EP2", std::int64_t(3)}}), "game.side"},
      {"player 2 writes player 1's side", &joiner_,
       Update(1, game, {{"O", joiner_.uid}, {"D", owner_.uid}, {"EP1", std::int64_t(3)}}), "game.side"},
      {"a move that also writes the other side", &owner_, Update(1, game, [&] {
         auto fields = Move(owner_, joiner_, {0, 2, 0, 3, 0, 1}, 0, 2);
         // EP2 is player 2's side and the caller is player 1. A good move does not carry a
         // forbidden field through with it: the whole update is refused.
         fields["EP2"] = std::int64_t(3);
         return fields;
       }()),
       "game.side"},
      // A stranger's reads: the same refusal whatever version it names.
      {"a stranger reads a game at its version", &stranger_, readGame(gameVersion), "game.players"},
      {"a stranger reads a game at another version", &stranger_, readGame(gameVersion + 7), "game.players"},
      {"a stranger reads a game that does not exist", &stranger_,
       R"({"id":1,"op":"commit","reads":[{"path":"games/)" + newKey + R"(","version":3}],"writes":[{"op":"set","path":"matchmaking/)" +
           stranger_.uid + R"(","fields":)" + Fields(QueueEntry(stranger_.uid, 2)) + "}]}",
       "game.players"},
      {"a malformed message", &owner_, R"({"id":1,"op":"set","path":"games/x","fields":[1,2]})", "message.format"},
      {"a message that is not JSON", &owner_, R"({"id":1,"op":)", "message.format"},
      {"an unknown operation", &owner_, R"({"id":1,"op":"truncate","path":"games/x"})", "message.op"},
  };
  // A fresh connection for each case lets them all use id 1 and keeps a listen or a broken message
  // in one from affecting the next.
  for (const auto& c : cases) {
    // Adds the case's name to a failure inside the loop, where the line alone would not tell which
    // request went wrong.
    SCOPED_TRACE(c.name);
    // Taken again for each case, so a write is reported against the request that made it and not
    // against all that follow.
    const auto before = Versions();
    RawClient client(server_->port(), c.caller->token);
    ASSERT_FALSE(client.handshakeError()) << client.handshakeError().message();
    auto reply = client.Call(c.text, 1);
    // Stops the test here because the checks below dereference the reply.
    ASSERT_TRUE(reply) << "no reply";
    EXPECT_EQ((*reply)["ok"], false) << reply->dump();
    // On a reply without an error, operator[] of this non-const json gives null for the missing
    // keys, so the comparison fails and prints the reply instead of crashing.
    EXPECT_EQ((*reply)["error"]["rule"], c.rule) << reply->dump();
    EXPECT_EQ(Versions(), before) << "nothing is written";
  }
  // And the same requests, honest, go through: the board was not blocked by the refusals.
  RawClient owner(server_->port(), owner_.token);
  // Entries 2 and 3 are the pair that many refused requests named. The move can be accepted only
  // if both cards are still free and the owner is still on turn.
  auto pair = owner.Call(Update(2, game, Move(owner_, joiner_, {0, 2, 0, 3, 0, 1}, 0, 2)), 2);
  ASSERT_TRUE(pair);
  EXPECT_EQ((*pair)["ok"], true) << pair->dump();
}

// Beside the refusals, the whole of an honest match goes through: pairs, a miss, a turn that
// ran out, and the pair that completes the board; after it, nothing more.
TEST_P(RefusalTest, AnHonestMatchIsPlayedToItsEnd) {
  // Play goes on from SetUp, where entries 0 and 1 were found. Of the 20 cards 18 are left, so
  // nine more pairs finish the board.
  const std::string game = "games/" + key_;
  RawClient owner(server_->port(), owner_.token), joiner(server_->port(), joiner_.token);
  // Column-major entry k of the paired board lies at (row k % 5, column k / 5); k and k + 1 pair for even k.
  const auto cells = [](int a, int b, int jugador, int par) {
    // Turns two board entries into a move. For cells(4, 5, 1, 1), entry 4 gives row 4, column 0
    // and entry 5 gives row 0, column 1, so the result is {1, 4, 0, 0, 1, 1}: a pair that runs
    // over from one column to the next.
    return protocol::datJugada{jugador, a % 5, a / 5, b % 5, b / 5, par};
  };
  // The client must be the connection of the player named in O, or the step would be refused under
  // game.sender.
  struct Step {
    RawClient* client;
    DocFields fields;
  };
  // The owner finds 2 and 3 and keeps the turn, then turns up 4 and 6, which do not pair, so Turno
  // goes to 1. The joiner finds 4 and 5, keeps the turn, and then hands it back with Turno 0. The
  // order is fixed, since each step is legal only on the turn the one before left.
  std::vector<Step> steps = {
      {&owner, Move(owner_, joiner_, cells(2, 3, 0, 1), 0, 2)},
      {&owner, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Turno", std::int64_t(1)}, {"Jugada", protocol::Encode(cells(4, 6, 0, 0))}}},
      {&joiner, Move(joiner_, owner_, cells(4, 5, 1, 1), 1, 2)},
      {&joiner, {{"O", joiner_.uid}, {"D", owner_.uid}, {"Turno", std::int64_t(0)}, {"Jugada", std::string()}}},
  };
  // The owner takes the remaining pairs from 6 and 7 up to 18 and 19, seven of them. With the
  // three found before that makes ten, so the last one, at k = 18, is the one that may say Estado
  // 4.
  for (int k = 6; k < 20; k += 2) steps.push_back({&owner, Move(owner_, joiner_, cells(k, k + 1, 0, 1), 0, k == 18 ? 4 : 2)});
  // One counter serves both connections, and call raises it before sending, so the first request
  // has id 11. The failure text prints this id as the step.
  std::int64_t id = 10;
  const auto call = [&](RawClient& client, const DocFields& fields) {
    ++id;
    return client.Call(Update(id, game, fields), id);
  };
  // The assertions end the test at the first refused step, because the later ones build on its
  // turn and its found cards.
  for (const auto& step : steps) {
    auto reply = call(*step.client, step.fields);
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["ok"], true) << "step " << id << ": " << reply->dump();
  }
  // Reads the outcome from the storage and not from the last reply, so it shows what was really
  // kept.
  const auto done = server_->storage().Get(game).doc;
  EXPECT_EQ(protocol::GetInt(done.fields, "Estado"), protocol::Valor(protocol::EstadoPartida::Completa));
  // For an end by leaving, Turno carries the other player's uid where a running match has 0 or 1.
  // The request is shaped that way, but the match is already complete, so it is refused as final.
  auto late = call(joiner, {{"O", joiner_.uid}, {"D", owner_.uid}, {"Turno", owner_.uid},
                            {"Estado", protocol::Valor(protocol::EstadoPartida::Abandono)}});
  ASSERT_TRUE(late);
  EXPECT_EQ((*late)["error"]["rule"], "match.final") << late->dump();
}

// The player on turn cannot hold the match by touching it: its refused touches leave the
// silence clock running, and the other player's absent claim goes through on time.
class RefusalClockTest : public RefusalTest {
 protected:
  // Short enough to wait out in a test. The base SetUp passes it to the server's configuration.
  int AbsentSeconds() const override { return 2; }
};

// The absent claim is refused at once, the owner then sends touches for 2.3 s, and the same claim
// is accepted. If a refused touch restarted the clock, the last one would lie well under 2 s back
// and the second claim would fail.
TEST_P(RefusalClockTest, RefusedTouchesDoNotStopTheAbsentClock) {
  const std::string game = "games/" + key_;
  RawClient owner(server_->port(), owner_.token), joiner(server_->port(), joiner_.token);
  // Both claims send these same fields, so nothing but the time between them can change the
  // answer.
  const DocFields absent{{"O", joiner_.uid}, {"D", owner_.uid}, {"Turno", owner_.uid},
                         {"Estado", protocol::Valor(protocol::EstadoPartida::Ausente)}};
  // Has to reach the server within 2 s of the owner's move in SetUp, or it would no longer be
  // early.
  auto early = joiner.Call(Update(1, game, absent), 1);
  ASSERT_TRUE(early);
  EXPECT_EQ((*early)["error"]["rule"], "match.absent");
  // The refusal tells the player the limit. Finding 2 s in it also shows that the value from
  // AbsentSeconds is the one in force.
  EXPECT_NE((*early)["error"]["message"].get<std::string>().find("after 2 s"), std::string::npos) << early->dump();
  // The server's clock began earlier, at the last move in SetUp, so when these 2.3 s are over the
  // 2 s limit is past with at least 300 ms to spare.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2300);
  std::int64_t id = 1;
  const auto call = [&](RawClient& client, const DocFields& fields) {
    ++id;
    return client.Call(Update(id, game, fields), id);
  };
  while (std::chrono::steady_clock::now() < until) {
    // The owner is on turn and Turno already is 0, so this update holds no step of the match. A
    // touch goes out about every 300 ms, some seven in all.
    auto touch = call(owner, {{"O", owner_.uid}, {"D", joiner_.uid}, {"Turno", std::int64_t(0)}});
    ASSERT_TRUE(touch);
    EXPECT_EQ((*touch)["ok"], false) << touch->dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Sent right after the touches end, so it can pass only if the silence is counted from the last
  // accepted update.
  auto claim = call(joiner, absent);
  ASSERT_TRUE(claim);
  EXPECT_EQ((*claim)["ok"], true) << claim->dump();
}

TEST_P(RefusalTest, OversizedMessagesCloseTheConnectionAndBadTokensNeverConnect) {
  const auto before = Versions();
  RawClient client(server_->port(), owner_.token);
  // The 4,000-character Turno in the table still gets an answer with a rule. This one, with 20,000
  // characters in Jugada, is over the message limit, so the connection is closed before a rule can
  // be named.
  const std::string huge = Update(1, "games/" + key_, {{"O", owner_.uid}, {"Jugada", std::string(20000, 'x')}});
  EXPECT_FALSE(client.Call(huge, 1)) << "the server closes instead of answering";
  // Checks the reason as well, since a missing reply alone could also mean a timeout or a dropped
  // connection.
  EXPECT_EQ(client.closeReason().code, websocket::close_code::too_big);
  EXPECT_EQ(Versions(), before);

  // The last of these is a real token with one character added, so a check that compared only the
  // beginning would let it in.
  for (const std::string& token : {std::string(), std::string(64, 'a'), std::string("not-a-token"), owner_.token + "0"}) {
    RawClient refused(server_->port(), token);
    EXPECT_TRUE(refused.handshakeError()) << "token '" << token << "'";
    // The server answered the upgrade request and declined it. A connection that merely broke
    // would give a different error.
    EXPECT_EQ(refused.handshakeError(), websocket::error::upgrade_declined);
  }
  // The plain HTTP paths ask for a token as the socket does, the content catalog included. Each is
  // tried with an empty token argument and with an unknown token.
  for (const char* target : {"/v1/db", "/v1/config", "/v1/content/catalog.json", "/v1/analytics"}) {
    EXPECT_EQ(Http(server_->port(), "GET", target, "").status, 401) << target;
    EXPECT_EQ(Http(server_->port(), "GET", target, std::string(64, 'b')).status, 401) << target;
  }
  // Shows that token refusals are counted under a rule name like the others. It looks for the
  // counter's label and does not check its value.
  EXPECT_NE(server_->get().metrics().Text(0).find("memoria_refusals_total{rule=\"auth.token\"}"), std::string::npos);
}

// Gives the runs readable names that end in Sqlite or Postgres instead of an index. GoogleTest
// accepts just letters, digits and underscores here.
const auto kStorageName = [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Postgres" : "Sqlite"; };
INSTANTIATE_TEST_SUITE_P(Storages, RefusalTest, ::testing::Values(false, true), kStorageName);
// The derived fixture is a suite of its own and needs its own instantiation. It runs only the
// clock test; the tests declared on RefusalTest are not repeated with the 2 s limit.
INSTANTIATE_TEST_SUITE_P(Storages, RefusalClockTest, ::testing::Values(false, true), kStorageName);

}  // namespace
}  // namespace memoria::testing
