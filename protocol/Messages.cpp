/*
 * Turns requests and server messages into JSON text and back. Encoding trusts its input and writes
 * just the members an operation or message kind uses; decoding checks types, names and sizes, and
 * gives up on the whole message at the first bad part. Both directions share the name tables and
 * the helpers for values, fields, writes and documents, so a change to one side of a pair needs
 * the same change on the other. Documents can also be written straight to text and framed as
 * snapshots, without a JSON tree.
 */
#include "protocol/Messages.h"

#include <array>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "protocol/JsonText.h"

namespace memoria::protocol {

using nlohmann::json;

namespace {

// These names are the wire format, used for both encoding and decoding, so renaming one breaks
// peers that still use the old name. The array size is explicit: a new operation needs a row and a
// larger count.
constexpr std::array<std::pair<Op, std::string_view>, 12> kOps{{{Op::Set, "set"},
                                                                {Op::Update, "update"},
                                                                {Op::Delete, "delete"},
                                                                {Op::Get, "get"},
                                                                {Op::Query, "query"},
                                                                {Op::Listen, "listen"},
                                                                {Op::Unlisten, "unlisten"},
                                                                {Op::Commit, "commit"},
                                                                {Op::PrivateCreate, "private_create"},
                                                                {Op::PrivateJoin, "private_join"},
                                                                {Op::PrivateCancel, "private_cancel"},
                                                                {Op::Rematch, "rematch"}}};

constexpr std::array<std::pair<ErrorCode, std::string_view>, 10> kCodes{{{ErrorCode::BadRequest, "bad_request"},
                                                                         {ErrorCode::Unauthenticated, "unauthenticated"},
                                                                         {ErrorCode::Denied, "denied"},
                                                                         {ErrorCode::NotFound, "not_found"},
                                                                         {ErrorCode::Conflict, "conflict"},
                                                                         {ErrorCode::TooLarge, "too_large"},
                                                                         {ErrorCode::RateLimited, "rate_limited"},
                                                                         {ErrorCode::LimitReached, "limit_reached"},
                                                                         {ErrorCode::Unavailable, "unavailable"},
                                                                         {ErrorCode::Internal, "internal"}}};

// An operation without a row in kOps would go out as "get", with no error on the sending side.
std::string_view OpName(Op op) {
  for (const auto& [value, name] : kOps)
    if (value == op) return name;
  return "get";
}

// The match is exact and case-sensitive, so "Set" is as unknown as a name that is not in the
// table.
std::optional<Op> OpFromName(std::string_view name) {
  for (const auto& [value, text] : kOps)
    if (text == name) return value;
  return std::nullopt;
}

// A member of an object, or null when absent.
const json* Member(const json& object, const char* name) {
  // The pointer leads into `object` and is good only while that object lives unchanged. A member
  // whose value is JSON null is present, so it gives a pointer and not nullptr; the type checks of
  // the callers turn it away.
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> StringMember(const json& object, const char* name) {
  const json* m = Member(object, name);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

// Only JSON integers count: 3 is taken, while 3.0 and "3" give nullopt, just as a missing member
// does.
std::optional<std::int64_t> IntMember(const json& object, const char* name) {
  const json* m = Member(object, name);
  if (!m) return std::nullopt;
  if (m->is_number_integer()) return m->get<std::int64_t>();
  if (m->is_number_unsigned() && m->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return std::int64_t(m->get<std::uint64_t>());
  return std::nullopt;
}

// Missing, not a string and not a valid "collection/id" all give the same nullopt, so callers need
// one check and report one error.
std::optional<std::string> PathMember(const json& object) {
  auto path = StringMember(object, "path");
  if (!path || !ValidPath(*path)) return std::nullopt;
  return path;
}

std::optional<Write> WriteFromJson(const json& w) {
  if (!w.is_object()) return std::nullopt;
  auto op = StringMember(w, "op");
  auto path = PathMember(w);
  if (!op || !path) return std::nullopt;
  Write write;
  write.path = *path;
  // A delete is complete with its path, so it returns before the fields are looked at; any that
  // were sent are ignored. Set and update must carry a fields object, though it may be empty.
  if (*op == "delete") {
    write.kind = WriteKind::Delete;
    return write;
  }
  if (*op == "set")
    write.kind = WriteKind::Set;
  else if (*op == "update")
    write.kind = WriteKind::Update;
  else
    return std::nullopt;
  const json* fields = Member(w, "fields");
  if (!fields) return std::nullopt;
  auto decoded = FieldsFromJson(*fields);
  if (!decoded) return std::nullopt;
  write.fields = std::move(*decoded);
  return write;
}

json WriteToJson(const Write& write) {
  json w = json::object();
  w["op"] = write.kind == WriteKind::Set ? "set" : write.kind == WriteKind::Update ? "update" : "delete";
  w["path"] = write.path;
  if (write.kind != WriteKind::Delete) w["fields"] = FieldsToJson(write.fields);
  return w;
}

// A request that does not decode breaks the format, or names an operation there is none of.
Error Bad(std::string message, std::string_view rule = kRuleMessageFormat) {
  return Error{ErrorCode::BadRequest, std::string(rule), std::move(message)};
}

}  // namespace

// A code without a row in kCodes is sent as "internal", which keeps the text one that
// ErrorCodeFromString accepts.
std::string_view ToString(ErrorCode code) {
  for (const auto& [value, name] : kCodes)
    if (value == code) return name;
  return "internal";
}

std::optional<ErrorCode> ErrorCodeFromString(std::string_view text) {
  for (const auto& [value, name] : kCodes)
    if (name == text) return value;
  return std::nullopt;
}

// A value becomes an object with one member whose name gives the type. The tag keeps apart what
// plain JSON would merge: the integer 5 is {"i":5} and the timestamp of 5 microseconds is {"t":5}.
json ValueToJson(const Value& value) {
  json out = json::object();
  // The last branch takes whatever the others leave, which today is ServerTimestamp alone. A type
  // added to Value without its own branch would be written as a server timestamp.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          out["s"] = v;
        else if constexpr (std::is_same_v<T, std::int64_t>)
          out["i"] = v;
        else if constexpr (std::is_same_v<T, bool>)
          out["b"] = v;
        else if constexpr (std::is_same_v<T, Timestamp>)
          out["t"] = v.micros;
        else
          out["st"] = true;
      },
      value);
  return out;
}

std::optional<Value> ValueFromJson(const json& j) {
  // Exactly one member is required, so {"i":1,"s":"a"} is refused instead of one tag being picked.
  // It also makes the begin() below valid, as an empty object never gets there.
  if (!j.is_object() || j.size() != 1) return std::nullopt;
  const auto first = j.begin();
  const std::string& tag = first.key();
  const json& v = first.value();
  if (tag == "s" && v.is_string()) {
    // The limit counts bytes of UTF-8, not characters: 4096 bytes pass and 4097 do not.
    if (v.get_ref<const std::string&>().size() > kMaxStringValue) return std::nullopt;
    return Value{v.get<std::string>()};
  }
  if (tag == "i") {
    auto i = IntMember(j, "i");
    if (i) return Value{*i};
    return std::nullopt;
  }
  if (tag == "b" && v.is_boolean()) return Value{v.get<bool>()};
  if (tag == "t") {
    auto t = IntMember(j, "t");
    if (t) return Value{Timestamp{*t}};
    return std::nullopt;
  }
  // The flag carries no information beyond its presence, so {"st":false} is malformed and not a
  // way to say "no timestamp".
  if (tag == "st" && v.is_boolean() && v.get<bool>()) return Value{ServerTimestamp{}};
  return std::nullopt;
}

json FieldsToJson(const Fields& fields) {
  json out = json::object();
  for (const auto& [name, value] : fields) out[name] = ValueToJson(value);
  return out;
}

std::optional<Fields> FieldsFromJson(const json& j) {
  // The count is checked before any field is decoded, so an oversized object costs no further work
  // here. An empty object is valid and gives empty fields.
  if (!j.is_object() || j.size() > kMaxFields) return std::nullopt;
  Fields fields;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!ValidFieldName(it.key())) return std::nullopt;
    auto value = ValueFromJson(it.value());
    // One bad value refuses the whole set, so a caller never gets part of the fields that were
    // sent.
    if (!value) return std::nullopt;
    fields.emplace(it.key(), std::move(*value));
  }
  return fields;
}

