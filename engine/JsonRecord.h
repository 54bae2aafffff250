#pragma once
// Plain records to and from JSON with their members in declaration order. Members missing from
// the text keep their default values, as a record serializer of an engine does.
//
//   struct LevelItem { int filas = 0; int columnas = 0; };
//   MEMORIA_JSON_RECORD(LevelItem, filas, columnas)
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace memoria {

using OrderedJson = nlohmann::ordered_json;

#define MEMORIA_JSON_RECORD(Type, ...) NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Type, __VA_ARGS__)

template <class T>
std::string ToJson(const T& record, int indent = -1) {
  OrderedJson j = record;
  return j.dump(indent, ' ', false, OrderedJson::error_handler_t::replace);
}

// nullopt (with the reason in `error`) when the text is not JSON or does not fit the record.
template <class T>
std::optional<T> FromJson(std::string_view text, std::string* error = nullptr) {
  const OrderedJson j = OrderedJson::parse(text, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "no es JSON válido";
    return std::nullopt;
  }
  try {
    return j.template get<T>();
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace memoria
