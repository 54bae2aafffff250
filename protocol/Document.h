#pragma once
// Documents of the hosted database: typed field values, paths "collection/id", and how a write
// changes a document at commit time.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace memoria::protocol {

// Microseconds since the Unix epoch.
struct Timestamp {
  std::int64_t micros = 0;
  auto operator<=>(const Timestamp&) const = default;
};

// Written in place of a value; the commit replaces it with its own time.
struct ServerTimestamp {
  bool operator==(const ServerTimestamp&) const = default;
};

using Value = std::variant<std::string, std::int64_t, bool, Timestamp, ServerTimestamp>;
using Fields = std::map<std::string, Value>;

struct Document {
  std::string path;
  bool exists = false;
  // Bumped by every committed write or delete of the path; 0 when it was never written.
  std::int64_t version = 0;
  Timestamp updated;  // commit time of that write
  Fields fields;
  bool operator==(const Document&) const = default;
};

// Bounds every document and message stays within.
inline constexpr std::size_t kMaxNameLength = 128;
inline constexpr std::size_t kMaxStringValue = 4096;
inline constexpr std::size_t kMaxFields = 64;
inline constexpr std::size_t kMaxWrites = 16;
inline constexpr int kMaxQueryLimit = 100;

// Collection and document ids: 1..128 of [A-Za-z0-9_-]. Field names: 1..128 of [A-Za-z0-9_].
bool ValidId(std::string_view id);
bool ValidFieldName(std::string_view name);
// "collection/id" with both parts valid.
bool ValidPath(std::string_view path);
std::string_view CollectionOf(std::string_view path);
std::string_view IdOf(std::string_view path);

enum class WriteKind { Set, Update, Delete };

struct Write {
  WriteKind kind = WriteKind::Set;
  std::string path;
  Fields fields;  // Set: the whole document; Update: the fields changed
  bool operator==(const Write&) const = default;
};

// A document read by a transaction, and the version it had then.
struct ReadVersion {
  std::string path;
  std::int64_t version = 0;
  bool operator==(const ReadVersion&) const = default;
};

// The document after `write` at commit time `now` (server timestamps resolved, version not
// bumped); nullopt for an update of a missing document.
std::optional<Document> ApplyWrite(const Document& current, const Write& write, Timestamp now);

// Typed readers: nullopt when the field is absent or of another type.
std::optional<std::string> GetString(const Fields& fields, const std::string& name);
std::optional<std::int64_t> GetInt(const Fields& fields, const std::string& name);
std::optional<bool> GetBool(const Fields& fields, const std::string& name);

}  // namespace memoria::protocol
