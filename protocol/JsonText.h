#pragma once
// JSON text of documents written straight into a string, without building the JSON library's
// tree first: the server encodes every committed document, and this is most of what it costs.
// The bytes are exactly those of the tree's dump() (members sorted by name, the same escapes),
// so a text made here and one made through nlohmann-json are interchangeable.
#include <string>
#include <string_view>

#include "protocol/Document.h"

namespace memoria::protocol {

// `text` as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
// The fields object: {"Name":{"s":"..."},...}.
void AppendFieldsJson(std::string& out, const Fields& fields);
std::string FieldsJson(const Fields& fields);
// The document, given the text of its fields (FieldsJson; unused for a missing document).
std::string DocumentJsonAround(const Document& doc, std::string_view fieldsJson);

}  // namespace memoria::protocol
