/*
 * Decodes a binary-formatter stream into a flat Document of objects keyed by id. Parser reads the
 * header, then consumes tagged records until the end marker, recursing when an object appears
 * inline in another's value slot. Nested objects go into the same table and leave a Ref in the
 * slot. Libraries and class layouts are remembered as they appear, because later records name them
 * by id. Counts are checked against the slot limit, and where possible the bytes left, before
 * memory is reserved. Any format error unwinds to Decode, which returns its text and offset.
 */
#include "data/nrbf/Decoder.h"

#include <algorithm>
#include <map>
#include <memory>

#include "data/nrbf/Primitives.h"
#include "data/nrbf/Wire.h"

namespace memoria::nrbf {
namespace {

using wire::ByteReader;
using wire::FormatError;
using wire::RecordType;

// Good for one Run, which moves the document out. It keeps a reference to the limits, so they have
// to outlive it.
class Parser {
 public:
  Parser(std::string_view bytes, const DecodeLimits& limits) : in_(bytes), limits_(limits) {}

  Document Run() {
    ReadHeader();
    for (;;) {
      const auto type = static_cast<RecordType>(in_.U8());
      if (type == RecordType::MessageEnd) break;
      if (type == RecordType::BinaryLibrary) {
        ReadLibrary();
        continue;
      }
      // The returned id is not needed at the top level, since the object is already in the
      // document.
      ReadObjectRecord(type, 0);
    }
    if (!doc_.Find(doc_.rootId)) throw FormatError("the root object is missing");
    // A reference may name an object that appears later in the stream, so references can only be
    // checked once everything has been read.
    CheckReferences();
    return std::move(doc_);
  }

  // After a failure this is where the reader stopped, which can be just past the bytes at fault.
  std::size_t Offset() const { return in_.Offset(); }

 private:
  void ReadHeader() {
    if (static_cast<RecordType>(in_.U8()) != RecordType::SerializedStreamHeader)
      throw FormatError("not a serialization stream");
    doc_.rootId = in_.I32();
    in_.I32();  // header id, unused
    const std::int32_t major = in_.I32();
    const std::int32_t minor = in_.I32();
    if (major != 1 || minor != 0) throw FormatError("unsupported stream version");
  }

  void ReadLibrary() {
    const std::int32_t id = in_.I32();
    std::string name = in_.String();
    if (!libraries_.emplace(id, std::move(name)).second) throw FormatError("library id used twice");
  }

  const std::string& LibraryName(std::int32_t id) const {
    const auto it = libraries_.find(id);
    if (it == libraries_.end()) throw FormatError("unknown library id");
    return it->second;
  }

  // Charges values and objects against one budget for the whole stream. Comparing with what is
  // left avoids overflow in a sum: with a limit of 10 and 7 used, 4 is refused because only 3
  // remain. slotsUsed_ therefore never passes the limit.
  void Spend(std::size_t slots) {
    if (slots > limits_.maxSlots - slotsUsed_) throw FormatError("too many values");
    slotsUsed_ += slots;
  }

  // Refuses a taken id before the body is read. Negative ids are let through, as Store gives them
  // a meaning.
  std::int32_t NewObjectId() {
    const std::int32_t id = in_.I32();
    if (id == 0) throw FormatError("object id 0");
    if (doc_.objects.count(id)) throw FormatError("object id used twice");
    return id;
  }

  Object& Store(std::int32_t id, Object object) {
    // The sign of the id carries information: a negative one marks an instance of a value type.
    object.valueType = id < 0;
    // The object itself costs a slot, so a stream of empty objects is bounded too.
    Spend(1);
    // Nested records are stored before their container, so the id is checked again here.
    const auto [it, added] = doc_.objects.emplace(id, std::move(object));
    if (!added) throw FormatError("object id used twice");
    return it->second;
  }

