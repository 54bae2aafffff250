#pragma once
// Pieces the game scenes share: the frame (managers, camera, backdrop, canvas, header bar), the
// board's area and the wiring between a controller and its screens.
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "modes/UIPauseGame.h"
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

// A world-space backdrop stretched over what the camera sees, behind the cards.
void AddGameBackdrop(Engine& engine);

struct BoardArea {
  Ref<RectTransform> area;       // the space below the header
  Ref<RectTransform> container;  // the board's rectangle, fitted inside it
};
BoardArea AddBoardArea(Engine& engine, Transform& canvas);

}  // namespace scenes
}  // namespace memoria
