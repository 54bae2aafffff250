/*
 * Puts the state of an online match on the scene's widgets. Callers pass in whose turn it is, the
 * scores and the seconds; nothing of the match is kept here beyond what the widgets last received.
 * Turn resets the time bar for a new turn, and Clock and ClockRanOut then fill it.
 */
#include "online/MatchScreens.h"

#include <algorithm>
#include <string>

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "menus/Barra.h"
#include "online/OnlineScreens.h"

namespace memoria {
namespace {

void Show(const Ref<GameObject>& part, bool shown) {
  if (GameObject* g = part.get()) g->SetActive(shown);
}

}  // namespace

void MatchScreens::Search(bool shown) { Show(MenuSearchGame, shown); }
void MatchScreens::Waiting(bool shown) { Show(WaitOpponentTurnMenu, shown); }
void MatchScreens::ConnectionLost() { Show(ConnectionError, true); }
void MatchScreens::OpponentLeft() { Show(OpponentLeftMenu, true); }
void MatchScreens::LeaveQuestion(bool shown) { Show(LeaveMatchMenu, shown); }

void MatchScreens::Figures(Engine& engine, int mine, int theirs) {
  if (Image* f = AvatarPuntosJugador.get()) f->sprite = engine.resources().LoadSprite(RutaPersonaje(mine));
  if (Image* f = AvatarPuntosOponente.get()) f->sprite = engine.resources().LoadSprite(RutaPersonaje(theirs));
}

// Hides the count and both starter labels along with showing the panel, because CountdownStarter
// only switches parts on: without this, the label of an earlier countdown would stay beside the
// new one.
void MatchScreens::CountdownPanel() {
  Show(ContadorPanel, true);
  for (const auto* part : {&ContadorTiempo, &ContadorJugador1, &ContadorJugador2}) Show(*part, false);
}

void MatchScreens::CountdownStarter(bool localStarts) {
  Show(localStarts ? ContadorJugador1 : ContadorJugador2, true);
  Show(ContadorTiempo, true);
}

void MatchScreens::CountdownOver() { Show(ContadorPanel, false); }

void MatchScreens::Score(int k, int points) {
  // k indexes an array of two, so it must be 0 or 1.
  if (Text* text = txtMovimientos[static_cast<std::size_t>(k)].get()) text->text = std::to_string(points);
}

void MatchScreens::ZeroScores() {
  for (auto& t : txtMovimientos)
    if (Text* text = t.get()) text->text.assign(1, '0');
}

void MatchScreens::Turn(bool local) {
  for (int i = 0; i < 2; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // Comparing the two booleans marks one side: local true gives index 0, local false gives index
    // 1.
    const bool activo = (i == 0) == local;
    if (Image* icon = IconoActivo[index].get()) icon->sprite = activo ? jugadorActivo : jugadorInactivo;
    if (GameObject* shade = FondoInactivo[index].get()) shade->SetActive(!activo);
  }
  const Color colour = local ? BluePlayerBackground : RedPlayerBackground;
  // Only the hue changes; the alpha set in the scene is kept.
  if (Image* fondo = BackGround.get()) fondo->color = Color{colour.r, colour.g, colour.b, fondo->color.a};
  if (Barra* barra = BarraTiempo.get()) {
    barra->Valor = 0;
    barra->SetContentColor(colour);
    // The opponent's clock runs from the other end.
    barra->SetFilterOrigin(local ? 0 : 1);
  }
}

void MatchScreens::Clock(float seconds) {
  // Capped at the bar's end: with a Maximo of 10, 10.4 seconds shows as 10.
  if (Barra* barra = BarraTiempo.get()) barra->Valor = std::min(seconds, barra->Maximo);
}

void MatchScreens::ClockRanOut() {
  if (Barra* barra = BarraTiempo.get()) barra->Valor = barra->Maximo;
}

void MatchScreens::Cheer(bool local) {
  if (Animator* a = (local ? animPuntosJugador : animPuntosOponente).get()) a->SetTrigger(kPersonajeFesteja);
}

}  // namespace memoria