  // Reads the record whose tag was just consumed, if it is one that defines an object, and
  // returns the object's id.
  std::int32_t ReadObjectRecord(RecordType type, int depth) {
    // Nested objects are read by recursion, so this limit is what keeps deep nesting from
    // exhausting the stack.
    if (depth > limits_.maxDepth) throw FormatError("nesting too deep");
    switch (type) {
      case RecordType::ClassWithId: return ReadClassWithId(depth);
      case RecordType::SystemClassWithMembers: return ReadClass(depth, false, false);
      case RecordType::ClassWithMembers: return ReadClass(depth, true, false);
      case RecordType::SystemClassWithMembersAndTypes: return ReadClass(depth, false, true);
      case RecordType::ClassWithMembersAndTypes: return ReadClass(depth, true, true);
      case RecordType::BinaryObjectString: {
        const std::int32_t id = NewObjectId();
        Object object;
        object.kind = ObjectKind::String;
        // A string is an object with its own id, so a slot holding one gets a Ref and the text
        // stays here.
        object.text = in_.String();
        Store(id, std::move(object));
        return id;
      }
      case RecordType::ArraySinglePrimitive: return ReadArraySinglePrimitive();
      case RecordType::ArraySingleObject: return ReadArraySingle(depth, MemberType::Of(BinaryType::Object));
      case RecordType::ArraySingleString: return ReadArraySingle(depth, MemberType::Of(BinaryType::String));
      case RecordType::BinaryArray: return ReadBinaryArray(depth);
      default: throw FormatError("unexpected record type");
    }
  }

  // Reads a class record that carries its own layout. The flags say which optional parts follow
  // the names; the types come before the library id in the stream, so the two reads cannot be
  // swapped.
  std::int32_t ReadClass(int depth, bool hasLibrary, bool hasTypes) {
    const std::int32_t id = NewObjectId();
    auto layout = std::make_shared<ClassLayout>();
    layout->name = in_.String();
    const std::int32_t count = in_.I32();
    // Each name takes at least its length byte, so a count above the bytes left cannot be genuine.
    // Checking this first keeps a damaged count from driving the reserve below.
    if (count < 0 || static_cast<std::size_t>(count) > limits_.maxMembers ||
        static_cast<std::size_t>(count) > in_.Remaining())
      throw FormatError("bad member count");
    layout->memberNames.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) layout->memberNames.push_back(in_.String());
    if (hasTypes) layout->memberTypes = ReadMemberTypes(static_cast<std::size_t>(count));
    if (hasLibrary) layout->library = LibraryName(in_.I32());
    // Registered before the values are read, because a nested object of the same class may already
    // refer to this layout by id.
    layouts_[id] = layout;
    return ReadClassValues(id, std::move(layout), depth);
  }

  // A further instance of a known class gives only its own id and that of an earlier object with
  // the layout. The shared layout is registered under the new id as well, so later records may
  // name either one.
  std::int32_t ReadClassWithId(int depth) {
    const std::int32_t id = NewObjectId();
    const auto it = layouts_.find(in_.I32());
    if (it == layouts_.end()) throw FormatError("class metadata id not seen before");
    std::shared_ptr<const ClassLayout> layout = it->second;
    layouts_[id] = layout;
    return ReadClassValues(id, std::move(layout), depth);
  }

  std::vector<MemberType> ReadMemberTypes(std::size_t count) {
    std::vector<MemberType> types(count);
    // The stream lists the type codes of all members first and their extra details afterwards, so
    // this takes two passes. For a primitive and a class member the order is code, code, primitive
    // type, class name, library id.
    for (auto& t : types) {
      const std::uint8_t code = in_.U8();
      if (code > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) throw FormatError("bad binary type");
      t.binary = static_cast<BinaryType>(code);
    }
    for (auto& t : types) ReadAdditionalInfo(t);
    return types;
  }

  void ReadAdditionalInfo(MemberType& t) {
    switch (t.binary) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray: t.primitive = ReadPrimitiveCode(); break;
      case BinaryType::SystemClass: t.className = in_.String(); break;
      case BinaryType::Class:
        t.className = in_.String();
        t.library = LibraryName(in_.I32());
        break;
      // The remaining types have no details in the stream, so nothing may be consumed for them.
      default: break;
    }
  }

  PrimitiveType ReadPrimitiveCode() {
    const std::uint8_t code = in_.U8();
    if (!IsValuePrimitive(code)) throw FormatError("bad primitive type");
    return static_cast<PrimitiveType>(code);
  }

