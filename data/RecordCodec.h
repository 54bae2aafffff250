#pragma once
// The saved records in the binary-formatter layout: class records named after the records,
// members stored by name with their types, collections in their .NET shapes. Reading matches
// members by name; a member the stream lacks reads as zero, false or absent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DatosAGuardar.h"
#include "data/DatosConfig.h"
#include "data/nrbf/Model.h"

namespace memoria {

inline constexpr std::string_view kRecordLibrary = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

enum class RecordKind { DatosAGuardar, DatosConfig };

// Member names in stored order.
const std::vector<std::string>& DatosAGuardarMembers();
const std::vector<std::string>& DatosConfigMembers();

// `members` picks which members to store (all when absent); the stored order stays the canonical
// one. Leaving members out makes the layouts older versions wrote.
nrbf::Document ToDocument(const DatosAGuardar& datos, const std::optional<std::vector<std::string>>& members = {});
nrbf::Document ToDocument(const DatosConfig& config, const std::optional<std::vector<std::string>>& members = {});

std::string EncodeDatosAGuardar(const DatosAGuardar& datos, const std::optional<std::vector<std::string>>& members = {});
std::string EncodeDatosConfig(const DatosConfig& config, const std::optional<std::vector<std::string>>& members = {});

template <class Record>
struct Decoded {
  std::optional<Record> record;
  std::string error;  // why it could not be read; empty on success
  explicit operator bool() const { return record.has_value(); }
};

// Which record a stream's root holds, matched on the class name's last part so that a record
// written under another namespace or assembly is still recognised.
std::optional<RecordKind> RecordKindOf(const nrbf::Document& doc);

Decoded<DatosAGuardar> DatosAGuardarFromDocument(const nrbf::Document& doc);
Decoded<DatosConfig> DatosConfigFromDocument(const nrbf::Document& doc);

Decoded<DatosAGuardar> DecodeDatosAGuardar(std::string_view bytes);
Decoded<DatosConfig> DecodeDatosConfig(std::string_view bytes);

}  // namespace memoria
