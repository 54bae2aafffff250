// "JuegoMultijugador": two players taking turns on one device.
#include "engine/Engine.h"
#include "scenes/BoardFocus.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "modes/LevelManagerVs.h"
#include "modes/UIGameOverVs.h"
#include "modes/UIPauseGame.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Scenes.h"
#include "ui/GameScreens.h"

namespace memoria::scenes {
namespace {

// Counts the start of a two-player game down, whole seconds of game time, while it shows.
class CuentaRegresiva : public Component {
 public:
  Ref<Text> texto;
  float desde = 3;
  void OnEnable() override { restante_ = desde; }
  void Update() override {
    restante_ -= engine().time().deltaTime();
    if (Text* t = texto.get()) t->text = std::to_string(std::max(1, static_cast<int>(std::ceil(restante_))));
  }
  // The next whole second shown.
  void NextDue(Due& due) const override {
    if (restante_ <= 1) return;
    due.AtGame(engine().time().time() + (restante_ - (std::ceil(restante_) - 1)) + 1e-3);
  }

 private:
  float restante_ = 3;
};

}  // namespace

void BuildJuegoMultijugador(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  const ui::Kit kit = ScreenKit(engine);
  auto* controller = engine.CreateObject("LevelManagerVs")->AddComponent<LevelManagerVs>();
  engine.CreateObject(BoardFocus::kObjectName)->AddComponent<BoardFocus>();
  const ui::DuoHeaderLayout header = ui::BuildDuoHeader(kit, *frame.header);
  WireDuoHeader(engine, *controller, header);
  header.btnPausa->onClick.Subscribe(ui::Calls(controller, &LevelManagerVs::Pausa));

  BoardArea area = AddBoardArea(engine, root);
  controller->AreaTablero = area.area;
  controller->ContenedorTablero = area.container;

  // The start countdown covers the board.
  Image* countdown = kit.Box(area.area->transform(), "ContadorPanel", ui::Fill(), ui::kDim, 48);
  Transform& c = countdown->transform();
  const ui::TextStyle line{ui::kTextFigure, true, ui::kTextOnBackground};
  // Placed from the board's middle, not by shares of its height: a landscape board is too low
  // for shares to keep the line clear of the large clock.
  const ui::Spot above = ui::At(ui::kCentre, {900, 120}, {0, 192});
  Text* first = kit.Label(c, "ContadorJugador1", kit.T("Juego.Empieza"), line, above);
  Text* second = kit.Label(c, "ContadorJugador2", "", {ui::kTextFigure, true, ui::kTextOnBackground}, above);
  Text* clock = kit.Label(c, "ContadorTiempo", "3", {220, true, ui::kTextOnBackground}, ui::At(ui::kCentre, {400, 300}, {0, -128}));
  clock->gameObject().AddComponent<CuentaRegresiva>()->texto = clock;
  controller->ContadorPanel = &countdown->gameObject();
  controller->ContadorJugador1 = &first->gameObject();
  controller->ContadorJugador2 = &second->gameObject();
  controller->ContadorTiempo = &clock->gameObject();

  WireScreens(*controller, *BuildPauseScreen(engine, root), *BuildGameOverVsScreen(engine, root));
  controller->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  controller->AudioError = engine.resources().LoadAudio("Sounds/CambioTurno");
}

}  // namespace memoria::scenes
