/*
 * Turns a Document into a stream of records, renumbering its objects on the way. Run gives the
 * root the first id and then drains a queue: writing an object walks its values, strings and value
 * types are written in place, and another object met for the first time gets an id, a reference
 * and a place in the queue. streamIds_ remembers what has been met, so shared objects and cycles
 * end as references. The counter and tables are not reset, so a Writer serves for a single Run.
 */
#include "data/nrbf/Encoder.h"

#include <deque>
#include <map>
#include <utility>

#include "data/nrbf/Primitives.h"
#include "data/nrbf/Wire.h"

namespace memoria::nrbf {
namespace {

using wire::ByteWriter;
using wire::RecordType;

// Inline value types recurse through WriteValueRecord, WriteObject and WriteClass, while queued
// objects do not. This bounds that recursion: 64 nested values pass and the next one throws.
constexpr int kMaxInlineDepth = 64;

[[noreturn]] void Malformed(const char* what) { throw std::invalid_argument(std::string("cannot encode: ") + what); }

class Writer {
 public:
  explicit Writer(const Document& doc) : doc_(doc) {}

  std::string Run() {
    if (!doc_.Root()) Malformed("no root object");
    // The root needs its stream id before anything is written, because the header carries it.
    const std::int32_t root = Assign(doc_.rootId);
    out_.Tag(RecordType::SerializedStreamHeader);
    out_.I32(root);
    out_.I32(-1);
    out_.I32(1);
    out_.I32(0);
    queue_.push_back(doc_.rootId);
    while (!queue_.empty()) {
      const std::int32_t id = queue_.front();
      queue_.pop_front();
      WriteObject(id);
    }
    out_.Tag(RecordType::MessageEnd);
    return out_.Take();
  }

 private:
  const Object& Get(std::int32_t id) const {
    const Object* object = doc_.Find(id);
    if (!object) Malformed("reference to a missing object");
    return *object;
  }

  // The counter advances whatever the sign, so magnitudes do not repeat: an object may get 1, a
  // library 2 and a boxed pair -3. Get throws on a missing object before a number is spent.
  std::int32_t Assign(std::int32_t docId) {
    const std::int32_t streamId = Get(docId).valueType ? -nextId_ : nextId_;
    ++nextId_;
    streamIds_.emplace(docId, streamId);
    return streamId;
  }

  // Writes the library record at the current position, so it has to run before the tag of the
  // record that names the library; otherwise it would land in the middle of that record.
  std::int32_t EnsureLibrary(const std::string& name) {
    const auto it = libraries_.find(name);
    if (it != libraries_.end()) return it->second;
    const std::int32_t id = nextId_++;
    libraries_.emplace(name, id);
    out_.Tag(RecordType::BinaryLibrary);
    out_.I32(id);
    out_.String(name);
    return id;
  }

  void WriteObject(std::int32_t docId) {
    const Object& object = Get(docId);
    const std::int32_t id = streamIds_.at(docId);
    switch (object.kind) {
      case ObjectKind::Class: WriteClass(object, id); return;
      case ObjectKind::String:
        out_.Tag(RecordType::BinaryObjectString);
        out_.I32(id);
        out_.String(object.text);
        return;
      case ObjectKind::Array: WriteArray(object, id); return;
    }
  }

  void WriteAdditionalInfo(const MemberType& t) {
    switch (t.binary) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray: out_.U8(static_cast<std::uint8_t>(t.primitive)); break;
      case BinaryType::SystemClass: out_.String(t.className); break;
      case BinaryType::Class:
        out_.String(t.className);
        // The lookup succeeds because EnsureLibrariesOf handled this type before the enclosing
        // record began.
        out_.I32(libraries_.at(t.library));
        break;
      default: break;
    }
  }

  void EnsureLibrariesOf(const MemberType& t) {
    if (t.binary == BinaryType::Class) EnsureLibrary(t.library);
  }

