#pragma once
// Pieces the game scenes share: the frame (managers, camera, backdrop, canvas, header bar), the
// board's area and the wiring between a controller and its screens.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "modes/UIPauseGame.h"
#include "ui/GameScreens.h"
#include "ui/Kit.h"

namespace memoria {
class Engine;
class RectTransform;
class Transform;
class UIPauseGame;
namespace scenes {

// The kit of a scene's screens, with the texts of the current language.
ui::Kit ScreenKit(Engine& engine);

// What every game scene starts with: the managers, the camera, the backdrop behind the board,
// the main canvas and the header bar at its top.
struct GameSceneFrame {
  Transform* canvas = nullptr;
  Transform* header = nullptr;
};
GameSceneFrame BuildGameSceneFrame(Engine& engine);

// Points the pause and end screens at the controller and the controller at them.
template <class Controller, class EndScreen>
void WireScreens(Controller& controller, UIPauseGame& pause, EndScreen& gameOver) {
  pause.ObjetoLevelManager = &controller;
  gameOver.ObjetoLevelManager = &controller;
  controller.PausaUI = &pause.gameObject();
  controller.GameOverUI = &gameOver.gameObject();
  controller.GameOver = &gameOver;
}

// Points a two-player controller at the header's figures and the on-turn and off-turn pictures.
template <class Controller>
void WireDuoHeader(Engine& engine, Controller& controller, const ui::DuoHeaderLayout& header) {
  for (std::size_t i = 0; i < 2; ++i) {
    controller.txtMovimientos[i] = header.jugadores[i].puntos;
    controller.IconoActivo[i] = header.jugadores[i].icono;
    controller.FondoInactivo[i] = header.jugadores[i].sombra;
  }
  controller.jugadorActivo = engine.resources().LoadSprite("Sprites/JugadorActivo");
  controller.jugadorInactivo = engine.resources().LoadSprite("Sprites/JugadorInactivo");
}

// A world-space backdrop stretched over what the camera sees, behind the cards.
void AddGameBackdrop(Engine& engine);

struct BoardArea {
  Ref<RectTransform> area;       // the space below the header
  Ref<RectTransform> container;  // the board's rectangle, fitted inside it
};
// `below` reference pixels under the header are left to the screen's own strip (at the top of a
// landscape window). A landscape window has a side column at each side of the board, or only at
// its left (one player's header).
BoardArea AddBoardArea(Engine& engine, Transform& canvas, float below = 0, bool columnEachSide = true);

}  // namespace scenes
}  // namespace memoria
