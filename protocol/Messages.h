#pragma once
// The messages of the document database over one WebSocket: the client's requests (each with
// an id the reply repeats), the server's replies, listener snapshots and notices. All JSON text.
//
//   {"id":1,"op":"set","path":"matchmaking/u1","fields":{"Match":{"b":false},"Timestamp":{"st":true}}}
//   {"id":2,"op":"query","collection":"matchmaking","field":"Match","value":{"b":false},"limit":10}
//   {"id":3,"op":"listen","listen":7,"path":"games/k"}      snapshots: {"snapshot":7,"doc":{...}}
//   {"id":4,"op":"commit","reads":[{"path":"matchmaking/u1","version":3}],"writes":[{"op":"update",...}]}
//   replies: {"id":1,"ok":true,"doc":{...}} or {"id":1,"ok":false,"error":{"code":"denied","rule":"...","message":"..."}}
//
// Values are tagged objects: {"s":"text"}, {"i":64-bit integer}, {"b":bool}, {"t":microseconds},
// and the server-timestamp marker {"st":true}.
//
// The server may pack several messages for one connection into one WebSocket text frame, each
// after the one before it and a "\n" (SplitFrame reads them back in order). The JSON written here
// never holds a raw newline: one inside a string is escaped, and nothing is indented.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "protocol/Document.h"

namespace memoria::protocol {

// The private-match operations are the server's own transactions on a private/<code> document:
//   {"id":5,"op":"private_create","fields":{"AvatarID":{"i":3}}}       reply doc: private/<code>
//   {"id":6,"op":"private_join","path":"private/K7MQ2D","fields":{"AvatarID":{"i":5}}}  reply doc: the game
//   {"id":7,"op":"private_cancel","path":"private/K7MQ2D"}
// A rematch is the server's own transaction on a finished game (1 asks, 2 declines, 8 says the
// other player is gone); the reply is the game, with RematchID once both have asked:
//   {"id":8,"op":"rematch","path":"games/<key>","fields":{"Rematch":{"i":1}}}
enum class Op { Set, Update, Delete, Get, Query, Listen, Unlisten, Commit, PrivateCreate, PrivateJoin, PrivateCancel, Rematch };

struct Request {
  std::int64_t id = 0;
  Op op = Op::Get;
  std::string path;  // set, update, delete, get, listen, private_join, private_cancel, rematch
  Fields fields;     // set, update, private_create, private_join, rematch
  // query: documents of `collection` whose `field` equals `value`, at most `limit`, in path order
  std::string collection, field;
  Value value;
  int limit = 10;
  std::int64_t listen = 0;  // listen, unlisten: the client's number for the listener
  std::vector<ReadVersion> reads;  // commit
  std::vector<Write> writes;       // commit
  bool operator==(const Request&) const = default;
};

enum class ErrorCode {
  BadRequest,       // malformed or unknown
  Unauthenticated,  // missing, unknown or malformed token
  Denied,           // an access or integrity rule refused it
  NotFound,         // update of a missing document
  Conflict,         // a document the transaction read has changed since
  TooLarge,
  RateLimited,
  LimitReached,     // too many listeners or connections
  Unavailable,
  Internal,
};
std::string_view ToString(ErrorCode code);
std::optional<ErrorCode> ErrorCodeFromString(std::string_view text);

struct Error {
  ErrorCode code = ErrorCode::BadRequest;
  std::string rule;  // the refusing rule's name, when a rule refused
  std::string message;
  bool operator==(const Error&) const = default;
};

struct Reply {
  std::int64_t id = 0;
  std::optional<Error> error;
  std::optional<Document> doc;  // get, and the commit time's writes are not echoed
  std::vector<Document> docs;   // query
  bool operator==(const Reply&) const = default;
};

struct Snapshot {
  std::int64_t listen = 0;
  Document doc;
  bool operator==(const Snapshot&) const = default;
};

// Sent before the server closes a connection on purpose ("shutdown", "idle", "overloaded").
struct Notice {
  std::string reason;
  bool operator==(const Notice&) const = default;
};

using ServerMessage = std::variant<Reply, Snapshot, Notice>;

// Value and document codecs, shared with the storage's own encoding.
nlohmann::json ValueToJson(const Value& value);
std::optional<Value> ValueFromJson(const nlohmann::json& json);
nlohmann::json FieldsToJson(const Fields& fields);
std::optional<Fields> FieldsFromJson(const nlohmann::json& json);
nlohmann::json DocumentToJson(const Document& doc);
std::optional<Document> DocumentFromJson(const nlohmann::json& json);

// The rules a request that does not decode breaks, named in its error.
inline constexpr std::string_view kRuleMessageFormat = "message.format";
inline constexpr std::string_view kRuleMessageOp = "message.op";

std::string EncodeRequest(const Request& request);
// A request, or the error to answer with (a bad_request naming kRuleMessageFormat or
// kRuleMessageOp); `id` is set whenever the text carried a usable one.
std::variant<Request, Error> DecodeRequest(std::string_view text, std::int64_t* id = nullptr);

std::string EncodeServerMessage(const ServerMessage& message);
// A snapshot's text from its document's text (EncodeDocument), so that a change that goes to
// many listeners is encoded once: the same bytes as EncodeServerMessage(Snapshot{...}).
std::string EncodeDocument(const Document& doc);
std::string EncodeSnapshot(std::int64_t listen, std::string_view documentJson);
// What EncodeSnapshot puts before and after the document's text, for a sender that writes the
// one shared text between them instead of copying it into each listener's message.
struct SnapshotFrame {
  std::string head, tail;
};
SnapshotFrame SnapshotAround(std::int64_t listen);
std::optional<ServerMessage> DecodeServerMessage(std::string_view text);

inline constexpr char kMessageSeparator = '\n';
// The messages of one frame, in the order they were sent (a frame of one message is that
// message); empty stretches between separators are skipped.
std::vector<std::string_view> SplitFrame(std::string_view frame);

}  // namespace memoria::protocol
