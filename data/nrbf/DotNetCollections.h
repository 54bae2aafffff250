#pragma once
// The shapes in which the .NET binary formatter stores List<string>, Dictionary<int, T> and
// int[]: type names, the capacity and bucket counts a .NET writer would have reached, and
// readers that check the shape of what a stream really holds.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/nrbf/Model.h"

namespace memoria::nrbf::dotnet {

inline constexpr std::string_view kMscorlib =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
inline constexpr std::string_view kInt32 = "System.Int32";
inline constexpr std::string_view kString = "System.String";

// "[[Type, Assembly]]" argument lists as they appear inside generic type names.
std::string GenericName(std::string_view generic, const std::vector<std::pair<std::string_view, std::string_view>>& args);
std::string ListOfStringName();
std::string DictionaryName(std::string_view valueType, std::string_view valueAssembly);
std::string KeyValuePairName(std::string_view valueType, std::string_view valueAssembly);
std::string Int32ComparerName();

// List<T>._items grows 0, 4, 8, 16, ... as items are added one by one.
std::int32_t ListCapacity(std::size_t count);
// Dictionary bucket count after adding `count` entries one by one (0 when empty).
std::int32_t DictionaryHashSize(std::size_t count);

// Thrown by the readers when a stream's object does not have the expected shape.
struct ShapeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builders. `sharedEmptyArray` holds the one empty string[] all empty lists point to, as .NET does.
std::int32_t AddStringList(Document& doc, const std::vector<std::string>& items, std::optional<std::int32_t>& sharedEmptyArray);
std::int32_t AddInt32Array(Document& doc, const std::vector<std::int32_t>& values);
// Entries in insertion order; each value is a reference to an object already in `doc`.
std::int32_t AddInt32KeyDictionary(Document& doc, std::string_view valueType, std::string_view valueAssembly,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& entries);

// Readers; null elements of a string list are dropped.
std::vector<std::string> ReadStringList(const Document& doc, const Object& list);
std::vector<std::int32_t> ReadInt32Array(const Object& array);
// (key, value object) pairs in stream order; duplicate keys are refused as .NET refuses them.
std::vector<std::pair<std::int32_t, const Object*>> ReadInt32KeyDictionary(const Document& doc, const Object& dictionary);

}  // namespace memoria::nrbf::dotnet
