/*
 * Appends document JSON piece by piece to a string. AppendFieldsJson walks the map and sends names
 * and string values through AppendJsonString, and FieldsJson runs it on a fresh string.
 * DocumentJsonAround puts the remaining members around a fields text made beforehand, so that text
 * can be reused. The member order is written out by hand and has to stay alphabetical to match the
 * library's dump().
 */
#include "protocol/JsonText.h"

#include <charconv>
#include <cstdint>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace memoria::protocol {

namespace {

void AppendInt(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room. It writes no terminator, hence the append up to `end`.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // One byte of 0x80 or more hands the whole text to the library before anything is appended.
  // dump() throws on invalid UTF-8, and `out` is then unchanged.
  for (unsigned char c : text)
    if (c >= 0x80) {
      // Beyond ASCII the library also checks the UTF-8 (and refuses what is not): it writes
      // these few.
      out += nlohmann::json(std::string(text)).dump();
      return;
    }
  out += '"';
  std::size_t plain = 0;  // start of the stretch that needs no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the stretch before the escaped character: for a"b, i is 1, so a goes out first, then
    // \" and, after the loop, b.
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void AppendFieldsJson(std::string& out, const Fields& fields) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, name);
    // Each branch leaves the tagged object open; the brace after the visit closes it.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            out += ":{\"s\":";
            AppendJsonString(out, v);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            out += ":{\"i\":";
            AppendInt(out, v);
          } else if constexpr (std::is_same_v<T, bool>) {
            out += v ? ":{\"b\":true" : ":{\"b\":false";
          } else if constexpr (std::is_same_v<T, Timestamp>) {
            out += ":{\"t\":";
            AppendInt(out, v.micros);
          } else {
            out += ":{\"st\":true";
          }
        },
        value);
    out += '}';
  }
  out += '}';
}

std::string FieldsJson(const Fields& fields) {
  std::string out;
  out.reserve(64 + fields.size() * 40);
  AppendFieldsJson(out, fields);
  return out;
}

std::string DocumentJsonAround(const Document& doc, std::string_view fieldsJson) {
  std::string out;
  out.reserve(96 + doc.path.size() + (doc.exists ? fieldsJson.size() : 0));
  out += doc.exists ? "{\"exists\":true,\"fields\":" : "{\"exists\":false";
  if (doc.exists) out += fieldsJson;
  out += ",\"path\":";
  AppendJsonString(out, doc.path);
  out += ",\"updated\":";
  AppendInt(out, doc.updated.micros);
  out += ",\"version\":";
  AppendInt(out, doc.version);
  out += '}';
  return out;
}

}  // namespace memoria::protocol