json DocumentToJson(const Document& doc) {
  json out = json::object();
  out["path"] = doc.path;
  out["exists"] = doc.exists;
  out["version"] = doc.version;
  out["updated"] = doc.updated.micros;
  // A missing document has no "fields" member at all, and DocumentFromJson asks for one only when
  // "exists" is true.
  if (doc.exists) out["fields"] = FieldsToJson(doc.fields);
  return out;
}

std::optional<Document> DocumentFromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  Document doc;
  auto path = PathMember(j);
  const json* exists = Member(j, "exists");
  auto version = IntMember(j, "version");
  if (!path || !exists || !exists->is_boolean() || !version || *version < 0) return std::nullopt;
  doc.path = *path;
  doc.exists = exists->get<bool>();
  doc.version = *version;
  // The commit time is optional: absent or not an integer, it reads as 0 and the document is still
  // accepted.
  doc.updated.micros = IntMember(j, "updated").value_or(0);
  if (doc.exists) {
    const json* fields = Member(j, "fields");
    if (!fields) return std::nullopt;
    auto decoded = FieldsFromJson(*fields);
    if (!decoded) return std::nullopt;
    doc.fields = std::move(*decoded);
  }
  return doc;
}

std::string EncodeRequest(const Request& r) {
  json j = json::object();
  j["id"] = r.id;
  j["op"] = OpName(r.op);
  // Operations are grouped by the members they carry, and DecodeRequest has the same groups.
  // Moving an operation to another group here without moving it there makes its requests fail to
  // decode or lose members.
  switch (r.op) {
    case Op::Set:
    case Op::Update:
    case Op::PrivateJoin:
    case Op::Rematch:
      j["path"] = r.path;
      j["fields"] = FieldsToJson(r.fields);
      break;
    case Op::PrivateCreate:
      j["fields"] = FieldsToJson(r.fields);
      break;
    case Op::Delete:
    case Op::Get:
    case Op::PrivateCancel:
      j["path"] = r.path;
      break;
    case Op::Query:
      j["collection"] = r.collection;
      j["field"] = r.field;
      j["value"] = ValueToJson(r.value);
      j["limit"] = r.limit;
      break;
    case Op::Listen:
      j["listen"] = r.listen;
      j["path"] = r.path;
      break;
    case Op::Unlisten:
      j["listen"] = r.listen;
      break;
    case Op::Commit: {
      json reads = json::array(), writes = json::array();
      // Each inner pair starts with a string, so the JSON library builds an object from the braces
      // and not an array of arrays.
      for (const auto& read : r.reads) reads.push_back({{"path", read.path}, {"version", read.version}});
      for (const auto& write : r.writes) writes.push_back(WriteToJson(write));
      j["reads"] = std::move(reads);
      j["writes"] = std::move(writes);
      break;
    }
  }
  return j.dump();
}

