/*
 * Supplies what a benchmark needs around its measuring: a level to play, a place to put it and a
 * summary of the times. A benchmark makes a temporary folder, chooses a level from the shipped
 * list or falls back to a built-in one, turns its levels into list JSON and writes that into the
 * folder. Later it passes its samples to the summary. The functions share no state and are inline,
 * so several source files can include them.
 */
#pragma once
// What both benchmarks share: the level they play, temporary folders and figures.
#include <fmt/core.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace memoria::bench {

namespace fs = std::filesystem;

// mkdtemp overwrites the six X in place, which is why the path is built in a writable string that
// then holds the real folder name. An empty path means failure; the caller has to test for it and
// to remove the folder afterwards.
inline fs::path MakeTempDir(const char* tag) {
  std::string pattern = (fs::temp_directory_path() / fmt::format("memoria-bench-{}-XXXXXX", tag)).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The folders are made first because an ofstream does not create them. An existing file is
// replaced.
inline void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// No value means the file could not be opened; an empty file gives an empty string.
inline std::optional<std::string> ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A level of 72 cards: every one of the 9 x 8 cells holds a card.
inline bool SeventyTwoCards(const nlohmann::json& level) {
  // A missing key counts as 0, which makes the product 0 and rejects the level.
  const int cells = level.value("filas", 0) * level.value("columnas", 0);
  if (cells != 72) return false;
  const auto def = level.value("tableroDef", std::vector<int>{});
  return def.empty() || std::none_of(def.begin(), def.end(), [](int code) { return code < 0; });
}

inline bool HasModifiers(const nlohmann::json& level) {
  return level.value("RotGrados", 0.0) > 0 || level.value("SwapCantidad", 0) > 0;
}

// Our own 72-card level, used while the shipped list has none.
inline nlohmann::json OwnLevel(const char* name, double rotGrados, double rotSegundos, double swapTiempo, int swapCantidad) {
  return {{"levelName", name},     {"filas", 9},           {"columnas", 8},          {"tema", "c_animales"},
          {"MinTiempo", 100},      {"MaxTiempo", 400},     {"puntosTiempo", 1000},   {"puntos1Estrella", 1000},
          {"puntos2Estrella", 2000}, {"puntos3Estrella", 3000}, {"RotGrados", rotGrados}, {"RotSegundos", rotSegundos},
          {"SwapTiempo", swapTiempo}, {"SwapCantidad", swapCantidad}};
}

struct LadderChoice {
  nlohmann::json level;  // the entry to play
  int shippedNumber = 0; // its 1-based number in the shipped list; 0 when it is our own
  std::string Describe() const {
    const std::string what = fmt::format("{} ({}x{}, tema {})", level.value("levelName", std::string("?")),
                                         level.value("filas", 0), level.value("columnas", 0), level.value("tema", std::string("?")));
    return shippedNumber > 0 ? fmt::format("shipped level {}: {}", shippedNumber, what) : "bench's own level: " + what;
  }
};

// The first 72-card level of the shipped ladder, else our own plain 9 x 8.
inline LadderChoice ChooseLadderLevel(const fs::path& assets) {
  if (const auto text = ReadText(assets / "Niveles/LevelList.json")) {
    // With exceptions switched off, malformed JSON gives a discarded value that is not an object,
    // so the choice falls through to our own level.
    const auto list = nlohmann::json::parse(*text, nullptr, false);
    if (list.is_object() && list.contains("levelList") && list["levelList"].is_array()) {
      const auto& levels = list["levelList"];
      for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i].is_object() && SeventyTwoCards(levels[i])) return {levels[i], static_cast<int>(i) + 1};
    }
  }
  return {OwnLevel("bench 9x8", 0, 0, 0, 0), 0};
}

inline std::string LevelListJson(const std::vector<nlohmann::json>& levels) {
  return nlohmann::json{{"levelList", levels}}.dump(2);
}

// All zero when there were no values.
struct Stats {
  std::size_t count = 0;
  double median = 0, p99 = 0, max = 0, mean = 0;
};

// Nearest-rank percentiles.
inline Stats Summarise(std::vector<double> values) {
  Stats s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  auto rank = [&](double p) {
    // The rank counts from 1 and is clamped to the list. Of 5 values the median is ceil(2.5) = 3,
    // index 2; of 10 values p99 is ceil(9.9) = 10, the largest.
    const auto k = static_cast<std::size_t>(std::max(1.0, std::ceil(p * static_cast<double>(values.size()))));
    return values[std::min(values.size(), k) - 1];
  };
  s.median = rank(0.5);
  s.p99 = rank(0.99);
  s.max = values.back();
  double sum = 0;
  for (double v : values) sum += v;
  s.mean = sum / static_cast<double>(values.size());
  return s;
}

}  // namespace memoria::bench
