/*
 * Keeps typed values in a map in memory and mirrors them to a JSON file in which each key holds an
 * object with a type tag "t" and a value "v". Load replaces the map with the file's contents, the
 * getters and setters touch only the map, and Save writes the whole map back. A dirty flag links
 * the two sides: changes raise it, and Load or a successful Save lowers it.
 */
#include "engine/Preferences.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/SaveFaults.h"

namespace memoria {

// Reads nothing yet: the store is empty until Load. The logger and the optional fault listener are
// kept by reference, so both must outlive the store.
Preferences::Preferences(std::filesystem::path file, Logger& log, SaveFaults* faults)
    : file_(std::move(file)), log_(log), faults_(faults) {}

void Preferences::Load() {
  values_.clear();
  dirty_ = false;
  RemoveStaleTemporaries(file_);

  // Loading is all or nothing: one bad entry ends here, and the clear also drops the entries read
  // before it.
  auto setAside = [this](const std::string& why) {
    const auto aside = SetAsideBadFile(file_);
    log_.Warningf("Preferencias ilegibles ({}): se empieza sin valores; el archivo quedó en {}", why,
                  aside.empty() ? file_.string() + " (no se pudo renombrar)" : aside.string());
    values_.clear();
    if (faults_) faults_->Report(SaveFaults::Kind::SetAside);
  };

  ReadFailure failure = ReadFailure::None;
  const auto bytes = ReadWholeFile(file_, kReadLimitBytes, &failure);
  // Nothing there, or a link that leads nowhere: a first start.
  if (!bytes && failure == ReadFailure::Absent) return;
  if (!bytes) return setAside("no se puede leer");
  const auto doc = nlohmann::json::parse(*bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return setAside("no es JSON válido");
  for (const auto& [key, entry] : doc.items()) {
    if (!entry.is_object() || !entry.contains("t") || !entry.contains("v")) return setAside("entrada mal formada: " + key);
    const auto& type = entry["t"];
    const auto& value = entry["v"];
    // The tag and the JSON type must agree. An "i" entry holding 3.0 is refused, while an "f"
    // entry holding 3 loads as 3.0f.
    if (type == "i" && value.is_number_integer()) {
      values_[key] = value.get<int>();
    } else if (type == "f" && value.is_number() && std::isfinite(value.get<float>())) {
      values_[key] = value.get<float>();
    } else if (type == "s" && value.is_string()) {
      values_[key] = value.get<std::string>();
    } else {
      return setAside("valor de tipo inesperado: " + key);
    }
  }
}

int Preferences::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // The stored type must match exactly, with no conversion: after SetFloat("k", 2), GetInt("k", 7)
  // returns 7.
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

void Preferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  dirty_ = true;
}
void Preferences::SetFloat(const std::string& key, float value) {
  values_[key] = value;
  dirty_ = true;
}
void Preferences::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}
// Or-ing keeps an earlier unsaved change pending when the key deleted here does not exist.
void Preferences::DeleteKey(const std::string& key) { dirty_ |= values_.erase(key) > 0; }
void Preferences::DeleteAll() {
  dirty_ |= !values_.empty();
  values_.clear();
}

bool Preferences::Save() {
  if (!dirty_) return true;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<int>(&value)) doc[key] = {{"t", "i"}, {"v", *i}};
    else if (auto* f = std::get_if<float>(&value)) {
      // JSON has no infinity or NaN: written, it would read back as null and cost every value.
      if (std::isfinite(*f)) doc[key] = {{"t", "f"}, {"v", *f}};
    }
    else doc[key] = {{"t", "s"}, {"v", std::get<std::string>(value)}};
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // The replace handler swaps invalid UTF-8 in a string for a replacement character; the default
  // handler would throw.
  const std::string error = WriteFileAtomically(file_, doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!error.empty()) {
    log_.Errorf("No se pudieron guardar las preferencias: {}", error);
    if (faults_) faults_->Report(SaveFaults::Kind::SaveFailed);
    // The dirty flag stays set, so the next Save tries again.
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace memoria
