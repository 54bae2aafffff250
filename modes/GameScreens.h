#pragma once
// The layouts of the end screens and the pause screen: a dimmed backdrop and a white rounded
// panel with the figures large and pill buttons at the bottom. Each builder creates its screen
// hidden under `canvas`, wires every field and button, and returns the screen's component (on
// the screen's root object, which the controller shows and hides).
#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class Engine;
class Image;
class RectTransform;
class Transform;
class UIGameOver;
class UIGameOverVs;
class UIPauseGame;

namespace GameScreens {

// Object names, for scenes, scripts and tests.
inline constexpr const char* kGameOverUI = "GameOverUI";  // both end screens
inline constexpr const char* kPausaUI = "PausaUI";
inline constexpr const char* kFondo = "Fondo";
inline constexpr const char* kPanel = "Panel";

// Pictures, looked up in the resources; without them the images draw solid colour.
inline constexpr const char* kSpriteEstrella = "Sprites/Estrella";
inline constexpr const char* kSpriteEstrellaVacia = "Sprites/EstrellaVacia";
inline constexpr const char* kSpriteWin = "Sprites/Win";
inline constexpr const char* kSpriteLoose = "Sprites/Loose";

// Reference-canvas figures.
inline constexpr float kMargen = 48;
inline constexpr float kAnchoPanel = 936;
inline constexpr float kAltoBoton = 120;
inline constexpr float kRadioPildora = 64;
inline constexpr float kRadioPanel = 48;
inline constexpr float kDesplazamientoEntrada = 40;
inline constexpr float kDuracionEntrada = 0.2f;  // real seconds: the pause freezes game time

}  // namespace GameScreens

UIGameOver* BuildGameOverScreen(Engine& engine, Transform& canvas);
UIGameOverVs* BuildGameOverVsScreen(Engine& engine, Transform& canvas);
UIPauseGame* BuildPauseScreen(Engine& engine, Transform& canvas);

// Each time a screen is shown: the backdrop fades to its colour and the panel slides up into
// place. Cosmetic; counted in real time so it also plays while the game is paused.
class PanelEntrance : public Component {
 public:
  Ref<Image> backdrop;
  Ref<RectTransform> panel;
  float duration = GameScreens::kDuracionEntrada;
  float offset = GameScreens::kDesplazamientoEntrada;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  void Apply(float progress);
  float elapsed_ = 0;
  float alpha_ = 0;  // the backdrop's resting opacity
  float restY_ = 0;  // the panel's resting offset
  bool captured_ = false;
};

// Pops an element in when it appears: from nothing to 120 % and back to full size, in game time.
class PopIn : public Component {
 public:
  float duration = 0.2f;
  void OnEnable() override;
  void Update() override;

 private:
  float elapsed_ = 0;
};

}  // namespace memoria
