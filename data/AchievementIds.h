#pragma once
// Achievement keys and the identifiers the game-services account knows them by. The embedded
// account uses the keys themselves as identifiers.
#include <string>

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

}  // namespace memoria::Logros
