/*
 * Converts single primitive values between a byte stream and the Value variant. The PrimitiveType
 * passed in drives both directions: no type code is read or written here, so the caller must
 * already know the type and supply the same one each way. Reading picks the variant alternative
 * from that type, and writing insists on finding exactly that alternative. Bad input raises
 * wire::FormatError, while a wrong value from the caller raises std::invalid_argument.
 */
#include "data/nrbf/Primitives.h"

#include <stdexcept>
#include <type_traits>

namespace memoria::nrbf {
namespace {

// Matches the held alternative exactly, with no numeric conversion: a Value holding an int32 is
// refused for Int64. The returned reference points into the Value and lives no longer than it
// does.
template <class T>
const T& Expect(const Value& value) {
  if (const T* v = std::get_if<T>(&value)) return *v;
  throw std::invalid_argument("value does not match its declared primitive type");
}

// A Char has no length prefix, so its size comes from the lead byte: 0x41 stands alone, while 0xe2
// means three bytes, lead included.
std::string ReadUtf8Char(wire::ByteReader& in) {
  // Peeked, not consumed, because the lead byte is part of the text that Bytes() returns below.
  const std::uint8_t lead = in.PeekU8();
  std::size_t length = 1;
  if (lead >= 0xf0 && lead < 0xf8) length = 4;
  else if (lead >= 0xe0) length = 3;
  else if (lead >= 0xc0) length = 2;
  else if (lead >= 0x80) throw wire::FormatError("bad UTF-8 in a Char");
  return std::string(in.Bytes(length));
}

}  // namespace

bool IsValuePrimitive(std::uint8_t code) { return code >= 1 && code <= 16 && code != 4; }

std::optional<std::size_t> FixedSize(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte: return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16: return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single: return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::DateTime:
    case PrimitiveType::TimeSpan: return 8;
    // Null and String land here along with Char and Decimal, so nullopt does not imply that
    // ReadPrimitive accepts the type.
    default: return std::nullopt;
  }
}

// The C++ type named in each case decides which alternative the Value holds, and WritePrimitive
// and PrimitiveTypeOf depend on that choice. Changing a width or signedness here must be matched
// in both.
Value ReadPrimitive(wire::ByteReader& in, PrimitiveType type) {
  switch (type) {
    // Any nonzero byte reads as true, but true is written back as 1, so a stored 2 does not
    // survive a round trip.
    case PrimitiveType::Boolean: return in.U8() != 0;
    case PrimitiveType::Byte: return in.U8();
    case PrimitiveType::SByte: return in.Raw<std::int8_t>();
    case PrimitiveType::Int16: return in.Raw<std::int16_t>();
    case PrimitiveType::UInt16: return in.Raw<std::uint16_t>();
    case PrimitiveType::Int32: return in.Raw<std::int32_t>();
    case PrimitiveType::UInt32: return in.Raw<std::uint32_t>();
    case PrimitiveType::Int64: return in.Raw<std::int64_t>();
    case PrimitiveType::UInt64: return in.Raw<std::uint64_t>();
    case PrimitiveType::Single: return in.Raw<float>();
    case PrimitiveType::Double: return in.Raw<double>();
    // The 64 bits are kept as they are, without splitting them into fields, so writing them back
    // reproduces the same bytes.
    case PrimitiveType::DateTime: return DateTimeBits{in.Raw<std::uint64_t>()};
    case PrimitiveType::TimeSpan: return TimeSpanTicks{in.Raw<std::int64_t>()};
    case PrimitiveType::Char: return CharValue{ReadUtf8Char(in)};
    case PrimitiveType::Decimal: return DecimalText{in.String()};
    case PrimitiveType::Null:
    case PrimitiveType::String: break;
  }
  throw wire::FormatError("not a primitive value type");
}

