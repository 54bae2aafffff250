// "Progresivo": one single-player game, a ladder level or a quick game.
#include "engine/Engine.h"
#include "scenes/BoardFocus.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include <cmath>

#include "engine/Animator.h"
#include "modes/BotonHint.h"
#include "modes/LevelManager.h"
#include "modes/MenuHint.h"
#include "modes/UIGameOver.h"
#include "modes/UIPauseGame.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Scenes.h"
#include "ui/GameScreens.h"

namespace memoria::scenes {
namespace {

// A pop of the whole button (hints added) and a small wobble (the reminder); cosmetic only.
void AddHintAnimations(Animator& anim) {
  // Takes a peak scale and returns a function of progress from 0 to 1 that rises linearly to the
  // peak at the halfway point and falls back. With a peak of 1.35, progress 0.25 gives k = 0.5 and
  // a scale of 1.175.
  auto scaleBy = [](float peak) {
    return [peak](GameObject& o, float t) {
      const float k = t < 0.5f ? t * 2 : (1 - t) * 2;  // 0 -> 1 -> 0
      const float s = 1 + (peak - 1) * k;
      o.transform().SetLocalScale({s, s, 1});
    };
  };
  // The rest clip writes scale 1, so the button returns to its normal size whatever scale the
  // previous clip last set.
  anim.AddClip({"Reposo", 0, true, [](GameObject& o, float) { o.transform().SetLocalScale({1, 1, 1}); }, ""});
  // Clip time is in seconds, so it is divided by the 0.6 length to get progress; the single peak
  // falls at 0.3 s.
  anim.AddClip({BotonHint::kSumaTrigger, 0.6f, false,
                [f = scaleBy(1.35f)](GameObject& o, float t) { f(o, t / 0.6f); }, "Reposo"});
  // The remainder restarts the progress every 0.4 s, which fits two pulses into 0.8 s, peaking at
  // 0.2 s and 0.6 s. At 0.5 s, 1.25 wraps to 0.25 and the scale is 1.075.
  anim.AddClip({BotonHint::kRecordatorioTrigger, 0.8f, false,
                [f = scaleBy(1.15f)](GameObject& o, float t) { f(o, std::fmod(t / 0.4f, 1.0f)); }, "Reposo"});
  // Each BotonHint constant serves as both trigger name and clip name, so a clip and its
  // transition must keep using the same one.
  anim.AddTransition({"", BotonHint::kSumaTrigger, BotonHint::kSumaTrigger, "", true});
  anim.AddTransition({"", BotonHint::kRecordatorioTrigger, BotonHint::kRecordatorioTrigger, "", true});
  anim.defaultClip = "Reposo";
}

}  // namespace

// (60 - 32 + 36) * sqrt(2) = 90: past the 120-pixel disc's radius of 60 plus the badge's 32.
constexpr float kBadgeOut = 36;

// Turns an existing header button into the hint button: the header's own count text is hidden and
// a badge built here replaces it. Call it once per button, since each call adds another BotonHint
// and another click handler.
BotonHint* BuildHintButton(Engine& engine, Button& button, Text& countText) {
  const ui::Kit kit = ScreenKit(engine);
  Transform& t = button.transform();
  // The count on an amber disc, or a green plus at zero, beside the button's disc rather than on
  // its ring: its centre sits on the diagonal far enough out that the two discs do not meet.
  countText.gameObject().SetActive(false);
  Image* contador = kit.Box(t, "Contador", ui::At({1, 1}, {64, 64}, {kBadgeOut, kBadgeOut}), ui::kAmber, 32);
  contador->raycastTarget = false;
  Text* cuenta = kit.Label(contador->transform(), "txtContador", "0", {ui::kTextSmall, true, ui::kTextOnPanel}, ui::Fill());
  // Same place and size as the count badge, so only one of the two should be visible at a time;
  // BotonHint is given both objects.
  Image* suma = kit.Box(t, "Suma", ui::At({1, 1}, {64, 64}, {kBadgeOut, kBadgeOut}), ui::kGreenDeep, 32);
  suma->raycastTarget = false;
  kit.Label(suma->transform(), "txtSuma", "+", {ui::kTextFigure * 0.75f, true, ui::kTextOnBackground}, ui::Fill());
  auto* boton = button.gameObject().AddComponent<BotonHint>();
  boton->Contador = &contador->gameObject();
  boton->txtContador = cuenta;
  boton->Suma = &suma->gameObject();
  auto* anim = button.gameObject().AddComponent<Animator>();
  AddHintAnimations(*anim);
  boton->anim = anim;
  button.onClick.Subscribe(ui::Calls(boton, &BotonHint::Pulsar));
  return boton;
}

// Returns the screen only partly wired: the caller still has to set ObjetoLevelManager and
// botonHint, as BuildProgresivo does.
MenuHint* BuildHintScreen(Engine& engine, Transform& canvas) {
  const ui::Kit kit = ScreenKit(engine);
  ui::PanelScreen s = kit.Screen(canvas, "HintUI", 900);
  auto* menu = s.root->AddComponent<MenuHint>();
  Transform& panel = *s.panel;
  // The texts of this screen are translated once, while it is being built, and carry no key to
  // refresh them later.
  kit.Label(panel, "Titulo", kit.T("Hint.Titulo"), ui::kTitleOnPanel, ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  Image* disco = kit.Box(panel, "Lupa", ui::At(ui::kCentre, {200, 200}, {-110, 150}), ui::kPrimary, 100);
  disco->raycastTarget = false;
  kit.Picture(disco->transform(), "Icono", ui::kSpritePista, ui::At(ui::kCentre, {130, 130}), ui::kPrimary);
  menu->HintCant = kit.Label(panel, "HintCant", "X3", {ui::kTextTitle, true, ui::kTextOnPanel},
                             ui::At(ui::kCentre, {240, 160}, {130, 150}));
  kit.Label(panel, "Texto", kit.T("Hint.Texto"), ui::kBodyOnPanel, ui::At(ui::kCentre, {820, 120}, {0, -10}));
  Button* ver = kit.Pill(panel, "BotonReward", kit.T("Hint.VerVideo"), ui::kPillPrimary,
                         ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 32}),
                         ui::Calls(menu, &MenuHint::VerVideo));
  menu->BotonReward = &ver->gameObject();
  // Shares its rectangle with the video button, so one can stand in for the other without moving
  // the layout; MenuHint holds both objects.
  menu->wait = &kit.Label(panel, "Esperando", kit.T("Hint.Cargando"), {ui::kTextButton, false, ui::kTextOnPanel},
                          ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 32}))
                    ->gameObject();
  kit.Pill(panel, "btnCerrarHint", kit.T("Hint.Cerrar"), ui::kPillSecondary,
           ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(menu, &MenuHint::Cerrar));
  return menu;
}

