#pragma once
// The saved records as JSON, for inspecting files and for making files of any layout by hand.
// Members keep their stored order; dates are ISO-8601 text; level codes are object keys.
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/DatosAGuardar.h"
#include "data/DatosConfig.h"

namespace memoria {

nlohmann::ordered_json ToJson(const DatosAGuardar& datos);
nlohmann::ordered_json ToJson(const DatosConfig& config);

// A record read from JSON, and which of its members the JSON named (the others are to be left
// out of the file, as older layouts lack them).
template <class Record>
struct FromJson {
  Record record;
  std::vector<std::string> members;
};

// Both throw std::invalid_argument with a one-line reason: unknown member, wrong type, bad date.
FromJson<DatosAGuardar> DatosAGuardarFromJson(const nlohmann::ordered_json& json);
FromJson<DatosConfig> DatosConfigFromJson(const nlohmann::ordered_json& json);

}  // namespace memoria
