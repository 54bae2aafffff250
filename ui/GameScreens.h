#pragma once
// The layouts of the game's own screens: the end screens and the pause screen (a white rounded
// panel over the dimmed board, figures large, pill buttons at the bottom) and the header bars
// of the one- and two-player games. Each builder lays its screen out and returns the pieces a
// controller wires to; what a button does is left to the caller.
#include <array>
#include <string>

#include "ui/Kit.h"

namespace memoria {

class Toggle;

namespace ui {

// Object names, for scenes, scripts and tests.
inline constexpr const char* kGameOverUI = "GameOverUI";  // both end screens
inline constexpr const char* kPausaUI = "PausaUI";

// Pictures, looked up in the resources; without them the images draw solid colour.
inline constexpr const char* kSpriteEstrella = "Sprites/Estrella";
inline constexpr const char* kSpriteEstrellaVacia = "Sprites/EstrellaVacia";
// The empty star drawn on a white panel: outlined, since white at 30 % vanishes there.
inline constexpr const char* kSpriteEstrellaVaciaPanel = "Sprites/EstrellaVaciaPanel";
inline constexpr const char* kSpriteWin = "Sprites/Win";
inline constexpr const char* kSpriteLoose = "Sprites/Loose";
inline constexpr const char* kSpritePausa = "Sprites/IconoPausa";
inline constexpr const char* kSpritePista = "Sprites/IconoPista";

struct GameOverLayout {
  PanelScreen screen;
  std::array<GameObject*, 3> estrellas{};  // the earned stars, hidden until they pop in
  Text *txtPuntos = nullptr, *txtBonus = nullptr, *txtTiempo = nullptr, *txtTotal = nullptr;
  GameObject* nuevoRecord = nullptr;
  Button *btnSiguiente = nullptr, *btnReintentar = nullptr, *btnMenu = nullptr;
};
GameOverLayout BuildGameOverLayout(const Kit& kit, Transform& canvas);

struct GameOverVsLayout {
  PanelScreen screen;
  Text* txtWin = nullptr;
  std::array<Image*, 2> retratos{};  // drawn in the player's colour until a picture is set
  std::array<Text*, 2> puntos{};
  Button *btnRematch = nullptr, *btnMenu = nullptr, *btnVolver = nullptr;
};
GameOverVsLayout BuildGameOverVsLayout(const Kit& kit, Transform& canvas);

struct PauseLayout {
  PanelScreen screen;
  Toggle *musica = nullptr, *sonido = nullptr;
  Button *btnContinuar = nullptr, *btnReintentar = nullptr, *btnMenu = nullptr;
};
PauseLayout BuildPauseLayout(const Kit& kit, Transform& canvas);

// One player's header: pause at the left, moves, time and points, the hint button at the right.
struct SoloHeaderLayout {
  Button* btnPausa = nullptr;
  Text *txtMovimientos = nullptr, *txtTiempo = nullptr, *txtPuntos = nullptr;
  Button* btnHint = nullptr;
  Text* txtHints = nullptr;
};
SoloHeaderLayout BuildSoloHeader(const Kit& kit, Transform& header);

// Two players' header: each player's corner (icon, name, score, and the shade laid over it
// while the other player is on turn), the pause button between them.
struct DuoHeaderLayout {
  struct Player {
    Image* icono = nullptr;
    Text* puntos = nullptr;
    GameObject* sombra = nullptr;
  };
  std::array<Player, 2> jugadores;
  Button* btnPausa = nullptr;
};
DuoHeaderLayout BuildDuoHeader(const Kit& kit, Transform& header);

}  // namespace ui
}  // namespace memoria
