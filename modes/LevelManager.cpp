/*
 * Runs a one-player game, from the ladder or a quick one. Start reads the level, LoadGame waits
 * for the pictures and IniciarJuego creates the board and opens play. Each frame Update moves the
 * clock and the modifiers, then LateUpdate copies the player's figures to the header. The game
 * ends through finTablero when the board is completed or TiempoAgotado when the clock runs out,
 * and both record statistics. `EstadoJuego` decides which of these may act.
 */
#include "modes/LevelManager.h"

#include "board/TableroFichas.h"
#include "common/LevelCodes.h"
#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "modes/BotonHint.h"
#include "modes/UIGameOver.h"
#include "services/AdsControl.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

void LevelManager::Start() {
  if (FirebaseManager::Instance(engine()).Disponible()) LogScreenView("Progresivo", "LevelManager");
  EstadoJuego = enmEstadoJuego::PreActivo;
  const bool normal = SceneParam::Get(engine(), SceneParam::kTipoJuego) == SceneParam::kNormal;
  // Any value but the normal one, a missing parameter included, means a quick game. The ladder
  // takes its deck from the level's entry, the quick game from the scene parameter.
  _tipoJuego = normal ? enmTipoJuego::Normal : enmTipoJuego::JuegoRapido;
  const bool leido = normal ? LeerNivel(LevelItemList::kLadder, false, 0)
                            : LeerNivel(LevelItemList::kQuickGame, true, LevelCode::kQuickGameBase);
  if (!leido) return;
  _cantJugadores = 1;
  StartCoroutine(LoadGame());
}

Routine LevelManager::LoadGame() {
  co_await CargarMazo();
  IniciarJuego();
}

void LevelManager::IniciarJuego() {
  CrearNuevoTablero(1, true);
  // With no board the base is already heading to the menu, and its Terminado must not be
  // overwritten with Activo.
  if (!tablero) return;
  TiempoSegundos = 0;
  EstadoJuego = enmEstadoJuego::Activo;
  JuegoIniciado.Invoke();
}

// With hints left, one is spent and the cards are shown. With none, the game waits in Pausado
// behind the hint screen, and has to be resumed by Continuar.
void LevelManager::Hint() {
  if (EstadoJuego != enmEstadoJuego::Activo) return;
  SoundManager::Instance(engine()).PlayBoton();
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  if (datos.Hints() > 0) {
    datos.SetHints(datos.Hints() - 1);
    if (BotonHint* boton = botonHint.get()) boton->SetButton();
    MuestraHint();
    return;
  }
  EstadoJuego = enmEstadoJuego::Pausado;
  if (TableroFichas* t = tablero.get()) t->Estado = enmEstadoTablero::Inactivo;
  if (HintUI) HintUI->SetActive(true);
}

void LevelManager::MuestraHint() { StartCoroutine(RevelarHint()); }

// Pausado keeps Update from moving the clock, so the reveal costs no playing time. The wait is in
// real seconds and does not depend on the time scale.
Routine LevelManager::RevelarHint() {
  TableroFichas* t = tablero.get();
  if (!t) co_return;
  t->MostrarCartasHint();
  EstadoJuego = enmEstadoJuego::Pausado;
  t->Estado = enmEstadoTablero::Inactivo;
  co_await Wait::RealSeconds(kSegundosHint);
  // A game that ended meanwhile (its clock ran out) stays ended.
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  Continuar();
  // Fetched again through the Ref because the board may have been destroyed during the wait.
  if (TableroFichas* board = tablero.get()) board->OcultarCartasHint();
}

void LevelManager::Awake() {
  // The handler holds a Ref instead of `this`, so a press after the controller is gone does
  // nothing.
  engine().panels().SetSceneBack(*this, [self = Ref<LevelManager>(this)] {
    if (self) self->Back();
  });
}

// The first matching case wins. While hint cards are being revealed the game is paused with
// neither screen showing, so the key does nothing.
void LevelManager::Back() {
  // While a rewarded video is up, the game takes no input (the video's panel has the key).
  if (AdsControl::Instance(engine()).Showing()) return;
  if (EstadoJuego == enmEstadoJuego::Activo) {
    Pausa();
  } else if (PausaVisible()) {
    Continuar();
  } else if (HintUI && HintUI->activeSelf()) {
    HintUI->SetActive(false);
    Continuar();
  } else if (EstadoJuego == enmEstadoJuego::Terminado && GameOverUI && GameOverUI->activeSelf()) {
    MenuPrincipal(true);  // back from the end screen, as from every other screen
  }
}

void LevelManager::Update() {
  // While a rewarded video is up, the game takes no input.
  if (AdsControl::Instance(engine()).Showing()) return;
  if (EstadoJuego != enmEstadoJuego::Activo) return;
  TableroFichas* t = tablero.get();
  if (!t) return;
  // The clock goes first, so a game that ends on its limit gets no further turn or swap.
  if (!AvanzarReloj(engine().time().deltaTime())) return;
  modificadores.Avanzar(engine().time().deltaTime(), *t);
}

