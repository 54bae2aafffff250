/*
 * Checks names and paths, and works out what a document becomes after a write. ApplyWrite stores
 * nothing: it returns the new state, and keeping it is up to the caller. It does not validate the
 * path or field names, so those checks are separate calls.
 */
#include "protocol/Document.h"

namespace memoria::protocol {

namespace {
bool NameChars(std::string_view text, bool hyphen) {
  if (text.empty() || text.size() > kMaxNameLength) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    (hyphen && c == '-');
    if (!ok) return false;
  }
  return true;
}

template <typename T>
std::optional<T> GetAs(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  // A field of another type reads as missing; nothing is converted.
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return std::nullopt;
}
}  // namespace

bool ValidId(std::string_view id) { return NameChars(id, true); }
bool ValidFieldName(std::string_view name) { return NameChars(name, false); }

bool ValidPath(std::string_view path) {
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return false;
  // Only the first slash splits, so "a/b/c" leaves the id "b/c", which is refused for its slash.
  return ValidId(path.substr(0, slash)) && ValidId(path.substr(slash + 1));
}

// Without a slash the whole text is returned. The result views the caller's characters, which must
// outlive it.
std::string_view CollectionOf(std::string_view path) { return path.substr(0, path.find('/')); }

std::string_view IdOf(std::string_view path) {
  const auto slash = path.find('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
}

std::optional<Document> ApplyWrite(const Document& current, const Write& write, Timestamp now) {
  Document after = current;
  after.path = write.path;
  after.updated = now;
  switch (write.kind) {
    case WriteKind::Delete:
      // A deleted document keeps its path and the time of deletion, but no fields.
      after.exists = false;
      after.fields.clear();
      return after;
    case WriteKind::Set:
      after.exists = true;
      after.fields = write.fields;
      break;
    case WriteKind::Update:
      if (!current.exists) return std::nullopt;
      // Update merges: {a:1, b:2} written with {b:3} gives {a:1, b:3}, where Set would leave only
      // {b:3}.
      for (const auto& [name, value] : write.fields) after.fields[name] = value;
      break;
  }
  // Placeholders take the same `now` as `updated`, so all the times set by one write agree.
  for (auto& [name, value] : after.fields)
    if (std::holds_alternative<ServerTimestamp>(value)) value = now;
  return after;
}

std::optional<std::string> GetString(const Fields& fields, const std::string& name) {
  return GetAs<std::string>(fields, name);
}
std::optional<std::int64_t> GetInt(const Fields& fields, const std::string& name) {
  return GetAs<std::int64_t>(fields, name);
}
std::optional<bool> GetBool(const Fields& fields, const std::string& name) { return GetAs<bool>(fields, name); }

}  // namespace memoria::protocol
