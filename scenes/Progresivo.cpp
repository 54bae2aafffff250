// "Progresivo": one single-player game, a ladder level or a quick game.
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/LevelManager.h"
#include "modes/UIGameOver.h"
#include "modes/UIPauseGame.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Scenes.h"
#include "ui/GameScreens.h"

namespace memoria::scenes {

void BuildProgresivo(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  auto* controller = engine.CreateObject(LevelManager::kObjectName)->AddComponent<LevelManager>();

  const ui::SoloHeaderLayout header = ui::BuildSoloHeader(ScreenKit(engine), *frame.header);
  header.btnPausa->onClick.Subscribe(ui::Calls(controller, &LevelManager::Pausa));
  controller->txtMovimientos = header.txtMovimientos;
  controller->txtTiempo = header.txtTiempo;
  controller->txtPuntos = header.txtPuntos;
  // The hint button is placed here; what a press does comes with the hints.
  controller->HintButton = &header.btnHint->gameObject();

  BoardArea area = AddBoardArea(engine, root);
  controller->AreaTablero = area.area;
  controller->ContenedorTablero = area.container;

  // The hint screen comes with the hints; the controller only needs to know when it shows.
  GameObject* hintScreen = ui::Kit(engine).Node(root, "HintUI", ui::Fill());
  hintScreen->SetActive(false);
  controller->HintUI = hintScreen;

  WireScreens(*controller, *BuildPauseScreen(engine, root), *BuildGameOverScreen(engine, root));
  controller->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  controller->AudioHighScore = engine.resources().LoadAudio("Sounds/HighScore");
}

}  // namespace memoria::scenes
