#pragma once
// In-memory form of a binary-formatter stream: a table of objects keyed by object id, each a
// class instance (named, typed members), a string or an array. Member values and array
// elements are primitives, null, or references to other objects by id, so shared objects and
// cycles are plain data here and whoever walks the graph decides how deep to go.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace memoria::nrbf {

// PrimitiveTypeEnumeration; the numbers are the wire values.
enum class PrimitiveType : std::uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

// BinaryTypeEnumeration; the numbers are the wire values.
enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

struct Null {
  bool operator==(const Null&) const = default;
};
// A reference to the object with this id in the same document.
struct Ref {
  std::int32_t id = 0;
  bool operator==(const Ref&) const = default;
};
// 64 bits as stored: ticks in the low 62, kind in the top 2.
struct DateTimeBits {
  std::uint64_t raw = 0;
  bool operator==(const DateTimeBits&) const = default;
};
struct TimeSpanTicks {
  std::int64_t ticks = 0;
  bool operator==(const TimeSpanTicks&) const = default;
};
// A UTF-16 code unit, carried as the UTF-8 text the stream holds for it.
struct CharValue {
  std::string utf8;
  bool operator==(const CharValue&) const = default;
};
// System.Decimal travels as its invariant text.
struct DecimalText {
  std::string text;
  bool operator==(const DecimalText&) const = default;
};

using Value = std::variant<Null, Ref, bool, std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, std::int32_t,
                           std::uint32_t, std::int64_t, std::uint64_t, float, double, CharValue, DecimalText,
                           DateTimeBits, TimeSpanTicks>;

// The declared type of a member or of an array's elements.
struct MemberType {
  BinaryType binary = BinaryType::Object;
  PrimitiveType primitive = PrimitiveType::Null;  // Primitive and PrimitiveArray only
  std::string className;                          // SystemClass and Class only
  std::string library;                            // Class only: the library's name

  static MemberType Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
  static MemberType PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
  static MemberType Of(BinaryType b) { return {b, PrimitiveType::Null, {}, {}}; }
  static MemberType SystemClass(std::string name) { return {BinaryType::SystemClass, PrimitiveType::Null, std::move(name), {}}; }
  static MemberType Class(std::string name, std::string library) {
    return {BinaryType::Class, PrimitiveType::Null, std::move(name), std::move(library)};
  }
  bool operator==(const MemberType&) const = default;
};

struct ClassLayout {
  std::string name;
  std::string library;  // empty for a system class (mscorlib)
  std::vector<std::string> memberNames;
  // Absent when the stream carried names only (ClassWithMembers, SystemClassWithMembers).
  std::optional<std::vector<MemberType>> memberTypes;

  std::optional<std::size_t> IndexOf(std::string_view member) const;
  bool operator==(const ClassLayout&) const = default;
};

enum class ObjectKind { Class, String, Array };

// Array shapes of BinaryArrayTypeEnumeration that we keep (offset variants are refused).
enum class ArrayShape : std::uint8_t { Single = 0, Jagged = 1, Rectangular = 2 };

struct Object {
  ObjectKind kind = ObjectKind::Class;
  // Boxed value types (KeyValuePair`2) are written inline where they are used and get negative ids.
  bool valueType = false;

  std::shared_ptr<const ClassLayout> layout;  // Class
  std::vector<Value> values;                  // Class: one per member; Array: the elements, row-major
  std::string text;                           // String

  MemberType element;                         // Array
  ArrayShape shape = ArrayShape::Single;      // Array
  std::vector<std::int32_t> lengths;          // Array: one per dimension

  const Value* Member(std::string_view name) const;
};

struct Document {
  std::int32_t rootId = 1;
  std::map<std::int32_t, Object> objects;

  const Object* Find(std::int32_t id) const;
  // The object a value refers to; nullptr for null, primitives and unknown ids.
  const Object* Deref(const Value& value) const;
  const Object* Root() const { return Find(rootId); }

  // Adds an object under the next free positive id and returns that id.
  std::int32_t Add(Object object);
  // Convenience for building documents to encode.
  std::int32_t AddString(std::string text);
};

}  // namespace memoria::nrbf