  // Stream id of the first record that carried an equal layout, if any.
  std::int32_t* SeenLayout(const ClassLayout& layout) {
    // Name and library narrow the search, but the whole layout must match. An empty dictionary
    // with three members and a filled one with four share a name and still need separate full
    // records.
    auto& candidates = layouts_[{layout.name, layout.library}];
    for (auto& [seen, id] : candidates)
      if (*seen == layout) return &id;
    return nullptr;
  }

  void WriteClass(const Object& object, std::int32_t id) {
    if (!object.layout) Malformed("class without layout");
    const ClassLayout& layout = *object.layout;
    const std::size_t count = layout.memberNames.size();
    // The member loop below indexes names, types and values by the same position, so their lengths
    // must agree.
    if (object.values.size() != count) Malformed("member count does not match the values");
    if (layout.memberTypes && layout.memberTypes->size() != count) Malformed("member count does not match the types");

    if (const std::int32_t* metadata = SeenLayout(layout)) {
      out_.Tag(RecordType::ClassWithId);
      out_.I32(id);
      out_.I32(*metadata);
    } else {
      std::int32_t library = 0;
      if (!layout.library.empty()) library = EnsureLibrary(layout.library);
      if (layout.memberTypes)
        for (const MemberType& t : *layout.memberTypes) EnsureLibrariesOf(t);
      const bool system = layout.library.empty();
      if (layout.memberTypes)
        out_.Tag(system ? RecordType::SystemClassWithMembersAndTypes : RecordType::ClassWithMembersAndTypes);
      else
        out_.Tag(system ? RecordType::SystemClassWithMembers : RecordType::ClassWithMembers);
      out_.I32(id);
      out_.String(layout.name);
      out_.I32(static_cast<std::int32_t>(count));
      for (const std::string& name : layout.memberNames) out_.String(name);
      if (layout.memberTypes) {
        for (const MemberType& t : *layout.memberTypes) out_.U8(static_cast<std::uint8_t>(t.binary));
        for (const MemberType& t : *layout.memberTypes) WriteAdditionalInfo(t);
      }
      if (!system) out_.I32(library);
      // Registered before the members are written, so a nested value with the same layout can
      // already use ClassWithId. The id kept is this object's own, negative for a boxed value
      // type.
      layouts_[{layout.name, layout.library}].emplace_back(object.layout, id);
    }

    for (std::size_t i = 0; i < count; ++i) {
      // A declared primitive is written raw, since the layout gives its type. Without memberTypes
      // each value becomes a record, and a primitive then carries its type byte.
      if (layout.memberTypes && (*layout.memberTypes)[i].binary == BinaryType::Primitive)
        WritePrimitive(out_, (*layout.memberTypes)[i].primitive, object.values[i]);
      else
        WriteValueRecord(object.values[i]);
    }
  }

  void WriteValueRecord(const Value& value) {
    if (std::holds_alternative<Null>(value)) {
      out_.Tag(RecordType::ObjectNull);
      return;
    }
    const Ref* ref = std::get_if<Ref>(&value);
    if (!ref) {
      const auto type = PrimitiveTypeOf(value);
      out_.Tag(RecordType::MemberPrimitiveTyped);
      out_.U8(static_cast<std::uint8_t>(*type));
      WritePrimitive(out_, *type, value);
      return;
    }
    const Object& target = Get(ref->id);
    // Covers objects already written, still queued or being written now, which is what stops
    // cycles.
    if (const auto it = streamIds_.find(ref->id); it != streamIds_.end()) {
      WriteReference(it->second);
      return;
    }
    const std::int32_t id = Assign(ref->id);
    if (target.kind == ObjectKind::String) {
      WriteObject(ref->id);
    } else if (target.valueType) {
      if (++inlineDepth_ > kMaxInlineDepth) Malformed("value types nested too deep");
      WriteObject(ref->id);
      --inlineDepth_;
    } else {
      // The reference goes out ahead of its object. Assign has already recorded the id, so a
      // second mention does not queue the object again.
      queue_.push_back(ref->id);
      WriteReference(id);
    }
  }

