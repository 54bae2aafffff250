/*
 * Fixes the text form of the messages between game and server, and the rules for reading them.
 * Requests and server messages are encoded, decoded and compared whole, so a member lost on either
 * side fails the test. Broken requests must give an error that carries the request's id where one
 * could be read. Further tests cover snapshots built around an already encoded document, several
 * messages packed in one frame, the game's own payloads stored as text, and how a write changes a
 * document.
 */
#include <gtest/gtest.h>

#include "protocol/Messages.h"
#include "protocol/Payloads.h"

namespace memoria::protocol {
namespace {

TEST(ProtocolTest, RequestsOfEveryOperationSurviveTheirCodec) {
  // The fields hold one value of each kind used in this file: text, integer, boolean, a fixed time
  // and the mark for the server's time. 9007199254740993 is 2^53 + 1, which would come back as
  // ...992 if it passed through a double.
  Request set;
  set.id = 1;
  set.op = Op::Set;
  set.path = "matchmaking/u1";
  set.fields = {{"PlayerID", std::string("u1")}, {"AvatarID", std::int64_t(7)}, {"Match", false},
                {"Timestamp", ServerTimestamp{}}, {"At", Timestamp{1234567890123456}},
                {"Big", std::int64_t(9'007'199'254'740'993)}};  // beyond a double's integers
  Request query;
  query.id = 2;
  query.op = Op::Query;
  query.collection = "matchmaking";
  query.field = "Match";
  query.value = false;
  query.limit = 7;
  // The request's id (3) and its listen number (9) differ, so swapping them in the codec would
  // show.
  Request listen;
  listen.id = 3;
  listen.op = Op::Listen;
  listen.path = "games/k-1";
  listen.listen = 9;
  Request commit;
  // Covers a read with its expected number and all three kinds of write, the delete having no
  // fields.
  commit.id = 4;
  commit.op = Op::Commit;
  commit.reads = {{"matchmaking/u1", 3}};
  commit.writes = {{WriteKind::Set, "games/k", {{"Estado", std::int64_t(0)}}},
                   {WriteKind::Update, "matchmaking/u1", {{"Match", true}}},
                   {WriteKind::Delete, "matchmaking/u2", {}}};
  // A private match's three transactions: the avatar, the code in the path, or both.
  Request create;
  create.id = 5;
  create.op = Op::PrivateCreate;
  create.fields = {{"AvatarID", std::int64_t(3)}};
  // Copied from create to keep the avatar field. The cancel below starts empty instead, so it
  // carries a path and no fields.
  Request join = create;
  join.id = 6;
  join.op = Op::PrivateJoin;
  join.path = "private/K7MQ2D";
  Request cancel;
  cancel.id = 7;
  cancel.op = Op::PrivateCancel;
  cancel.path = "private/K7MQ2D";
  Request rematch;
  rematch.id = 8;
  rematch.op = Op::Rematch;
  rematch.path = "games/k";
  rematch.fields = {{"Rematch", std::int64_t(1)}};
  for (const auto& request : {set, query, listen, commit, create, join, cancel, rematch}) {
    auto decoded = DecodeRequest(EncodeRequest(request));
    // Has to stop the test on failure, since std::get throws when the result holds an Error.
    ASSERT_TRUE(std::holds_alternative<Request>(decoded)) << EncodeRequest(request);
    EXPECT_EQ(std::get<Request>(decoded), request) << EncodeRequest(request);
  }
}

TEST(ProtocolTest, MalformedRequestsAreRefusedWithTheirIdWhenItCanBeRead) {
  struct Case {
    const char* text;
    std::int64_t id;  // 0: none readable
  };
  // The id is reported even when the rest is refused, and stays 0 for empty text, a non-object or
  // a missing id. Ids 6 and 7 have bad paths, 8 a bad field name, 9 two types for one value, 10 an
  // unknown type, 11 a limit of zero, 12 a commit with no work and 14 a fraction as an integer.
  // Ids 15 to 17 lack the avatar or the path their operation needs.
  const Case cases[] = {
      {"", 0},
      {"[1,2]", 0},
      {R"({"op":"get","path":"a/b"})", 0},
      {R"({"id":5,"op":"drop","path":"a/b"})", 5},
      {R"({"id":6,"op":"get","path":"a/../b"})", 6},
      {R"({"id":7,"op":"get","path":"onlycollection"})", 7},
      {R"({"id":8,"op":"set","path":"a/b","fields":{"bad name":{"s":"x"}}})", 8},
      {R"({"id":9,"op":"set","path":"a/b","fields":{"F":{"s":"x","i":1}}})", 9},
      {R"({"id":10,"op":"set","path":"a/b","fields":{"F":{"f":1.5}}})", 10},
      {R"({"id":11,"op":"query","collection":"matchmaking","field":"Match","value":{"b":false},"limit":0})", 11},
      {R"({"id":12,"op":"commit","reads":[],"writes":[]})", 12},
      {R"({"id":13,"op":"query","collection":"m","field":"F","value":{"st":true}})", 13},
      {R"({"id":14,"op":"set","path":"a/b","fields":{"F":{"i":1.5}}})", 14},
      {R"({"id":15,"op":"private_create"})", 15},
      {R"({"id":16,"op":"private_join","fields":{"AvatarID":{"i":1}}})", 16},
      {R"({"id":17,"op":"private_cancel"})", 17},
  };
  for (const auto& c : cases) {
    // Reset for each case, so an id from the one before cannot pass for this one.
    std::int64_t id = 0;
    auto decoded = DecodeRequest(c.text, &id);
    ASSERT_TRUE(std::holds_alternative<Error>(decoded)) << c.text;
    EXPECT_EQ(std::get<Error>(decoded).code, ErrorCode::BadRequest) << c.text;
    EXPECT_EQ(id, c.id) << c.text;
    // Only the operation nobody knows is told apart; everything else breaks the format.
    const bool unknownOp = c.id == 5;
    EXPECT_EQ(std::get<Error>(decoded).rule, unknownOp ? kRuleMessageOp : kRuleMessageFormat) << c.text;
  }
}

TEST(ProtocolTest, ServerMessagesSurviveTheirCodec) {
  Document doc{"games/k", true, 4, Timestamp{99}, {{"Estado", std::int64_t(2)}, {"Jugada", std::string("")}}};
  Reply reply;
  reply.id = 3;
  reply.doc = doc;
  // A single and a listed document in the same reply, the second listed one absent, show that the
  // two members do not get in each other's way.
  reply.docs = {doc, Document{"games/x", false, 2, {}, {}}};
  Reply refused;
  refused.id = 4;
  refused.error = Error{ErrorCode::Denied, "game.players", "only the game's two players"};
  for (const ServerMessage& m : {ServerMessage{reply}, ServerMessage{refused}, ServerMessage{Snapshot{7, doc}},
                                 ServerMessage{Notice{"shutdown"}}}) {
    auto decoded = DecodeServerMessage(EncodeServerMessage(m));
    ASSERT_TRUE(decoded) << EncodeServerMessage(m);
    EXPECT_EQ(*decoded, m);
  }
}

TEST(ProtocolTest, ASnapshotBuiltFromItsEncodedDocumentIsTheSnapshotsOwnText) {
  // The values are chosen for what an encoder can get wrong: negative numbers, JSON inside a
  // string, quotes, a backslash, control characters, a letter outside ASCII and empty text.
  const Document full{"games/k-1_x", true, 12, Timestamp{1'700'000'000'000'000},
                      {{"Estado", std::int64_t(-3)},
                       {"Jugada", std::string("{\"F1\":0,\"Par\":1}")},
                       {"Name", std::string("Ma\u00f1ana \"quoted\" \\ tab\t line\n \x01 end")},
                       {"Match", true},
                       {"When", Timestamp{-5}},
                       {"Empty", std::string()}}};
  const Document missing{"matchmaking/u", false, 3, Timestamp{7}, {}};
  for (const auto& doc : {full, missing})
    for (std::int64_t listen : {std::int64_t(0), std::int64_t(7), std::int64_t(-2), std::int64_t(9'007'199'254'740'993)}) {
      // The document's text is put into the snapshot as it stands, so one encoding can serve
      // several listen numbers. Comparing with the full encoder byte for byte means member order
      // and escaping must stay the same in both.
      const auto text = EncodeSnapshot(listen, EncodeDocument(doc));
      EXPECT_EQ(text, EncodeServerMessage(Snapshot{listen, doc}));
      auto decoded = DecodeServerMessage(text);
      ASSERT_TRUE(decoded) << text;
      EXPECT_EQ(*decoded, (ServerMessage{Snapshot{listen, doc}}));
    }
}

TEST(ProtocolTest, MessagesPackedIntoOneFrameSplitBackInOrder) {
  // Text with newlines, tabs and control characters in it: escaped, so no separator inside.
  const Document doc{"games/k", true, 5, Timestamp{9},
                     {{"Jugada", std::string("line one\nline two\r\n\t\x01")}, {"Estado", std::int64_t(2)}}};
  Reply reply;
  reply.id = 11;
  reply.docs = {doc};
  Reply refused;
  refused.id = 12;
  refused.error = Error{ErrorCode::Denied, "game.turn", "not your turn\nnor now"};
  const std::vector<ServerMessage> sent = {ServerMessage{Snapshot{3, doc}}, ServerMessage{reply},
                                           ServerMessage{refused}, ServerMessage{Notice{"shut\ndown"}}};
  std::string frame;
  for (const auto& m : sent) {
    const auto text = EncodeServerMessage(m);
    // The whole scheme rests on this: a separator inside a message would cut it in two.
    EXPECT_EQ(text.find(kMessageSeparator), std::string::npos) << text;
    // Puts the separator between messages only, none before the first or after the last.
    frame += (frame.empty() ? "" : std::string(1, kMessageSeparator)) + text;
  }
  // A trailing, leading or doubled newline must not yield an empty piece. The last variant doubles
  // the first newline in the frame, which lies between two messages because none has one inside.
  for (const std::string& packed : {frame, frame + "\n", "\n" + frame, frame.substr(0, frame.find('\n')) + "\n\n" +
                                                                            frame.substr(frame.find('\n') + 1)}) {
    // The pieces are views into packed, so they must not outlive it.
    const auto pieces = SplitFrame(packed);
    ASSERT_EQ(pieces.size(), sent.size()) << packed;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      auto decoded = DecodeServerMessage(pieces[i]);
      ASSERT_TRUE(decoded) << pieces[i];
      EXPECT_EQ(*decoded, sent[i]) << i;
    }
  }
  // A frame of one message, as older servers send it, is that message.
  const auto one = EncodeServerMessage(refused);
  EXPECT_EQ(SplitFrame(one), std::vector<std::string_view>{one});
  EXPECT_TRUE(SplitFrame("").empty());
}

TEST(ProtocolTest, PayloadsReadAsTheGameWritesThem) {
  const std::string move = R"({"Jugador":1,"F1":0,"C1":2,"F2":4,"C2":3,"Par":0})";
  auto decoded = DecodeJugada(move);
  ASSERT_TRUE(decoded);
  // The order of members is Jugador, F1, C1, F2, C2, Par. Encoding back to the identical text
  // below fixes that order on the wire too.
  EXPECT_EQ(*decoded, (datJugada{1, 0, 2, 4, 3, 0}));
  EXPECT_EQ(Encode(*decoded), move);
  // T holds one number for each cell, F * C = 5 * 4 = 20.
  const std::string board = R"({"F":5,"C":4,"T":[12,3,27,3,8,30,12,19,5,8,27,1,19,30,33,1,5,14,33,14],"Tem":"c_frutas"})";
  auto dealt = DecodeDatosJuego(board);
  ASSERT_TRUE(dealt);
  EXPECT_EQ(dealt->T.size(), 20u);
  EXPECT_EQ(Encode(*dealt), board);
  // Missing members read as 0 or empty; wrong types do not read at all.
  EXPECT_EQ(DecodeJugada(R"({"Jugador":1})"), (datJugada{1, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(DecodeJugada(R"({"Jugador":"1"})"));
  // 4294967296 is 2^32, which would wrap to 0 in a 32-bit integer, so it has to be refused and not
  // cut down.
  EXPECT_FALSE(DecodeJugada(R"({"F1":4294967296})"));
  EXPECT_FALSE(DecodeDatosJuego(R"({"T":[1,"x"]})"));
  // Valid JSON that is not an object is refused, not read as an empty board.
  EXPECT_FALSE(DecodeDatosJuego("null"));
}

TEST(ProtocolTest, AWriteResolvesTheServerTimeAndAnUpdateNeedsTheDocument) {
  // The time is passed in, so the stored value can be compared exactly.
  const Timestamp now{42};
  Document missing{"games/k", false, 0, {}, {}};
  // An update of an absent document gives no result, whereas the set below creates it.
  EXPECT_FALSE(ApplyWrite(missing, {WriteKind::Update, "games/k", {{"O", std::string("a")}}}, now));
  auto created = ApplyWrite(missing, {WriteKind::Set, "games/k", {{"Timestamp", ServerTimestamp{}}, {"A", true}}}, now);
  ASSERT_TRUE(created);
  EXPECT_EQ(std::get<Timestamp>(created->fields.at("Timestamp")), now);
  auto updated = ApplyWrite(*created, {WriteKind::Update, "games/k", {{"B", std::int64_t(1)}}}, now);
  // The update merges: Timestamp and A from the set remain and B is added, which makes three.
  EXPECT_EQ(updated->fields.size(), 3u);
  auto deleted = ApplyWrite(*updated, {WriteKind::Delete, "games/k", {}}, now);
  // A delete still returns a document, marked as absent and emptied, so it differs from the
  // failure above.
  EXPECT_FALSE(deleted->exists);
  EXPECT_TRUE(deleted->fields.empty());
}

}  // namespace
}  // namespace memoria::protocol