std::variant<Request, Error> DecodeRequest(std::string_view text, std::int64_t* idOut) {
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Bad("not a JSON object");
  Request r;
  auto id = IntMember(j, "id");
  if (!id) return Bad("missing request id");
  r.id = *id;
  // Handed out before the operation is examined, so the caller can address its error reply to the
  // right request even when the rest is bad. Without a readable id `idOut` is left untouched.
  if (idOut) *idOut = r.id;
  auto opName = StringMember(j, "op");
  auto op = opName ? OpFromName(*opName) : std::nullopt;
  if (!op) return Bad("unknown operation", kRuleMessageOp);
  r.op = *op;
  switch (r.op) {
    case Op::PrivateCreate: {
      const json* fields = Member(j, "fields");
      auto decoded = fields ? FieldsFromJson(*fields) : std::nullopt;
      if (!decoded) return Bad("needs fields");
      r.fields = std::move(*decoded);
      break;
    }
    case Op::Set:
    case Op::Update:
    case Op::PrivateJoin:
    case Op::Rematch: {
      auto path = PathMember(j);
      const json* fields = Member(j, "fields");
      auto decoded = fields ? FieldsFromJson(*fields) : std::nullopt;
      if (!path || !decoded) return Bad("needs a valid path and fields");
      r.path = *path;
      r.fields = std::move(*decoded);
      break;
    }
    case Op::Delete:
    case Op::Get:
    case Op::PrivateCancel: {
      auto path = PathMember(j);
      if (!path) return Bad("needs a valid path");
      r.path = *path;
      break;
    }
    case Op::Query: {
      auto collection = StringMember(j, "collection");
      auto field = StringMember(j, "field");
      const json* value = Member(j, "value");
      auto decoded = value ? ValueFromJson(*value) : std::nullopt;
      // A server timestamp is refused because it stands for a time that only a commit fills in, so
      // there is no value to compare fields with.
      if (!collection || !ValidId(*collection) || !field || !ValidFieldName(*field) || !decoded ||
          std::holds_alternative<ServerTimestamp>(*decoded))
        return Bad("needs a collection, a field and a value");
      r.collection = *collection;
      r.field = *field;
      r.value = std::move(*decoded);
      // Without a limit the request keeps its initial one. A limit that is present must be an
      // integer from 1 to 100, so 0 and "10" are errors, and the cast to int cannot lose anything.
      if (Member(j, "limit")) {
        auto limit = IntMember(j, "limit");
        if (!limit || *limit < 1 || *limit > kMaxQueryLimit) return Bad("limit out of range");
        r.limit = int(*limit);
      }
      break;
    }
    case Op::Listen:
    case Op::Unlisten: {
      auto listen = IntMember(j, "listen");
      if (!listen) return Bad("needs a listener number");
      r.listen = *listen;
      // Unlisten is identified by its listener number alone; a path sent with it is ignored.
      if (r.op == Op::Listen) {
        auto path = PathMember(j);
        if (!path) return Bad("needs a valid path");
        r.path = *path;
      }
      break;
    }
    case Op::Commit: {
      const json* reads = Member(j, "reads");
      const json* writes = Member(j, "writes");
      // Reads may be empty, for a commit that depends on nothing it read, but a commit without
      // writes is refused. kMaxWrites bounds both lists, and the message spells out its value, so
      // the two change together.
      if (!reads || !reads->is_array() || !writes || !writes->is_array() || reads->size() > kMaxWrites ||
          writes->size() > kMaxWrites || writes->empty())
        return Bad("needs reads and 1 to 16 writes");
      for (const auto& read : *reads) {
        if (!read.is_object()) return Bad("malformed read");
        auto path = PathMember(read);
        auto version = IntMember(read, "version");
        // Version 0 is valid: it says the transaction found a path that was never written.
        if (!path || !version || *version < 0) return Bad("malformed read");
        r.reads.push_back({*path, *version});
      }
      for (const auto& write : *writes) {
        auto decoded = WriteFromJson(write);
        if (!decoded) return Bad("malformed write");
        r.writes.push_back(std::move(*decoded));
      }
      break;
    }
  }
  return r;
}

