/*
 * Builds the object graphs that List<string>, int[] and Dictionary<int, T> serialize to, and reads
 * such graphs back into plain vectors. The builders add strings, pairs and arrays to the Document
 * first and the object that refers to them last, because a Ref needs the id that Document::Add
 * hands out. Capacities and bucket counts are replayed from the element count, so they match what
 * adding one by one would give. The readers follow references through Document::Deref and throw
 * ShapeError when an object or value is not of the expected kind.
 */
#include "data/nrbf/DotNetCollections.h"

#include <array>
#include <memory>
#include <set>

namespace memoria::nrbf::dotnet {
namespace {

// System.Collections.HashHelpers.primes: the bucket counts a Dictionary grows through.
constexpr std::array<std::int32_t, 72> kPrimes = {
    3,       7,       11,      17,      23,      29,      37,      47,      59,      71,      89,      107,
    131,     163,     197,     239,     293,     353,     431,     521,     631,     761,     919,     1103,
    1327,    1597,    1931,    2333,    2801,    3371,    4049,    4861,    5839,    7013,    8419,    10103,
    12143,   14591,   17519,   21023,   25229,   30293,   36353,   43627,   52361,   62851,   75431,   90523,
    108631,  130363,  156437,  187751,  225307,  270371,  324449,  389357,  467237,  560689,  672827,  807403,
    968897,  1162687, 1395263, 1674319, 2009191, 2411033, 2893249, 3471899, 4166287, 4999559, 5999471, 7199369};

bool IsPrime(std::int64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  // Trial division by odd numbers up to the square root; d is 64-bit, so d * d does not overflow
  // for the values GetPrime passes.
  for (std::int64_t d = 3; d * d <= n; d += 2)
    if (n % d == 0) return false;
  return true;
}

// Takes the first table entry at or above min, so 0 gives 3 and 14 gives 17. Past the table it
// tries odd numbers upward from min and skips a prime that is one more than a multiple of 101, as
// HashHelpers does. min itself comes back when nothing below 0x7fffffff qualifies.
std::int64_t GetPrime(std::int64_t min) {
  for (std::int32_t p : kPrimes)
    if (p >= min) return p;
  for (std::int64_t i = min | 1; i < 0x7fffffff; i += 2)
    if (IsPrime(i) && (i - 1) % 101 != 0) return i;
  return min;
}

// The library stays empty, which marks a system class for the encoder. memberTypes is set even
// from an empty list, so a class without members still gets a typed record.
std::shared_ptr<const ClassLayout> Layout(std::string name, std::vector<std::string> names, std::vector<MemberType> types) {
  auto layout = std::make_shared<ClassLayout>();
  layout->name = std::move(name);
  layout->memberNames = std::move(names);
  layout->memberTypes = std::move(types);
  return layout;
}

// A missing member reads as 0, while a member that is present with another type, null included,
// throws.
std::int32_t Int32Member(const Object& object, std::string_view name) {
  const Value* v = object.Member(name);
  if (!v) return 0;
  if (const auto* i = std::get_if<std::int32_t>(v)) return *i;
  throw ShapeError(std::string(name) + " is not an Int32");
}

}  // namespace

// Two arguments give Generic[[T1, A1],[T2, A2]]: no space between the bracketed pairs, but one
// after the comma inside each.
std::string GenericName(std::string_view generic, const std::vector<std::pair<std::string_view, std::string_view>>& args) {
  std::string name(generic);
  name += '[';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) name += ',';
    name += '[';
    name += args[i].first;
    name += ", ";
    name += args[i].second;
    name += ']';
  }
  name += ']';
  return name;
}

std::string ListOfStringName() { return GenericName("System.Collections.Generic.List`1", {{kString, kMscorlib}}); }

std::string DictionaryName(std::string_view valueType, std::string_view valueAssembly) {
  return GenericName("System.Collections.Generic.Dictionary`2", {{kInt32, kMscorlib}, {valueType, valueAssembly}});
}

std::string KeyValuePairName(std::string_view valueType, std::string_view valueAssembly) {
  return GenericName("System.Collections.Generic.KeyValuePair`2", {{kInt32, kMscorlib}, {valueType, valueAssembly}});
}

std::string Int32ComparerName() {
  return GenericName("System.Collections.Generic.GenericEqualityComparer`1", {{kInt32, kMscorlib}});
}

