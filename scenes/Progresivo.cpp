// "Progresivo": one single-player game, a ladder level or a quick game.
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "modes/CameraBackground.h"
#include "modes/GameScreens.h"
#include "modes/LevelManager.h"
#include "modes/UIGameOver.h"
#include "modes/UIPauseGame.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Managers.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace memoria::scenes {

void BuildProgresivo(Engine& engine) {
  EnsureManagers(engine);
  kit::MainCamera(engine, Color::Hex(0x23306F));
  AddGameBackdrop(engine);
  GameObject* canvas = kit::MainCanvas(engine);
  Transform& root = canvas->transform();

  GameObject* controllerObject = engine.CreateObject(LevelManager::kObjectName);
  auto* controller = controllerObject->AddComponent<LevelManager>();

  GameObject* header = kit::Node(engine, root, "Header", {0.5f, 1}, {1080 - 2 * kit::kMargin, kHeaderHeight},
                                 {0, -kit::kMargin - kHeaderHeight / 2});
  Ref<LevelManager> self = controller;
  kit::IconButton(engine, header->transform(), "btnPausa", "Sprites/IconoPausa", {0, 0.5f}, 120, {60, 0}, [self] {
    if (self) self->Pausa();
  });
  controller->txtMovimientos = HeaderFigure(engine, header->transform(), "Movimientos", "Juego.Movimientos", 0.30f);
  controller->txtTiempo = HeaderFigure(engine, header->transform(), "Tiempo", "Juego.Tiempo", 0.50f);
  controller->txtPuntos = HeaderFigure(engine, header->transform(), "Puntos", "Juego.Puntos", 0.70f);
  controller->txtTiempo->text = "00:00";
  // The hint button is placed here; what a press does comes with the hints.
  Button* hint = kit::IconButton(engine, header->transform(), "HintButton", "Sprites/IconoPista", {1, 0.5f}, 120, {-60, 0}, nullptr);
  kit::Label(engine, hint->transform(), "txtHints", "0", 34, true, kit::kTextOnBackground, {1, 1}, {56, 56}, {-8, -8});
  controller->HintButton = &hint->gameObject();

  BoardArea area = AddBoardArea(engine, root, kit::kMargin + kHeaderHeight + 24);
  controller->AreaTablero = area.area;
  controller->ContenedorTablero = area.container;

  // The hint screen comes with the hints; the controller only needs to know when it shows.
  GameObject* hintScreen = kit::Fill(engine, root, "HintUI");
  hintScreen->SetActive(false);
  controller->HintUI = hintScreen;

  UIPauseGame* pause = BuildPauseScreen(engine, root);
  UIGameOver* gameOver = BuildGameOverScreen(engine, root);
  pause->ObjetoLevelManager = controller;
  gameOver->ObjetoLevelManager = controller;
  controller->PausaUI = &pause->gameObject();
  controller->GameOverUI = &gameOver->gameObject();
  controller->GameOver = gameOver;
  controller->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  controller->AudioHighScore = engine.resources().LoadAudio("Sounds/HighScore");
}

}  // namespace memoria::scenes