std::string EncodeServerMessage(const ServerMessage& message) {
  json j = json::object();
  if (const auto* reply = std::get_if<Reply>(&message)) {
    j["id"] = reply->id;
    // Success is derived from the absence of an error, so the two cannot disagree in the text.
    j["ok"] = !reply->error;
    if (reply->error)
      j["error"] = {{"code", ToString(reply->error->code)}, {"rule", reply->error->rule}, {"message", reply->error->message}};
    if (reply->doc) j["doc"] = DocumentToJson(*reply->doc);
    // An empty list is left out, so a query that found nothing and a reply that has no list look
    // alike; both decode to empty `docs`.
    if (!reply->docs.empty()) {
      json docs = json::array();
      for (const auto& doc : reply->docs) docs.push_back(DocumentToJson(doc));
      j["docs"] = std::move(docs);
    }
  } else if (const auto* snapshot = std::get_if<Snapshot>(&message)) {
    j["snapshot"] = snapshot->listen;
    j["doc"] = DocumentToJson(snapshot->doc);
  } else {
    j["notice"] = std::get<Notice>(message).reason;
  }
  return j.dump();
}

std::string EncodeDocument(const Document& doc) {
  return DocumentJsonAround(doc, doc.exists ? FieldsJson(doc.fields) : std::string());
}

