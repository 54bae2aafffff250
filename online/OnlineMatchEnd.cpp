// The match's end: the result of a completed board or a technical end recorded and told,
// leaving with the question first, and the results screen's ways on.
#include "online/LevelManagerVsOnline.h"

#include <algorithm>

#include "board/EngineRandomSource.h"
#include "board/TableroFichas.h"
#include "common/LevelCodes.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/MainThreadQueue.h"
#include "online/OnlineDeal.h"
#include "online/OnlineScreens.h"
#include "online/PeerChecks.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

// Ends the match by comparing the scores of the finished board. Without a board, or once the state
// is Terminado, it does nothing, so a match that already ended is not rewarded or recorded twice.
void LevelManagerVsOnline::finTablero() {
  TableroFichas* t = tablero.get();
  if (!t || EstadoJuego == enmEstadoJuego::Terminado) return;
  if (GameOverUI) GameOverUI->SetActive(true);
  // The board keeps its players by match number, not by phone: for player 1, mine is entry 1 and
  // theirs is entry 0.
  const int mine = t->Jugador().at(static_cast<std::size_t>(match_.playerNumber)).Puntos;
  const int theirs = t->Jugador().at(static_cast<std::size_t>(1 - match_.playerNumber)).Puntos;
  puntosTablero = {mine, theirs};
  EscribirPuntos(0);
  EscribirPuntos(1);
  ResultadoOnline r = ending_.Begin(engine(), mine, theirs, !privateMatch());
  EstadoJuego = enmEstadoJuego::Terminado;
  controlaTiempo = false;
  // A draw is rewarded like a win.
  ending_.Reward(engine(), r.puntosJugador >= r.puntosOponente, AudioGana, AudioPierde, !privateMatch());
  // Strictly more points make a win. At 6 to 6 gana is false and empate true, although the ticket
  // was given back above.
  r.gana = r.puntosJugador > r.puntosOponente;
  r.empate = r.puntosJugador == r.puntosOponente;
  Record(r);
}

// Ends the match with a verdict given by the caller instead of one read from the scores. The first
// ending to arrive counts; later ones return at once.
void LevelManagerVsOnline::FinTableroError(bool win, int codErrorLog) {
  if (EstadoJuego == enmEstadoJuego::Terminado) return;
  if (GameOverUI) GameOverUI->SetActive(true);
  int mine = 0, theirs = 0;
  // playerNumber is -1 until a side is assigned and would be no valid index, so an end that early
  // keeps 0 to 0.
  if (TableroFichas* t = tablero.get(); t && match_.playerNumber >= 0) {
    mine = t->Jugador().at(static_cast<std::size_t>(match_.playerNumber)).Puntos;
    theirs = t->Jugador().at(static_cast<std::size_t>(1 - match_.playerNumber)).Puntos;
  }
  ResultadoOnline r = ending_.Begin(engine(), mine, theirs, !privateMatch());
  r.tecnico = true;
  r.gana = win;
  r.codigo = codErrorLog;
  // The losing side is shown with 0 while the result keeps both real scores: a win at 7 to 9 puts
  // {7, 0} on the header and records 7 and 9.
  puntosTablero = win ? std::array<int, 2>{r.puntosJugador, 0} : std::array<int, 2>{0, r.puntosOponente};
  ending_.Reward(engine(), win, AudioGana, AudioPierde, !privateMatch());
  EscribirPuntos(0);
  EscribirPuntos(1);
  // Set before Record, whose event handlers must find the match already finished.
  EstadoJuego = enmEstadoJuego::Terminado;
  controlaTiempo = false;
  waitOpponent = false;
  TomarTablero(false);
  Record(r);
}

// Shared by both endings. The listener is stopped before the result is told, and VigilarRevancha
// comes last, when the result is already kept.
void LevelManagerVsOnline::Record(const ResultadoOnline& r) {
  DetenerListener();
  ending_.Record(engine(), r, _codNivelLog, match_.vsComputer, comboLocal_, PartidaTerminada, !privateMatch());
  VigilarRevancha();
}

// Only asks: the match state stays as it is and the turn clock is not stopped, so the match can
// end while the question is open.
void LevelManagerVsOnline::LeaveMatch() {
  SoundManager::Instance(engine()).PlayBoton();
  screens.LeaveQuestion(true);
  MenuActivo = true;
  TomarTablero(false);
}

void LevelManagerVsOnline::LeaveCancel() {
  SoundManager::Instance(engine()).PlayBoton();
  screens.LeaveQuestion(false);
  MenuActivo = false;
  // The board is handed back only in an active match on the local turn; cancelling during the
  // opponent's turn must not make it playable.
  TomarTablero(EstadoJuego == enmEstadoJuego::Activo && TurnoLocal());
}

void LevelManagerVsOnline::LeaveOK() {
  // Against the computer, or before there is a game document, nobody has to be told.
  if (match_.vsComputer || match_.gameId.empty()) {
    VolverMenuOnline(false);
    return;
  }
  // Nothing from the other phone counts any more, and no timer may end the match meanwhile.
  DetenerListener();
  controlaTiempo = false;
  // The answer may come after this controller is gone. The game id is copied so the rematch can
  // still be refused then; members are touched only if `vida` still locks.
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::UpdateGame({{"O", match_.playerId}, {"D", match_.opponentId}, {"Turno", match_.opponentId}, {"Estado", Valor(EstadoPartida::Abandono)}}, match_.gameId,
                          [this, vida, game = match_.gameId](bool ok) {
                            // Who leaves a match wants no rematch: the other is told at once.
                            if (ok) DatabaseAPI::AnswerRematch(game, rematch::kDeja, nullptr);
                            if (vida.lock()) VolverMenuOnline(false);
                          });
}

void LevelManagerVsOnline::LeaveConnectionError() { VolverMenuOnline(false); }

// The scene changes after the length of the button sound, so the click is heard to its end.
void LevelManagerVsOnline::VolverMenuOnline(bool /*levelEnded*/) {
  DeclineRematch();
  _nombreNivel = kEscenaLobby;
  auto& sonido = SoundManager::Instance(engine());
  sonido.PlayBoton();
  InvokeAction(Vivo([this] { CambiarNivel(); }), sonido.BotonLength());
}

void LevelManagerVsOnline::Reintentar(bool levelEnded) {
  // A friend's match is not played again from here: its code made one game.
  if (privateMatch()) return VolverMenuOnline(levelEnded);
  _nombreNivel = engine().scenes().activeSceneName();
  auto& sonido = SoundManager::Instance(engine());
  sonido.PlayBoton();
  auto& datos = GlobalDataManager::Instance(engine());
  // Without a ticket it stops before DeclineRematch: nothing is charged, no scene is loaded and
  // the rematch is not declined.
  if (datos.Tickets() <= 0) return;
  DeclineRematch();
  datos.SetTickets(datos.Tickets() - 1);
  InvokeAction(Vivo([this] { CambiarNivel(); }), sonido.BotonLength());
}

void LevelManagerVsOnline::MenuPrincipal(bool levelEnded) {
  DeclineRematch();
  _nombreNivel = kMenuScene;
  auto& sonido = SoundManager::Instance(engine());
  sonido.PlayBoton();
  // Quitting is logged only when the level had not ended and Firebase is available.
  if (!levelEnded && FirebaseManager::Instance(engine()).Disponible()) LogLevelEvent(EventIds::event_quit_level);
  InvokeAction(Vivo([this] { CambiarNivel(); }), sonido.BotonLength());
}

}  // namespace memoria
