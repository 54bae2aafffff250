/*
 * Supplies the byte-level writing and reading under the record format. ByteWriter appends to a
 * string that Take() hands over at the end; ByteReader walks a borrowed view with one cursor that
 * moves forward only. Multi-byte values are copied straight from and to memory, so both sides must
 * use the same fixed-width type. Reads past the end throw FormatError instead of returning partial
 * data.
 */
#pragma once
// Record tags and little-endian byte helpers shared by the encoder and the decoder.
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace memoria::nrbf::wire {

// Tag() writes these numbers directly into the stream, so they are part of the format and must not
// be renumbered.
enum class RecordType : std::uint8_t {
  SerializedStreamHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
};

// Raw() does no byte swapping: the int32 0x01020304 goes out as 04 03 02 01 only because the host
// stores it that way.
static_assert(std::endian::native == std::endian::little, "the byte helpers assume a little-endian host");

class ByteWriter {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void Tag(RecordType t) { U8(static_cast<std::uint8_t>(t)); }
  template <class T>
  void Raw(T v) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out_.append(bytes, sizeof(T));
  }
  void I32(std::int32_t v) { Raw(v); }
  // LengthPrefixedString: 7-bit varint byte count, then UTF-8.
  void String(std::string_view s) {
    if (s.size() > 0x7fffffffU) throw std::length_error("string too long for the stream");
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    // Low seven bits go first, with the high bit meaning more follow: 300 becomes 0xAC 0x02.
    while (n >= 0x80) {
      U8(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    U8(static_cast<std::uint8_t>(n));
    out_.append(s);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Thrown by ByteReader and the decoder for any malformed input; never escapes Decode().
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t Offset() const { return pos_; }
  std::size_t Remaining() const { return bytes_.size() - pos_; }

  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint8_t PeekU8() const {
    if (Remaining() < 1) throw FormatError("unexpected end of data");
    return static_cast<std::uint8_t>(bytes_[pos_]);
  }
  template <class T>
  T Raw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::int32_t I32() { return Raw<std::int32_t>(); }
  // The view points into the caller's buffer, so copy it if it must outlive that buffer.
  std::string_view Bytes(std::size_t n) {
    Need(n);
    std::string_view s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  std::string String() {
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = U8();
      // The fifth byte may add just bits 28 to 30, which caps the length at 0x7fffffff; a set
      // continuation bit also fails here, so the loop ends.
      if (shift == 28 && b > 0x07) throw FormatError("string length out of range");
      length |= static_cast<std::uint32_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) break;
    }
    return std::string(Bytes(length));
  }

 private:
  // Comparing with what remains avoids computing pos_ + n, which could overflow for a huge n.
  void Need(std::size_t n) const {
    if (Remaining() < n) throw FormatError("unexpected end of data");
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace memoria::nrbf::wire
