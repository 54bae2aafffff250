#pragma once
// Encodes a Document the way the .NET binary formatter lays a graph out: the root first, then
// every referenced object breadth-first in the order it was first met, ids from one counter
// shared with the libraries, strings inline where first used, boxed value types inline with
// negative ids, repeated classes as ClassWithId, and runs of null elements folded.
#include <stdexcept>
#include <string>

#include "data/nrbf/Model.h"

namespace memoria::nrbf {

// Throws std::invalid_argument when the document is malformed (a dangling reference, a value
// that does not fit its declared type, a cycle of value types).
std::string Encode(const Document& document);

}  // namespace memoria::nrbf