  // Reads one value per member, in layout order. The object is stored only after its values, so
  // nested objects enter the document before it.
  std::int32_t ReadClassValues(std::int32_t id, std::shared_ptr<const ClassLayout> layout, int depth) {
    const std::size_t count = layout->memberNames.size();
    // Each value takes at least one byte, either a tag or primitive data, so this check and the
    // budget both come before the reserve.
    if (count > in_.Remaining()) throw FormatError("class values run past the end");
    Spend(count);
    Object object;
    object.kind = ObjectKind::Class;
    object.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Only members declared primitive are stored as bare bytes. All others, and every member of
      // a layout without types, start with a record tag.
      if (layout->memberTypes && (*layout->memberTypes)[i].binary == BinaryType::Primitive)
        object.values.push_back(ReadPrimitive(in_, (*layout->memberTypes)[i].primitive));
      else
        object.values.push_back(ReadValueRecord(depth + 1));
    }
    object.layout = std::move(layout);
    Store(id, std::move(object));
    return id;
  }

  // A record in a value slot: null, a reference, a typed primitive, or an inline object.
  Value ReadValueRecord(int depth) {
    for (;;) {
      const auto type = static_cast<RecordType>(in_.U8());
      switch (type) {
        case RecordType::ObjectNull: return Null{};
        case RecordType::MemberReference: return Ref{in_.I32()};
        case RecordType::MemberPrimitiveTyped: return ReadPrimitive(in_, ReadPrimitiveCode());
        // A library may be declared just before the object that needs it, even inside a slot. It
        // fills no slot, so the loop goes on to the next record.
        case RecordType::BinaryLibrary: ReadLibrary(); continue;
        default: return Ref{ReadObjectRecord(type, depth)};
      }
    }
  }

  // Passing 0 skips the size check. Arrays of records need that, because a run of nulls lets a few
  // bytes stand for many elements.
  std::int32_t ReadArrayLength(std::size_t minBytesEach) {
    const std::int32_t length = in_.I32();
    if (length < 0) throw FormatError("negative array length");
    const auto n = static_cast<std::size_t>(length);
    if (minBytesEach > 0 && n > in_.Remaining() / minBytesEach) throw FormatError("array runs past the end");
    return length;
  }

  std::int32_t ReadArraySinglePrimitive() {
    const std::int32_t id = NewObjectId();
    const std::int32_t length = in_.I32();
    const PrimitiveType type = ReadPrimitiveCode();
    if (length < 0) throw FormatError("negative array length");
    const auto n = static_cast<std::size_t>(length);
    // Primitives cannot be folded, so the length is bounded by the bytes left. With 10 bytes left
    // and a 4-byte type, 10 / 4 gives 2 and a length of 3 is refused. Types without a fixed size
    // count as one byte each.
    if (n > in_.Remaining() / FixedSize(type).value_or(1)) throw FormatError("array runs past the end");
    Spend(n);
    Object object;
    object.kind = ObjectKind::Array;
    object.element = MemberType::Primitive(type);
    object.lengths = {length};
    object.values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) object.values.push_back(ReadPrimitive(in_, type));
    Store(id, std::move(object));
    return id;
  }

  std::int32_t ReadArraySingle(int depth, MemberType element) {
    const std::int32_t id = NewObjectId();
    const std::int32_t length = ReadArrayLength(0);
    Object object;
    object.kind = ObjectKind::Array;
    object.element = std::move(element);
    object.lengths = {length};
    ReadElementRecords(object.values, static_cast<std::size_t>(length), depth);
    Store(id, std::move(object));
    return id;
  }

  // Elements that are records; runs of nulls may be folded into one record.
  void ReadElementRecords(std::vector<Value>& values, std::size_t count, int depth) {
    Spend(count);
    // The count need not be backed by bytes, so only as much is reserved as the remaining input
    // could fill singly; longer runs of nulls grow the vector as they come.
    values.reserve(std::min(count, in_.Remaining()));
    while (values.size() < count) {
      // The tag is only peeked at because ReadValueRecord consumes its own; it is taken here just
      // for runs of nulls.
      const auto type = static_cast<RecordType>(in_.PeekU8());
      if (type == RecordType::ObjectNullMultiple256 || type == RecordType::ObjectNullMultiple) {
        in_.U8();
        const std::int64_t run = type == RecordType::ObjectNullMultiple256 ? in_.U8() : in_.I32();
        // A run has to advance and stay within the array. With 3 of 5 elements read, 1 or 2 nulls
        // are accepted, while 0 or 3 are refused.
        if (run <= 0 || static_cast<std::uint64_t>(run) > count - values.size())
          throw FormatError("bad run of nulls");
        values.insert(values.end(), static_cast<std::size_t>(run), Null{});
      } else {
        values.push_back(ReadValueRecord(depth + 1));
      }
    }
  }

  // Reads the general array form, in which shape, rank, lengths and element type are all spelled
  // out. Values of a rectangular array end up in one flat list whose size is the product of the
  // lengths.
  std::int32_t ReadBinaryArray(int depth) {
    const std::int32_t id = NewObjectId();
    const std::uint8_t shape = in_.U8();
    if (shape > static_cast<std::uint8_t>(ArrayShape::Rectangular)) throw FormatError("unsupported array shape");
    const std::int32_t rank = in_.I32();
    if (rank < 1 || rank > limits_.maxRank) throw FormatError("bad array rank");
    Object object;
    object.kind = ObjectKind::Array;
    object.shape = static_cast<ArrayShape>(shape);
    if (object.shape != ArrayShape::Rectangular && rank != 1) throw FormatError("bad array rank");
    std::size_t total = 1;
    for (std::int32_t i = 0; i < rank; ++i) {
      const std::int32_t length = ReadArrayLength(0);
      object.lengths.push_back(length);
      // Dividing the limit avoids overflow in the product. With a limit of 1000 and lengths 50 and
      // 30, 1000 / 30 is 33, and 50 exceeds it. A zero length is skipped to avoid dividing by
      // zero, and makes the total 0.
      if (length != 0 && total > limits_.maxSlots / static_cast<std::size_t>(length))
        throw FormatError("too many values");
      total *= static_cast<std::size_t>(length);
    }
    const std::uint8_t code = in_.U8();
    if (code > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) throw FormatError("bad binary type");
    object.element.binary = static_cast<BinaryType>(code);
    ReadAdditionalInfo(object.element);
    // Primitive elements are bare bytes and so follow the same size rule as the single primitive
    // array; anything else is read as tagged records.
    if (object.element.binary == BinaryType::Primitive) {
      if (total > in_.Remaining() / FixedSize(object.element.primitive).value_or(1))
        throw FormatError("array runs past the end");
      Spend(total);
      object.values.reserve(total);
      for (std::size_t i = 0; i < total; ++i) object.values.push_back(ReadPrimitive(in_, object.element.primitive));
    } else {
      ReadElementRecords(object.values, total, depth);
    }
    Store(id, std::move(object));
    return id;
  }

  void CheckReferences() const {
    for (const auto& [id, object] : doc_.objects)
      for (const Value& v : object.values)
        if (const Ref* ref = std::get_if<Ref>(&v); ref && !doc_.Find(ref->id))
          throw FormatError("reference to an object that is not in the stream");
  }

  ByteReader in_;
  const DecodeLimits& limits_;
  Document doc_;
  std::map<std::int32_t, std::string> libraries_;
  // Keyed by the id of the object that brought or reused the layout, not by a separate class id.
  // Shared because many objects can point to one layout.
  std::map<std::int32_t, std::shared_ptr<const ClassLayout>> layouts_;
  std::size_t slotsUsed_ = 0;
};

}  // namespace

DecodeResult Decode(std::string_view bytes, const DecodeLimits& limits) {
  Parser parser(bytes, limits);
  DecodeResult result;
  // Only format errors are turned into a result; other exceptions, such as running out of memory,
  // pass through to the caller. The document is assigned only when the whole run succeeds.
  try {
    result.document = parser.Run();
  } catch (const FormatError& e) {
    result.error = e.what();
    result.errorOffset = parser.Offset();
  }
  return result;
}

}  // namespace memoria::nrbf
