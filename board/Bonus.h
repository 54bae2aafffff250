#pragma once
// Which single-player bonus a found pair earns. The board applies the result (points, popup,
// sound, achievements); this is only the decision, so it reads and tests on its own.
#include <string>

namespace memoria {

inline constexpr const char* LOGRO_LUCKY_GUY = "achievement_lucky_guy";
inline constexpr const char* LOGRO_COMBO_STRIKE = "achievement_combo_strike";
inline constexpr const char* LOGRO_KILLER_COMBO = "achievement_killer_combo";

enum class TipoBonus { Ninguno, PrimerMovimiento, Lucky, Combo };

struct Bonus {
  TipoBonus tipo = TipoBonus::Ninguno;
  int puntos = 0;            // added to both Puntos and Bonus
  std::string claveTexto;    // localization key of the popup
  std::string sufijo;        // appended to the localized text (" X3")
  bool avanzaLuckyGuy = false;
  bool comboStrike = false;  // report achievement_combo_strike unless already unlocked
  bool killerCombo = false;  // report achievement_killer_combo unless already unlocked
};

// `primerMovimiento`: no pair tried yet on this board; `vueltasSegunda`: times the second card
// has been seen, this turn included; `paresSeguidos`: the streak including this pair.
Bonus DecidirBonus(bool primerMovimiento, int vueltasSegunda, int paresSeguidos);

}  // namespace memoria
