#include "modes/LevelItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Engine.h"

namespace memoria {

std::string LevelItem::Problem() const {
  if (filas < 1 || columnas < 1) return "tamaño de tablero inválido";
  // In 64 bits: a list may name any int, and the product must not wrap into a small board.
  const long long cells = static_cast<long long>(filas) * columnas;
  if (cells > 72) return "más de 72 celdas";
  if (tableroDef.empty()) return cells % 2 == 0 ? "" : "cantidad impar de cartas";
  if (static_cast<long long>(tableroDef.size()) != cells) return "la plantilla no tiene filas x columnas valores";
  int dealt = 0;
  std::vector<int> fixed(36, 0);
  for (int code : tableroDef) {
    if (code == 99) ++dealt;
    else if (code >= 0 && code < 36) ++fixed[static_cast<std::size_t>(code)];
    else if (code >= 0) return "código de carta fuera de rango: " + std::to_string(code);
  }
  if (dealt % 2 != 0) return "cantidad impar de cartas repartidas";
  if (dealt / 2 > 36) return "demasiadas cartas repartidas";
  for (int n : fixed)
    if (n % 2 != 0) return "un motivo fijo sin su pareja";
  return "";
}

namespace {

// A fractional number too big for the int or float member it fills is undefined behaviour when
// converted, not an error the reader reports: such a list is refused before it is read.
bool NumbersFit(const nlohmann::json& j) {
  if (j.is_number_float()) {
    const double v = j.get<double>();
    return std::isfinite(v) && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  }
  if (j.is_structured())
    for (const auto& item : j)
      if (!NumbersFit(item)) return false;
  return true;
}

}  // namespace

std::optional<LevelItemList> LevelItemList::Parse(const std::string& json, std::string* error) {
  // Text that is not JSON passes this test on purpose, so that FromJson handles it and fills in
  // the error.
  if (const auto doc = nlohmann::json::parse(json, nullptr, false); !doc.is_discarded() && !NumbersFit(doc)) {
    if (error) *error = "un número fuera de rango";
    return std::nullopt;
  }
  auto list = FromJson<LevelItemList>(json, error);
  if (list && list->levelList.empty()) {
    if (error) *error = "la lista no tiene niveles";
    return std::nullopt;
  }
  return list;
}

std::optional<LevelItemList> LevelItemList::Load(Engine& engine, const std::string& path) {
  const auto text = engine.resources().LoadText(path);
  if (!text) return std::nullopt;  // the resources logged it
  std::string error;
  auto list = Parse(text->text, &error);
  if (!list) engine.log().Errorf("Lista de niveles '{}' inválida: {}", path, error);
  return list;
}

}  // namespace memoria
