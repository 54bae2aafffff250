#pragma once
// The key-value preference store: ints, floats and strings under text keys, kept in one JSON file
// in the data folder. Saves are atomic; a file that cannot be read is set aside, not overwritten.
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace memoria {

class Logger;
class SaveFaults;

class Preferences {
 public:
  // `faults`, when given, hears of every failed save and every file set aside.
  Preferences(std::filesystem::path file, Logger& log, SaveFaults* faults = nullptr);

  // Reads the file; an unreadable or garbled one logs a warning, is renamed "<file>.bad" and the
  // store starts empty.
  void Load();

  int GetInt(const std::string& key, int fallback = 0) const;
  float GetFloat(const std::string& key, float fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const { return values_.contains(key); }
  void DeleteKey(const std::string& key);
  void DeleteAll();

  // Writes the store when it changed since the last write. Returns false if writing failed.
  bool Save();
  bool dirty() const { return dirty_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  std::filesystem::path file_;
  Logger& log_;
  SaveFaults* faults_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
};

}  // namespace memoria
