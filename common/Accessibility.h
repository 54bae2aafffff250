#pragma once
// Settings for players who need the game to meet them: their preference keys, and the rule
// the large-cards setting keeps.
#include <algorithm>

namespace memoria::Accessibility {

// int, default 0: the quick game and two players offer only boards whose cards are large.
inline constexpr const char* kCartasGrandes = "CartasGrandes";

// int, default 0: the high-contrast look: black behind the board and the menus, one black and
// white card back, so faces, backs and background differ by far more than their colours.
inline constexpr const char* kAltoContraste = "AltoContraste";

// With large cards each card, with its share of the gaps between cards, is at least this
// fraction of the window's width (the card itself about seven eighths of that).
inline constexpr float kFraccionCartaGrande = 1.f / 6;

// Whether a board of `filas` rows by `columnas` columns keeps large cards: its cards share the
// portrait canvas below the header (984 x 1500 reference pixels inside the margins) and each
// one's place must still be a sixth of the 1080-pixel width. 6 x 5 is the largest that does
// (at 540 x 960 its cards are 85 pixels in places of 98).
constexpr bool CabeConCartasGrandes(int filas, int columnas) {
  if (filas <= 0 || columnas <= 0) return false;
  const float lado = std::min(984.f / static_cast<float>(columnas), 1500.f / static_cast<float>(filas));
  return lado >= 1080.f * kFraccionCartaGrande;
}

}  // namespace memoria::Accessibility