std::int32_t ListCapacity(std::size_t count) {
  // An empty list has no slots. From one item on the capacity starts at 4 and doubles, so 5 items
  // give 8.
  if (count == 0) return 0;
  std::size_t capacity = 4;
  while (capacity < count) capacity *= 2;
  return static_cast<std::int32_t>(capacity);
}

std::int32_t DictionaryHashSize(std::size_t count) {
  if (count == 0) return 0;
  // The first size is 3, and growth happens on the add that finds the table full. Three entries
  // therefore still give 3, the fourth moves to GetPrime(6) = 7 and the eighth to GetPrime(14) =
  // 17.
  std::int64_t size = GetPrime(0);
  // Resized when an Add finds it full: to the first prime at or above twice the count.
  for (std::size_t added = 1; added < count; ++added)
    if (static_cast<std::int64_t>(added) == size) size = GetPrime(2 * size);
  return static_cast<std::int32_t>(size);
}

std::int32_t AddStringList(Document& doc, const std::vector<std::string>& items, std::optional<std::int32_t>& sharedEmptyArray) {
  // Built once and shared by lists in different documents, which works because the layout is
  // const.
  static const auto layout = Layout(ListOfStringName(), {"_items", "_size", "_version"},
                                    {MemberType::Of(BinaryType::StringArray), MemberType::Primitive(PrimitiveType::Int32),
                                     MemberType::Primitive(PrimitiveType::Int32)});
  std::int32_t itemsId = 0;
  // The id held here belongs to this doc, so a caller needs a separate optional for each document.
  // The first empty list fills it and later ones reuse it.
  if (items.empty() && sharedEmptyArray) {
    itemsId = *sharedEmptyArray;
  } else {
    Object array;
    array.kind = ObjectKind::Array;
    array.element = MemberType::Of(BinaryType::String);
    const std::int32_t capacity = ListCapacity(items.size());
    array.lengths = {capacity};
    for (const std::string& item : items) array.values.push_back(Ref{doc.AddString(item)});
    // Pads with nulls up to the capacity: three items give four slots, the last one null. _size
    // tells a reader where the real items end.
    array.values.resize(static_cast<std::size_t>(capacity), Null{});
    itemsId = doc.Add(std::move(array));
    if (items.empty()) sharedEmptyArray = itemsId;
  }
  Object list;
  list.layout = layout;
  const auto size = static_cast<std::int32_t>(items.size());
  // _version is set equal to _size, as if each item had cost one Add.
  list.values = {Ref{itemsId}, size, size};
  return doc.Add(std::move(list));
}

std::int32_t AddInt32Array(Document& doc, const std::vector<std::int32_t>& values) {
  Object array;
  array.kind = ObjectKind::Array;
  array.element = MemberType::Primitive(PrimitiveType::Int32);
  array.lengths = {static_cast<std::int32_t>(values.size())};
  array.values.assign(values.begin(), values.end());
  return doc.Add(std::move(array));
}

std::int32_t AddInt32KeyDictionary(Document& doc, std::string_view valueType, std::string_view valueAssembly,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& entries) {
  const std::string pairName = KeyValuePairName(valueType, valueAssembly);
  auto pairLayout = Layout(pairName, {"key", "value"},
                           {MemberType::Primitive(PrimitiveType::Int32),
                            MemberType::Class(std::string(valueType), std::string(valueAssembly))});

  Object comparer;
  comparer.layout = Layout(Int32ComparerName(), {}, {});
  const std::int32_t comparerId = doc.Add(std::move(comparer));

  std::vector<std::string> names = {"Version", "Comparer", "HashSize"};
  std::vector<MemberType> types = {MemberType::Primitive(PrimitiveType::Int32), MemberType::SystemClass(Int32ComparerName()),
                                   MemberType::Primitive(PrimitiveType::Int32)};
  Object dictionary;
  // These values follow the order of names and types above; they are matched by position.
  dictionary.values = {static_cast<std::int32_t>(entries.size()), Ref{comparerId},
                       DictionaryHashSize(entries.size())};
  if (!entries.empty()) {
    Object array;
    array.kind = ObjectKind::Array;
    array.element = MemberType::SystemClass(pairName);
    array.lengths = {static_cast<std::int32_t>(entries.size())};
    for (const auto& [key, valueId] : entries) {
      Object pair;
      // Makes the encoder write the pair inside the array with a negative id instead of queueing
      // it for later.
      pair.valueType = true;
      pair.layout = pairLayout;
      pair.values = {key, Ref{valueId}};
      array.values.push_back(Ref{doc.Add(std::move(pair))});
    }
    // An empty dictionary leaves this member out rather than storing null. Name, type and value
    // are appended together because the encoder rejects a class whose counts differ.
    names.push_back("KeyValuePairs");
    types.push_back(MemberType::SystemClass(pairName + "[]"));
    dictionary.values.push_back(Ref{doc.Add(std::move(array))});
  }
  dictionary.layout = Layout(DictionaryName(valueType, valueAssembly), std::move(names), std::move(types));
  return doc.Add(std::move(dictionary));
}

