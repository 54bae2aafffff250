// "JuegoMultijugador": two players taking turns on one device.
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "modes/GameScreens.h"
#include "modes/LevelManagerVs.h"
#include "modes/UIGameOverVs.h"
#include "modes/UIPauseGame.h"
#include "scenes/GameSceneParts.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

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

 private:
  float restante_ = 3;
};

// One player's corner of the header: the icon, the name and the score, and the shade laid
// over it while the other player is on turn.
void PlayerPanel(Engine& engine, Transform& header, LevelManagerVs& controller, int player) {
  const bool left = player == 0;
  const Color colour = left ? kit::kPlayerBlue : kit::kPlayerRed;
  const std::string n = std::to_string(player + 1);
  GameObject* panel = kit::Node(engine, header, "Jugador" + n, {left ? 0.0f : 1.0f, 0.5f}, {440, 180},
                                {0, 0});
  auto* background = panel->AddComponent<Image>();
  background->color = colour;
  background->cornerRadius = 40;
  Image* icon = kit::Picture(engine, panel->transform(), "IconoActivo" + n, "Sprites/Jugador" + n, {0, 0.5f}, {120, 120},
                             {24, 0});
  kit::Label(engine, panel->transform(), "Nombre" + n, kit::T(engine, "Juego.Jugador" + n), 34, false,
             kit::kTextOnBackground, {0.5f, 1}, {260, 50}, {60, -15});
  Text* score = kit::Label(engine, panel->transform(), "txtPuntos" + n, "0", 64, true, kit::kTextOnBackground,
                           {0.5f, 0}, {260, 100}, {60, 15});
  GameObject* shade = kit::Fill(engine, panel->transform(), "FondoInactivo" + n);
  auto* dark = shade->AddComponent<Image>();
  dark->color = Color::Hex(0x000000, 0.45f);
  dark->cornerRadius = 40;
  dark->raycastTarget = false;
  const auto i = static_cast<std::size_t>(player);
  controller.txtMovimientos[i] = score;
  controller.IconoActivo[i] = icon;
  controller.FondoInactivo[i] = shade;
}

}  // namespace

void BuildJuegoMultijugador(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  auto* controller = engine.CreateObject("LevelManagerVs")->AddComponent<LevelManagerVs>();
  PlayerPanel(engine, *frame.header, *controller, 0);
  PlayerPanel(engine, *frame.header, *controller, 1);
  controller->jugadorActivo = engine.resources().LoadSprite("Sprites/JugadorActivo");
  controller->jugadorInactivo = engine.resources().LoadSprite("Sprites/JugadorInactivo");
  Ref<LevelManagerVs> self = controller;
  kit::IconButton(engine, *frame.header, "btnPausa", "Sprites/IconoPausa", {0.5f, 0.5f}, 120, {0, 0}, [self] {
    if (self) self->Pausa();
  });

  BoardArea area = AddBoardArea(engine, root, kit::kMargin + kHeaderHeight + 24);
  controller->AreaTablero = area.area;
  controller->ContenedorTablero = area.container;

  // The start countdown covers the board.
  GameObject* countdown = kit::Fill(engine, area.area->transform(), "ContadorPanel");
  auto* cover = countdown->AddComponent<Image>();
  cover->color = Color::Hex(0x000000, 0.5f);
  cover->cornerRadius = 48;
  Text* first = kit::Label(engine, countdown->transform(), "ContadorJugador1", kit::T(engine, "Juego.Empieza"), 64, true,
                           kit::kPlayerBlue, {0.5f, 0.62f}, {900, 120});
  first->color = Color::Hex(0xFFFFFF);
  Text* second = kit::Label(engine, countdown->transform(), "ContadorJugador2", "", 64, true, kit::kPlayerRed,
                            {0.5f, 0.62f}, {900, 120});
  Text* clock = kit::Label(engine, countdown->transform(), "ContadorTiempo", "3", 220, true, kit::kTextOnBackground,
                           {0.5f, 0.42f}, {400, 300});
  clock->gameObject().AddComponent<CuentaRegresiva>()->texto = clock;
  controller->ContadorPanel = countdown;
  controller->ContadorJugador1 = &first->gameObject();
  controller->ContadorJugador2 = &second->gameObject();
  controller->ContadorTiempo = &clock->gameObject();

  WireScreens(*controller, *BuildPauseScreen(engine, root), *BuildGameOverVsScreen(engine, root));
  controller->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  controller->AudioError = engine.resources().LoadAudio("Sounds/CambioTurno");
}

}  // namespace memoria::scenes