// Builds the scene around one LevelManager. The controller is created before the interface because
// the pause button's handler binds to it and the header, board and screens are then stored in its
// fields.
void BuildProgresivo(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  auto* controller = engine.CreateObject(LevelManager::kObjectName)->AddComponent<LevelManager>();
  engine.CreateObject(BoardFocus::kObjectName)->AddComponent<BoardFocus>();

  const ui::SoloHeaderLayout header = ui::BuildSoloHeader(ScreenKit(engine), *frame.header);
  header.btnPausa->onClick.Subscribe(ui::Calls(controller, &LevelManager::Pausa));
  controller->txtMovimientos = header.txtMovimientos;
  controller->txtTiempo = header.txtTiempo;
  controller->txtPuntos = header.txtPuntos;
  controller->HintButton = &header.btnHint->gameObject();
  // Must come before the hint screen is wired, which copies this pointer from the controller and
  // would otherwise get an unset one.
  controller->botonHint = BuildHintButton(engine, *header.btnHint, *header.txtHints);

  BoardArea area = AddBoardArea(engine, root, 0, false);
  controller->AreaTablero = area.area;
  controller->ContenedorTablero = area.container;

  MenuHint* hintScreen = BuildHintScreen(engine, root);
  // Links run both ways: the screen reaches the game and the hint button through these fields, and
  // the controller reaches the screen through HintUI.
  hintScreen->ObjetoLevelManager = controller;
  hintScreen->botonHint = controller->botonHint;
  controller->HintUI = &hintScreen->gameObject();

  // C++ does not fix the order in which these two arguments are evaluated, so neither screen's
  // builder may rely on the other having run.
  WireScreens(*controller, *BuildPauseScreen(engine, root), *BuildGameOverScreen(engine, root));
  controller->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  controller->AudioHighScore = engine.resources().LoadAudio("Sounds/HighScore");
}

}  // namespace memoria::scenes