// For listener 7 the two halves make {"doc":...,"snapshot":7}. Splitting them lets one encoded
// document be reused for several listeners, with only the tail differing.
SnapshotFrame SnapshotAround(std::int64_t listen) {
  // The members in the order the JSON library writes them: sorted by name.
  return {"{\"doc\":", ",\"snapshot\":" + std::to_string(listen) + "}"};
}

// The document text is copied in as it is, without a check, so it must be one complete JSON value
// such as EncodeDocument returns.
std::string EncodeSnapshot(std::int64_t listen, std::string_view documentJson) {
  const auto frame = SnapshotAround(listen);
  std::string text;
  text.reserve(frame.head.size() + documentJson.size() + frame.tail.size());
  text += frame.head;
  text += documentJson;
  text += frame.tail;
  return text;
}

std::optional<ServerMessage> DecodeServerMessage(std::string_view text) {
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  // The kind is told by which member is there, tried in the order notice, snapshot, reply. A text
  // with a string "notice" is a notice whatever else it holds.
  if (auto notice = StringMember(j, "notice")) return ServerMessage{Notice{*notice}};
  if (auto listen = IntMember(j, "snapshot")) {
    const json* doc = Member(j, "doc");
    auto decoded = doc ? DocumentFromJson(*doc) : std::nullopt;
    // Once the text has a snapshot number, a bad document ends the decoding; it is not tried as a
    // reply.
    if (!decoded) return std::nullopt;
    return ServerMessage{Snapshot{*listen, std::move(*decoded)}};
  }
  auto id = IntMember(j, "id");
  const json* ok = Member(j, "ok");
  if (!id || !ok || !ok->is_boolean()) return std::nullopt;
  Reply reply;
  reply.id = *id;
  if (!ok->get<bool>()) {
    const json* error = Member(j, "error");
    if (!error || !error->is_object()) return std::nullopt;
    auto code = StringMember(*error, "code");
    auto parsed = code ? ErrorCodeFromString(*code) : std::nullopt;
    // An error code this side does not know makes the whole reply undecodable, while a missing
    // rule or message just becomes empty text.
    if (!parsed) return std::nullopt;
    reply.error = Error{*parsed, StringMember(*error, "rule").value_or(""), StringMember(*error, "message").value_or("")};
  }
  if (const json* doc = Member(j, "doc")) {
    auto decoded = DocumentFromJson(*doc);
    if (!decoded) return std::nullopt;
    reply.doc = std::move(*decoded);
  }
  if (const json* docs = Member(j, "docs")) {
    if (!docs->is_array()) return std::nullopt;
    for (const auto& d : *docs) {
      auto decoded = DocumentFromJson(d);
      if (!decoded) return std::nullopt;
      reply.docs.push_back(std::move(*decoded));
    }
  }
  return ServerMessage{std::move(reply)};
}

// The pieces are views into `frame`, so its text must outlive them. Empty pieces are skipped: with
// S as the separator, "aSSbS" gives "a" and "b".
std::vector<std::string_view> SplitFrame(std::string_view frame) {
  std::vector<std::string_view> messages;
  while (!frame.empty()) {
    const auto end = frame.find(kMessageSeparator);
    const auto message = frame.substr(0, end);
    if (!message.empty()) messages.push_back(message);
    // The last piece has no separator after it. Going on would add 1 to npos, which wraps to 0,
    // and the loop would never shorten the frame.
    if (end == std::string_view::npos) break;
    frame.remove_prefix(end + 1);
  }
  return messages;
}

}  // namespace memoria::protocol