  void WriteReference(std::int32_t id) {
    out_.Tag(RecordType::MemberReference);
    out_.I32(id);
  }

  void WriteElementRecords(const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size();) {
      if (!std::holds_alternative<Null>(values[i])) {
        WriteValueRecord(values[i++]);
        continue;
      }
      // Five strings in a list of capacity 8 leave a run of 3, written as one record with a count
      // byte. That byte ends at 255, so 256 nulls take the 32-bit count.
      std::size_t run = 1;
      while (i + run < values.size() && std::holds_alternative<Null>(values[i + run])) ++run;
      if (run == 1) {
        out_.Tag(RecordType::ObjectNull);
      } else if (run < 256) {
        out_.Tag(RecordType::ObjectNullMultiple256);
        out_.U8(static_cast<std::uint8_t>(run));
      } else {
        out_.Tag(RecordType::ObjectNullMultiple);
        out_.I32(static_cast<std::int32_t>(run));
      }
      i += run;
    }
  }

  void WriteArray(const Object& object, std::int32_t id) {
    if (object.lengths.empty()) Malformed("array without dimensions");
    // Lengths 2 and 3 need six values; a zero length needs none.
    std::size_t total = 1;
    for (std::int32_t length : object.lengths) {
      if (length < 0) Malformed("negative array length");
      total *= static_cast<std::size_t>(length);
    }
    if (total != object.values.size()) Malformed("array length does not match its elements");

    const MemberType& element = object.element;
    // The short records below carry no shape or rank, so they suit only a plain one-dimensional
    // array. A dictionary's pair array has class elements and goes on to BinaryArray.
    const bool single = object.shape == ArrayShape::Single && object.lengths.size() == 1;
    if (single && element.binary == BinaryType::Primitive) {
      out_.Tag(RecordType::ArraySinglePrimitive);
      out_.I32(id);
      out_.I32(object.lengths[0]);
      out_.U8(static_cast<std::uint8_t>(element.primitive));
      for (const Value& v : object.values) WritePrimitive(out_, element.primitive, v);
      return;
    }
    if (single && (element.binary == BinaryType::String || element.binary == BinaryType::Object)) {
      out_.Tag(element.binary == BinaryType::String ? RecordType::ArraySingleString : RecordType::ArraySingleObject);
      out_.I32(id);
      out_.I32(object.lengths[0]);
      WriteElementRecords(object.values);
      return;
    }
    EnsureLibrariesOf(element);
    out_.Tag(RecordType::BinaryArray);
    out_.I32(id);
    out_.U8(static_cast<std::uint8_t>(object.shape));
    out_.I32(static_cast<std::int32_t>(object.lengths.size()));
    for (std::int32_t length : object.lengths) out_.I32(length);
    out_.U8(static_cast<std::uint8_t>(element.binary));
    WriteAdditionalInfo(element);
    if (element.binary == BinaryType::Primitive) {
      for (const Value& v : object.values) WritePrimitive(out_, element.primitive, v);
    } else {
      WriteElementRecords(object.values);
    }
  }

  // Held by reference, so the document must stay alive and unchanged during Run.
  const Document& doc_;
  ByteWriter out_;
  std::int32_t nextId_ = 1;
  // Document id to stream id, entered when an object is first met, not when it is written.
  std::map<std::int32_t, std::int32_t> streamIds_;
  std::deque<std::int32_t> queue_;
  std::map<std::string, std::int32_t> libraries_;
  // Each distinct layout under a name and library, with the stream id of the record that first
  // carried it.
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::shared_ptr<const ClassLayout>, std::int32_t>>>
      layouts_;
  int inlineDepth_ = 0;
};

}  // namespace

std::string Encode(const Document& document) { return Writer(document).Run(); }

}  // namespace memoria::nrbf
