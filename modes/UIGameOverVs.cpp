/*
 * Shows the outcome of a two-player game. SetFinJuego derives the pictures and the result line
 * from the two scores alone. Rematch and Home go through the level controller, which the builder
 * leaves unset, while Volver loads a scene by itself and so works without one.
 */
#include "modes/UIGameOverVs.h"

#include <fmt/format.h>

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/ILevelManager.h"
#include "platform/services/Services.h"
#include "services/SoundManager.h"
#include "ui/GameScreens.h"

namespace memoria {
namespace {

void Escribir(const Ref<Text>& texto, const std::string& valor) {
  if (Text* t = texto.get()) t->text = valor;
}

void Retrato(const Ref<Image>& imagen, const SpritePtr& sprite) {
  if (Image* i = imagen.get()) i->sprite = sprite;
}

}  // namespace

// Each player's picture is chosen by its own comparison, and the text by a third. 5 against 3
// gives Win, Loose and the blue line; 4 against 4 gives Win twice and the tie line. Win and Loose
// must be loaded before this runs, since the sprites are assigned as they are at that moment.
void UIGameOverVs::SetFinJuego(int Score1, int Score2) {
  Escribir(txtScore1, fmt::format("{}", Score1));
  Escribir(txtScore2, fmt::format("{}", Score2));
  // On a tie both players get the winner's picture.
  Retrato(Player1, Score1 < Score2 ? Loose : Win);
  Retrato(Player2, Score2 < Score1 ? Loose : Win);
  const char* clave = Score1 > Score2 ? kBlueWin : (Score2 > Score1 ? kRedWin : kTie);
  Escribir(txtWin, ServicesOf(engine()).localization->Text(clave));
}

void UIGameOverVs::Rematch() {
  if (auto* c = dynamic_cast<ILevelManager*>(ObjetoLevelManager.get())) c->Reintentar(true);
  else engine().log().Error("UIGameOverVs.Rematch: no hay controlador del nivel (falta o ya no existe)");
}

void UIGameOverVs::Home() {
  if (auto* c = dynamic_cast<ILevelManager*>(ObjetoLevelManager.get())) c->MenuPrincipal(true);
  else engine().log().Error("UIGameOverVs.Home: no hay controlador del nivel (falta o ya no existe)");
}

void UIGameOverVs::Volver() {
  // No controller takes part here, so the screen plays the click itself.
  SoundManager::Instance(engine()).PlayBoton();
  // Asked before loading, so a scene the game does not have is not requested.
  const bool deckChoice = engine().scenes().Has(kEscenaMazoMulti);
  engine().scenes().LoadScene(deckChoice ? kEscenaMazoMulti : kEscenaMenu);
}

UIGameOverVs* BuildGameOverVsScreen(Engine& engine, Transform& canvas) {
  const ui::GameOverVsLayout l = ui::BuildGameOverVsLayout(ui::Kit(engine, *ServicesOf(engine).localization), canvas);
  auto* screen = l.screen.root->AddComponent<UIGameOverVs>();
  // Loaded while building, so that SetFinJuego finds both sprites ready. The tint below depends on
  // them too: if neither loads, the portraits keep the layout's colour.
  screen->Win = engine.resources().LoadSprite(ui::kSpriteWin);
  screen->Loose = engine.resources().LoadSprite(ui::kSpriteLoose);
  screen->txtWin = l.txtWin;
  screen->Player1 = l.retratos[0];
  screen->Player2 = l.retratos[1];
  screen->txtScore1 = l.puntos[0];
  screen->txtScore2 = l.puntos[1];
  // Once a picture arrives it shows in its own colours.
  if (screen->Win || screen->Loose)
    for (Image* retrato : l.retratos) retrato->color = Color::White();
  l.btnRematch->onClick.Subscribe(ui::Calls(screen, &UIGameOverVs::Rematch));
  l.btnMenu->onClick.Subscribe(ui::Calls(screen, &UIGameOverVs::Home));
  l.btnVolver->onClick.Subscribe(ui::Calls(screen, &UIGameOverVs::Volver));
  return screen;
}

}  // namespace memoria