// After every Update, the board's included, so the header shows a touch in the frame it lands.
void LevelManager::LateUpdate() {
  TableroFichas* t = tablero.get();
  if (!t) return;
  const DatosJugadorTablero& jugador = t->JugadorActual();
  // Sampled each frame, before the early return below, to catch a run before a miss breaks it.
  SeguirCombo();
  // The move that ends the game still counts in the header.
  if (jugador.Movimientos != lastUpdMov) {
    lastUpdMov = jugador.Movimientos;
    if (txtMovimientos) txtMovimientos->text = std::to_string(lastUpdMov);
  }
  // Once the game is over the header keeps the final score.
  if (EstadoJuego != enmEstadoJuego::Activo) return;
  if (jugador.Puntos != lastUpdPuntos) {
    lastUpdPuntos = jugador.Puntos;
    if (txtPuntos) txtPuntos->text = std::to_string(lastUpdPuntos);
  }
  // The label is rewritten only when the second reported through `s` changes, not on each frame.
  int s = 0;
  const std::string texto = TextoTiempo(t->JugadorActual().Tiempo, &s);
  if (s != lastUpdSec) {
    lastUpdSec = s;
    if (txtTiempo) txtTiempo->text = texto;
  }
}

void LevelManager::finTablero() {
  TableroFichas* t = tablero.get();
  // A board completed after the clock ran out, or a repeated event, must not score the game twice.
  if (!t || EstadoJuego == enmEstadoJuego::Terminado) return;
  const DatosJugadorTablero& jugador = t->Jugador().at(0);
  resultado = CalcularResultado(_nivelItem, TiempoSegundos, jugador.Puntos);
  if (txtPuntos) txtPuntos->text = std::to_string(resultado.total);

  if (GameOverUI) GameOverUI->SetActive(true);
  // False on the last ladder level (20 of 20) and for quick games.
  const bool siguiente = _tipoJuego == enmTipoJuego::Normal && _codNivel < _maxNiveles;
  // `Puntos` already includes `Bonus`, so the screen gets them apart: 500 with a bonus of 120 is
  // passed as 380 and 120.
  if (UIGameOver* screen = GameOver.get())
    screen->SetFinJuego(jugador.Puntos - jugador.Bonus, jugador.Bonus, resultado.bonusTiempo, resultado.estrellas, siguiente);
  EstadoJuego = enmEstadoJuego::Terminado;

  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  // Read before FinNivel receives this result, so the comparison is with earlier games. Equalling
  // the best is not a record.
  const bool record = datos.MejorPuntaje(_codNivelLog) < resultado.total;
  SoundManager::Instance(engine()).PlaySingle(record ? AudioHighScore : AudioGana);
  if (UIGameOver* screen = GameOver.get()) screen->SetNewRecord(record);
  datos.FinNivel(_codNivelLog, resultado.total, resultado.estrellas, jugador.Movimientos, resultado.segundos);
  AnotarEstadisticas(true, resultado.total, resultado.estrellas);
}

// A time limit that runs out ends the game unfinished: played, not won.
void LevelManager::TiempoAgotado() {
  // Shows the end screen. FinNivel is not called on this path, so the unfinished game goes to the
  // statistics alone, with no stars.
  LevelControllerBase::TiempoAgotado();
  const TableroFichas* t = tablero.get();
  AnotarEstadisticas(false, t ? t->Jugador().at(0).Puntos : 0, 0);
}

void LevelManager::AnotarEstadisticas(bool completado, int puntos, int estrellas) {
  stats::Statistics& estadisticas = stats::Statistics::Instance(engine());
  // Looks once more, since the last pair may have landed after the latest LateUpdate.
  const int combo = SeguirCombo();
  if (_tipoJuego == enmTipoJuego::Normal) {
    estadisticas.AddLadder(_codNivel, completado, estrellas, puntos, combo);
  } else {
    // Quick games are grouped by size, rows first: 4 rows and 3 columns give "4x3".
    const std::string medida = std::to_string(_nivelItem.filas) + "x" + std::to_string(_nivelItem.columnas);
    estadisticas.AddQuick(medida, completado, TiempoSegundos, puntos, combo);
  }
}

// A quick game keeps its parameters and so repeats the same size and deck. The ladder moves up
// one; a number past the list would be refused by LeerNivel and lead to the menu.
void LevelManager::SiguienteNivel() {
  _nombreNivel = engine().scenes().activeSceneName();
  if (_tipoJuego == enmTipoJuego::Normal) SceneParam::Set(engine(), SceneParam::kNivel, std::to_string(_codNivel + 1));
  SoundManager::Instance(engine()).PlayBoton();
  CambiarNivel();
}

}  // namespace memoria
