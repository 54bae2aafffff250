#pragma once
// Achievement keys and the identifiers the game-services account knows them by. The embedded
// account uses the keys themselves as identifiers.
#include <string>
#include <utility>
#include <vector>

namespace memoria::Logros {

inline constexpr const char* achievement_warming_up = "achievement_warming_up";
inline constexpr const char* achievement_on_the_way = "achievement_on_the_way";
inline constexpr const char* achievement_rookie = "achievement_rookie";
inline constexpr const char* achievement_profesional = "achievement_profesional";
inline constexpr const char* achievement_master = "achievement_master";
inline constexpr const char* achievement_rising_star = "achievement_rising_star";
inline constexpr const char* achievement_super_star = "achievement_super_star";
inline constexpr const char* achievement_level_conqueror = "achievement_level_conqueror";
inline constexpr const char* achievement_quick_master = "achievement_quick_master";
inline constexpr const char* achievement_flipped = "achievement_flipped";
inline constexpr const char* achievement_crazy_for_the_flip = "achievement_crazy_for_the_flip";
inline constexpr const char* achievement_lucky_guy = "achievement_lucky_guy";
inline constexpr const char* achievement_combo_strike = "achievement_combo_strike";
inline constexpr const char* achievement_killer_combo = "achievement_killer_combo";

inline std::string Id(const std::string& key) { return key; }

// Steps that unlock the step and incremental achievements: the account's configuration, given
// to the embedded account and shown as progress. Chosen from the rules and the levels' own
// figures (tools/levels/calibration.md, the "medio" player's median moves):
//   rising star 30, super star 80: the total stars at which the end-of-level rules record them;
//   flipped 1000: about that player's moves through the first 30 levels (959);
//   crazy for the flip 5000: just under its moves over the whole ladder (5227), so finishing
//     the ladder once earns it;
//   lucky guy 50: a player who forgets nothing finds about 56 lucky pairs over the ladder's 80
//     boards, so about one ladder.
inline const std::vector<std::pair<const char*, int>>& PasosTotales() {
  static const std::vector<std::pair<const char*, int>> pasos = {
      {achievement_rising_star, 30}, {achievement_super_star, 80},          {achievement_flipped, 1000},
      {achievement_crazy_for_the_flip, 5000}, {achievement_lucky_guy, 50},
  };
  return pasos;
}

// The steps of one achievement; 0 for one reported complete.
inline int PasosTotales(const std::string& key) {
  for (const auto& [k, n] : PasosTotales())
    if (key == k) return n;
  return 0;
}

}  // namespace memoria::Logros
