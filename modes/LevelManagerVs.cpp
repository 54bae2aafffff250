/*
 * Drives a two-player game through the phases held in EstadoJuego. Start sets PreActivo and
 * launches LoadGame, a coroutine that loads the deck, creates the board inactive and counts down
 * before it switches both game and board to Activo. Update and LateUpdate do nothing outside
 * Activo, so clock, modifiers and header scores stand still before the start, in a pause and after
 * the end. Scores are read from the board's players, and finTablero sets Terminado and reports
 * them.
 */
#include "modes/LevelManagerVs.h"

#include "board/TableroFichas.h"
#include "common/LevelCodes.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "modes/UIGameOverVs.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

void LevelManagerVs::Start() {
  if (FirebaseManager::Instance(engine()).Disponible()) LogScreenView("JuegoMultijugador", "LevelManagerVs");
  EstadoJuego = enmEstadoJuego::PreActivo;
  _tipoJuego = enmTipoJuego::Multiplayer;
  if (!LeerNivel(LevelItemList::kQuickGame, true, LevelCode::kTwoPlayerBase)) return;
  _cantJugadores = 2;
  StartCoroutine(LoadGame());
}

Routine LevelManagerVs::LoadGame() {
  if (ContadorPanel) ContadorPanel->SetActive(true);
  for (auto* part : {ContadorTiempo.get(), ContadorJugador1.get(), ContadorJugador2.get()})
    if (part) part->SetActive(false);

  co_await CargarMazo();

  for (auto& text : txtMovimientos)
    // assign(): g++ 12 warns falsely (-Wrestrict) on a literal assigned inside a routine.
    if (text) text->text.assign(1, '0');
  CrearNuevoTablero(2, false);
  TableroFichas* t = tablero.get();
  if (!t) co_return;
  // The board stays inactive through the countdown; it is switched on below, together with the
  // game.
  t->Estado = enmEstadoTablero::Inactivo;
  // Has to precede the call below, which clears it and so opens the first turn without the turn
  // sound.
  primerTurno = true;
  InicioTurnoJugador(0);

  // The two waits add up to 0.3 + 2.7 = 3 seconds between the deal and the first move.
  co_await Wait::Seconds(kPausaAntesDeContar);
  if (ContadorJugador1) ContadorJugador1->SetActive(true);
  if (ContadorTiempo) ContadorTiempo->SetActive(true);
  co_await Wait::Seconds(kCuentaAtras);
  if (ContadorPanel) ContadorPanel->SetActive(false);
  TiempoSegundos = 0;
  EstadoJuego = enmEstadoJuego::Activo;
  // Fetched again instead of reusing t, because the board can go away while the routine is
  // suspended.
  if (TableroFichas* board = tablero.get()) board->Estado = enmEstadoTablero::Activo;
  engine().log().Info("Juego nuevo iniciado");
  JuegoIniciado.Invoke();
}

void LevelManagerVs::InicioTurnoJugador(int jugadorActual) {
  turnoJugador = jugadorActual;
  if (primerTurno) primerTurno = false;
  else SoundManager::Instance(engine()).PlaySingle(AudioError);
  for (int i = 0; i < 2; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (Image* icon = IconoActivo[index].get()) icon->sprite = i == jugadorActual ? jugadorActivo : jugadorInactivo;
    if (GameObject* shade = FondoInactivo[index].get()) shade->SetActive(i != jugadorActual);
  }
}

void LevelManagerVs::EscribirPuntos(int jugador) {
  TableroFichas* t = tablero.get();
  if (!t || jugador < 0 || jugador >= static_cast<int>(t->Jugador().size())) return;
  if (Text* text = txtMovimientos[static_cast<std::size_t>(jugador)].get())
    text->text = std::to_string(t->Jugador()[static_cast<std::size_t>(jugador)].Puntos);
}

// Any other state is ignored, so the countdown can't be paused.
void LevelManagerVs::Pausa() {
  if (EstadoJuego == enmEstadoJuego::Pausado) Continuar();
  else if (EstadoJuego == enmEstadoJuego::Activo) PausarJuego();
}

void LevelManagerVs::Awake() {
  // The back key pauses and resumes, as the pause button does; from the end screen it goes
  // back to the menu, as from every other screen.
  engine().panels().SetSceneBack(*this, [self = Ref<LevelManagerVs>(this)] {
    // The handler holds a Ref, not a bare this, so it does nothing once the controller is gone.
    if (!self) return;
    if (self->EstadoJuego == enmEstadoJuego::Terminado && self->GameOverUI && self->GameOverUI->activeSelf()) self->MenuPrincipal(true);
    else self->Pausa();
  });
}

void LevelManagerVs::Update() {
  if (EstadoJuego != enmEstadoJuego::Activo) return;
  TableroFichas* t = tablero.get();
  if (!t) return;
  if (!AvanzarReloj(engine().time().deltaTime())) return;
  modificadores.Avanzar(engine().time().deltaTime(), *t);
}

// After every Update, the board's included, so the header shows a pair in the frame it lands.
void LevelManagerVs::LateUpdate() {
  if (EstadoJuego != enmEstadoJuego::Activo) return;
  SeguirCombo();
  // Only the player whose turn it is gets rewritten each frame; finTablero writes both.
  if (TableroFichas* t = tablero.get()) EscribirPuntos(t->jugadorActual());
}

void LevelManagerVs::finTablero() {
  TableroFichas* t = tablero.get();
  // The state check makes a repeated call harmless to the statistics: one game is recorded once.
  if (!t || EstadoJuego == enmEstadoJuego::Terminado) return;
  // Both scores are written here because LateUpdate stops writing once the state is Terminado.
  EscribirPuntos(0);
  EscribirPuntos(1);
  if (GameOverUI) GameOverUI->SetActive(true);
  if (UIGameOverVs* screen = GameOver.get()) screen->SetFinJuego(t->Jugador().at(0).Puntos, t->Jugador().at(1).Puntos);
  EstadoJuego = enmEstadoJuego::Terminado;
  SoundManager::Instance(engine()).PlaySingle(AudioGana);
  GlobalDataManager::Instance(engine()).FinNivelVsLocal(_codNivelLog);
  stats::Statistics::Instance(engine()).AddTwoPlayer(t->Jugador().at(0).Puntos, t->Jugador().at(1).Puntos, SeguirCombo());
}

}  // namespace memoria
