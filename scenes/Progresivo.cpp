// "Progresivo": one single-player game, a ladder level or a quick game.
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/GameScreens.h"
#include "modes/LevelManager.h"
#include "modes/UIGameOver.h"
#include "modes/UIPauseGame.h"
#include "scenes/GameSceneParts.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace memoria::scenes {

void BuildProgresivo(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  Transform& header = *frame.header;
  auto* controller = engine.CreateObject(LevelManager::kObjectName)->AddComponent<LevelManager>();

  Ref<LevelManager> self = controller;
  kit::IconButton(engine, header, "btnPausa", "Sprites/IconoPausa", {0, 0.5f}, 120, {60, 0}, [self] {
    if (self) self->Pausa();
  });
  controller->txtMovimientos = HeaderFigure(engine, header, "Movimientos", "Juego.Movimientos", 0.27f);
  controller->txtTiempo = HeaderFigure(engine, header, "Tiempo", "Juego.Tiempo", 0.50f);
  controller->txtPuntos = HeaderFigure(engine, header, "Puntos", "Juego.Puntos", 0.73f);
  controller->txtTiempo->text = "00:00";
  // The hint button is placed here; what a press does comes with the hints.
  Button* hint = kit::IconButton(engine, header, "HintButton", "Sprites/IconoPista", {1, 0.5f}, 120, {-60, 0}, nullptr);
  kit::Label(engine, hint->transform(), "txtHints", "0", 34, true, kit::kTextOnBackground, {1, 1}, {56, 56}, {-8, -8});
  controller->HintButton = &hint->gameObject();

  BoardArea area = AddBoardArea(engine, root, kit::kMargin + kHeaderHeight + 24);
  controller->AreaTablero = area.area;
  controller->ContenedorTablero = area.container;

  // The hint screen comes with the hints; the controller only needs to know when it shows.
  GameObject* hintScreen = kit::Fill(engine, root, "HintUI");
  hintScreen->SetActive(false);
  controller->HintUI = hintScreen;

  WireScreens(*controller, *BuildPauseScreen(engine, root), *BuildGameOverScreen(engine, root));
  controller->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  controller->AudioHighScore = engine.resources().LoadAudio("Sounds/HighScore");
}

}  // namespace memoria::scenes
