#pragma once
// Reading and writing primitive values in their untyped wire form.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "data/nrbf/Model.h"
#include "data/nrbf/Wire.h"

namespace memoria::nrbf {

// True for the primitive codes that carry a value (not Null, not String, not the unused 4).
bool IsValuePrimitive(std::uint8_t code);

// Bytes one value occupies, or nullopt for the variable-length Char and Decimal.
std::optional<std::size_t> FixedSize(PrimitiveType type);

// Throws wire::FormatError on bad data.
Value ReadPrimitive(wire::ByteReader& in, PrimitiveType type);

// Throws std::invalid_argument when the value does not hold that primitive type.
void WritePrimitive(wire::ByteWriter& out, PrimitiveType type, const Value& value);

// The primitive type a value holds, if it holds one.
std::optional<PrimitiveType> PrimitiveTypeOf(const Value& value);

}  // namespace memoria::nrbf