std::vector<std::string> ReadStringList(const Document& doc, const Object& list) {
  if (list.kind != ObjectKind::Class) throw ShapeError("a list is not an object");
  const Value* itemsValue = list.Member("_items");
  const std::int32_t size = Int32Member(list, "_size");
  // A list without an array is accepted as empty if its size is 0 or absent.
  if (!itemsValue || std::holds_alternative<Null>(*itemsValue)) {
    if (size != 0) throw ShapeError("list without items");
    return {};
  }
  const Object* items = doc.Deref(*itemsValue);
  if (!items || items->kind != ObjectKind::Array) throw ShapeError("list items are not an array");
  // The negative test comes first, since the cast would turn -1 into a huge count. Slots past
  // _size are spare capacity and are not read.
  if (size < 0 || static_cast<std::size_t>(size) > items->values.size()) throw ShapeError("bad list size");
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i) {
    const Value& v = items->values[i];
    if (std::holds_alternative<Null>(v)) continue;
    const Object* s = doc.Deref(v);
    if (!s || s->kind != ObjectKind::String) throw ShapeError("list item is not a string");
    out.push_back(s->text);
  }
  return out;
}

std::vector<std::int32_t> ReadInt32Array(const Object& array) {
  // The declared element type does not guarantee what the vector holds, so each value is checked
  // too. lengths is not consulted, so an array of several dimensions comes back flat in row-major
  // order.
  if (array.kind != ObjectKind::Array || array.element != MemberType::Primitive(PrimitiveType::Int32))
    throw ShapeError("not an Int32 array");
  std::vector<std::int32_t> out;
  out.reserve(array.values.size());
  for (const Value& v : array.values) {
    const auto* i = std::get_if<std::int32_t>(&v);
    if (!i) throw ShapeError("not an Int32 array");
    out.push_back(*i);
  }
  return out;
}

std::vector<std::pair<std::int32_t, const Object*>> ReadInt32KeyDictionary(const Document& doc, const Object& dictionary) {
  if (dictionary.kind != ObjectKind::Class) throw ShapeError("a dictionary is not an object");
  const Value* pairsValue = dictionary.Member("KeyValuePairs");
  // Matches the builder, which omits the member for an empty dictionary.
  if (!pairsValue || std::holds_alternative<Null>(*pairsValue)) return {};
  const Object* pairs = doc.Deref(*pairsValue);
  if (!pairs || pairs->kind != ObjectKind::Array) throw ShapeError("dictionary entries are not an array");
  std::vector<std::pair<std::int32_t, const Object*>> out;
  std::set<std::int32_t> keys;
  for (const Value& v : pairs->values) {
    const Object* pair = doc.Deref(v);
    if (!pair || pair->kind != ObjectKind::Class) throw ShapeError("dictionary entry is not a key and value");
    const Value* key = pair->Member("key");
    const Value* value = pair->Member("value");
    if (!key || !value || !std::holds_alternative<std::int32_t>(*key)) throw ShapeError("dictionary key is not an Int32");
    const std::int32_t k = std::get<std::int32_t>(*key);
    if (!keys.insert(k).second) throw ShapeError("dictionary key appears twice");
    // Deref gives nullptr for null, so null values are refused. The pointers returned lead into
    // doc.objects and must not outlive it.
    const Object* target = doc.Deref(*value);
    if (!target || target->kind != ObjectKind::Class) throw ShapeError("dictionary value is not an object");
    out.emplace_back(k, target);
  }
  return out;
}

}  // namespace memoria::nrbf::dotnet
