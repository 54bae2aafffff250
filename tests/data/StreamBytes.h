/*
 * Builds test streams by appending primitive values and framing records to one string, through
 * calls that return the builder so they can be chained; nothing checks the order, so the caller
 * must follow the format.
 */
#pragma once
// Builds binary-formatter bytes by hand, record by record, independently of our encoder.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace memoria::testing {

class StreamBytes {
 public:
  StreamBytes& U8(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  StreamBytes& I32(std::int32_t v) { return Raw(v); }
  StreamBytes& U64(std::uint64_t v) { return Raw(v); }
  StreamBytes& F32(float v) { return Raw(v); }
  // The length goes first, seven bits per byte from the lowest, with the top bit set while more
  // follow: 300 becomes AC 02, and an empty string a single 00.
  StreamBytes& Str(std::string_view s) {
    std::size_t n = s.size();
    while (n >= 0x80) {
      U8(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    U8(static_cast<std::uint8_t>(n));
    bytes_.append(s);
    return *this;
  }
  StreamBytes& Append(std::string_view raw) {
    bytes_.append(raw);
    return *this;
  }
  // SerializationHeader with root id 1.
  StreamBytes& Header(std::int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
  StreamBytes& Library(std::int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }
  StreamBytes& End() { return U8(11); }

  const std::string& Bytes() const { return bytes_; }

 private:
  // Copies the value's bytes in the machine's own order.
  template <class T>
  StreamBytes& Raw(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes_.append(b, sizeof(T));
    return *this;
  }
  std::string bytes_;
};

}  // namespace memoria::testing