// Expect runs before the writer is called, so a type mismatch throws with nothing appended for
// this value.
void WritePrimitive(wire::ByteWriter& out, PrimitiveType type, const Value& value) {
  switch (type) {
    case PrimitiveType::Boolean: out.U8(Expect<bool>(value) ? 1 : 0); return;
    case PrimitiveType::Byte: out.U8(Expect<std::uint8_t>(value)); return;
    case PrimitiveType::SByte: out.Raw(Expect<std::int8_t>(value)); return;
    case PrimitiveType::Int16: out.Raw(Expect<std::int16_t>(value)); return;
    case PrimitiveType::UInt16: out.Raw(Expect<std::uint16_t>(value)); return;
    case PrimitiveType::Int32: out.Raw(Expect<std::int32_t>(value)); return;
    case PrimitiveType::UInt32: out.Raw(Expect<std::uint32_t>(value)); return;
    case PrimitiveType::Int64: out.Raw(Expect<std::int64_t>(value)); return;
    case PrimitiveType::UInt64: out.Raw(Expect<std::uint64_t>(value)); return;
    case PrimitiveType::Single: out.Raw(Expect<float>(value)); return;
    case PrimitiveType::Double: out.Raw(Expect<double>(value)); return;
    case PrimitiveType::DateTime: out.Raw(Expect<DateTimeBits>(value).raw); return;
    case PrimitiveType::TimeSpan: out.Raw(Expect<TimeSpanTicks>(value).ticks); return;
    case PrimitiveType::Char: {
      const std::string& utf8 = Expect<CharValue>(value).utf8;
      // Only the byte count is checked. An empty text would write nothing, and the reader would
      // then take the next value's first byte as the lead byte.
      if (utf8.empty() || utf8.size() > 4) throw std::invalid_argument("a Char holds one UTF-8 character");
      for (char c : utf8) out.U8(static_cast<std::uint8_t>(c));
      return;
    }
    case PrimitiveType::Decimal: out.String(Expect<DecimalText>(value).text); return;
    case PrimitiveType::Null:
    case PrimitiveType::String: break;
  }
  throw std::invalid_argument("not a primitive value type");
}

std::optional<PrimitiveType> PrimitiveTypeOf(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::optional<PrimitiveType> {
        using T = std::decay_t<decltype(v)>;
        // The comparison is on exact types, which keeps bool, uint8 and int8 apart although they
        // convert to one another. An alternative without a branch gives nullopt, so a new
        // primitive alternative needs a line here too.
        if constexpr (std::is_same_v<T, bool>) return PrimitiveType::Boolean;
        else if constexpr (std::is_same_v<T, std::uint8_t>) return PrimitiveType::Byte;
        else if constexpr (std::is_same_v<T, std::int8_t>) return PrimitiveType::SByte;
        else if constexpr (std::is_same_v<T, std::int16_t>) return PrimitiveType::Int16;
        else if constexpr (std::is_same_v<T, std::uint16_t>) return PrimitiveType::UInt16;
        else if constexpr (std::is_same_v<T, std::int32_t>) return PrimitiveType::Int32;
        else if constexpr (std::is_same_v<T, std::uint32_t>) return PrimitiveType::UInt32;
        else if constexpr (std::is_same_v<T, std::int64_t>) return PrimitiveType::Int64;
        else if constexpr (std::is_same_v<T, std::uint64_t>) return PrimitiveType::UInt64;
        else if constexpr (std::is_same_v<T, float>) return PrimitiveType::Single;
        else if constexpr (std::is_same_v<T, double>) return PrimitiveType::Double;
        else if constexpr (std::is_same_v<T, CharValue>) return PrimitiveType::Char;
        else if constexpr (std::is_same_v<T, DecimalText>) return PrimitiveType::Decimal;
        else if constexpr (std::is_same_v<T, DateTimeBits>) return PrimitiveType::DateTime;
        else if constexpr (std::is_same_v<T, TimeSpanTicks>) return PrimitiveType::TimeSpan;
        else return std::nullopt;
      },
      value);
}

}  // namespace memoria::nrbf
