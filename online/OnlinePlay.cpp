// Play: the game document's changes, the opponent's moves checked and replayed one after
// another, the local moves sent, the turns and their clocks, the computer's moves.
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

namespace {
// Widens int to the 64-bit integer that the document's number fields are written with.
std::int64_t Num(int v) { return std::int64_t{v}; }
}  // namespace

// ---------------------------------------------------------------- the game document

void LevelManagerVsOnline::OnGameChanged(const DocSnapshot& docuGame) {
  // Nothing is read once the match is over, so a late snapshot cannot restart clocks or queue
  // moves.
  if (!docuGame.exists || EstadoJuego == enmEstadoJuego::Terminado) return;
  // A snapshot delivered twice is acted on once.
  if (docuGame.version <= ultimaVersion_) return;
  const auto estado = docuGame.Int("Estado");
  // Passes over snapshots addressed to the other player, such as this phone's own writes, and a
  // game still in Creada. The return comes before the version is stored, so a skipped snapshot
  // does not use up a version number.
  if (!estado || *estado == Valor(EstadoPartida::Creada) || docuGame.String("D") != match_.playerId) return;
  ultimaVersion_ = docuGame.version;
  if (docuGame.String("O") != match_.opponentId) {
    engine().log().Warning("Online - actualización de un remitente desconocido ignorada");
    return;
  }
  // Word from the opponent ends the loop in WaitForOpponent and stops the turn clock. The clock
  // starts again in InicioTurnoJugador or after a pair.
  waitOpponent = false;
  controlaTiempo = false;
  const auto jugada = docuGame.String("Jugada");
  // Puts the snapshot's move in the queue. An empty Jugada becomes nullopt, a turn that ran out
  // without a move. False means the opponent was rejected and the match ended, so the caller must
  // not go on to replay.
  auto encolarJugada = [&]() -> bool {
    if (!jugada || jugada->empty()) {
      pendientes_.push_back(std::nullopt);
      return true;
    }
    auto move = protocol::DecodeJugada(*jugada);
    if (!move) {
      RechazarRival("jugada ilegible");
      return false;
    }
    if (move->Jugador == match_.playerNumber) return true;  // our own, echoed back
    pendientes_.push_back(*move);
    return true;
  };
  switch (EstadoPartida(*estado)) {
    case EstadoPartida::TableroEnviado: {
      // Player 0 is the one that receives the board, and takes it once: the stage changes just
      // below, so a second board with a newer version stops here.
      if (match_.playerNumber != 0 || match_.stage != enmEstadoMultijugador::Iniciando) return;
      const auto texto = docuGame.String("Tablero");
      auto datos = texto ? protocol::DecodeDatosJuego(*texto) : std::nullopt;
      std::optional<std::string> problema = datos ? CheckGameData(*datos) : std::optional<std::string>("ilegible");
      match_.stage = enmEstadoMultijugador::Jugando;
      if (problema) {
        RechazarRival("tablero " + *problema);
        return;
      }
      filas = datos->F;
      columnas = datos->C;
      tema = datos->Tem;
      TableroMultiJugador = GridOf(*datos);
      // Answers with EnJuego, the state player 1 is waiting for in order to load its own game.
      // Turno 0 agrees with the first turn that IniciarJuego starts.
      DatabaseAPI::UpdateGame(
          {{"O", match_.playerId}, {"D", match_.opponentId}, {"Turno", Num(0)}, {"Estado", Valor(EstadoPartida::EnJuego)}, {"EP1", Num(1)}}, match_.gameId, nullptr);
      turnoJugador = 0;
      StartCoroutine(LoadGame());
      return;
    }
    case EstadoPartida::EnJuego:
      // Player 1 dealt the board and starts loading when the answer arrives. A move that came
      // along with it is queued but not replayed, because the board does not exist yet.
      if (match_.stage == enmEstadoMultijugador::Iniciando) {
        if (match_.playerNumber != 1) return;
        match_.stage = enmEstadoMultijugador::Jugando;
        StartCoroutine(LoadGame());
        // The start and a first move may come as one snapshot.
        if (jugada && !jugada->empty()) encolarJugada();
        return;
      }
      if (match_.stage != enmEstadoMultijugador::Jugando) return;
      if (encolarJugada()) ReplayPendientes();
      return;
    case EstadoPartida::Completa:
      // Only the replayed pair can end the match here: the local board decides.
      if (match_.stage != enmEstadoMultijugador::Jugando) return;
      if (jugada && !jugada->empty() && encolarJugada()) ReplayPendientes();
      return;
    case EstadoPartida::Ausente:
      // The other phone writes Ausente after its wait for this player ran out and it ended the
      // match with true, so this side ends with false.
      if (match_.stage == enmEstadoMultijugador::Jugando) FinTableroError(false, 9);
      return;
    case EstadoPartida::Abandono:
      if (match_.stage == enmEstadoMultijugador::Jugando) FinTableroError(true, 1);
      return;
    default:
      return;
  }
}

// Ends the match because of data that cannot be accepted. Code 2 is also the one RematchWithPerson
// turns down, so no rematch is offered afterwards.
void LevelManagerVsOnline::RechazarRival(const std::string& motivo) {
  const std::string linea = "Online - dato del rival rechazado: " + motivo;
  engine().log().Error(linea);
  if (auto& crash = ServicesOf(engine()).crashReports) crash->LogNonFatal(linea);
  // Moves still queued came from the same sender and must not reach the board.
  pendientes_.clear();
  // The sender counts as gone: a technical end that gives it nothing.
  FinTableroError(true, 2);
}

// Plays at most one queued entry per call. When the board is missing, busy or not ready, the entry
// stays in the queue for a later call, so calling this too often does no harm.
void LevelManagerVsOnline::ReplayPendientes() {
  if (replayando_ || !tableroListo_ || EstadoJuego == enmEstadoJuego::Terminado || pendientes_.empty()) return;
  TableroFichas* t = tablero.get();
  if (!t) return;
  // One after another: the previous move must be over on this board first.
  if (t->isTurning() || t->modelo().primera()) return;
  auto siguiente = pendientes_.front();
  pendientes_.pop_front();
  const int rival = 1 - match_.playerNumber;
  if (!siguiente) {
    // A passed turn is valid only while the opponent is on turn. Otherwise FinTiempoTurno would
    // end the local player's turn.
    if (t->jugadorActual() != rival) {
      RechazarRival("turno vacío fuera de turno");
      return;
    }
    t->FinTiempoTurno();
    return;
  }
  // Checked here and not on arrival, because the moves queued ahead of it change the board it has
  // to fit.
  if (auto problema = CheckPeerMove(*siguiente, t->modelo(), rival)) {
    RechazarRival(*problema);
    return;
  }
  // Set before the routine starts, so that a snapshot arriving between the two cards cannot begin
  // another move.
  replayando_ = true;
  StartCoroutine(PartidaRival(*siguiente));
}

// Shows both cards with a pause between them. The move is taken by value because the routine
// resumes after ReplayPendientes has returned. The board is fetched again after the pause, since
// it may be gone by then.
Routine LevelManagerVsOnline::PartidaRival(protocol::datJugada jugada) {
  if (TableroFichas* t = tablero.get()) t->SeleccionarCarta(jugada.F1, jugada.C1, 1);
  co_await Wait::Seconds(PAUSA_SEGUNDA_CARTA);
  if (TableroFichas* t = tablero.get(); t && EstadoJuego != enmEstadoJuego::Terminado)
    t->SeleccionarCarta(jugada.F2, jugada.C2, 2);
  // Cleared even when the second card was not played, or the queue would stay blocked.
  replayando_ = false;
}

// ---------------------------------------------------------------- loading and play

Routine LevelManagerVsOnline::LoadGame() {
  // Runs on both phones once the board is agreed: shows the opponent, loads the deck, builds the
  // board, counts down and then opens play. The end of the match is checked again after the long
  // waits, as a snapshot can end it meanwhile.
  Breadcrumb("Online - LoadGame");
  controlaTiempo = false;
  OponenteEncontrado.Invoke(match_.opponentCharacter);
  co_await Wait::Seconds(PAUSA_ENCONTRADO);
  screens.Figures(engine(), GlobalDataManager::Instance(engine()).CodPersonajeOnline, match_.opponentCharacter);
  screens.CountdownPanel();
  screens.Search(false);
  co_await CargarMazo();
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  IniciarJuego();
  co_await Wait::Seconds(PAUSA_ANTES_DE_CONTAR);
  screens.CountdownStarter(match_.playerNumber == 0);
  co_await Wait::Seconds(CUENTA_ATRAS);
  screens.CountdownOver();
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  // The state becomes Activo before the board is handed over, and the local player gets it only
  // when on turn with no menu open.
  EstadoJuego = enmEstadoJuego::Activo;
  TomarTablero(TurnoLocal() && !MenuActivo);
  JuegoIniciado.Invoke();
}

// Builds the board from the agreed grid and connects its events to this class. The subscriptions
// must be in place before any card is turned, or moves would go unsent.
void LevelManagerVsOnline::IniciarJuego() {
  screens.ZeroScores();
  CrearNuevoTablero(2, false, &TableroMultiJugador);
  TableroFichas* t = tablero.get();
  if (!t) return;
  selSub_ = t->CartaSeleccionada.Subscribe([this](int f, int c, int n, int codigo) { CartaSeleccionada(f, c, n, codigo); });
  parSub_ = t->ParEncontrado.Subscribe([this](int j) { ParEncontrado(j); });
  jugadaSub_ = t->FinJugada.Subscribe([this](int j) { FinJugada(j); });
  // No card can be picked during the countdown; LoadGame hands the board over when it ends.
  t->Estado = enmEstadoTablero::Inactivo;
  // Must be set before InicioTurnoJugador, which then skips the change-of-turn sound and leaves
  // the board to LoadGame.
  primerTurno = true;
  tableroListo_ = true;
  InicioTurnoJugador(0);
}

// Restarts the clock for the player now on turn and gives the board to the local player or the
// move to the bot.
void LevelManagerVsOnline::InicioTurnoJugador(int jugadorActual) {
  tiempoTurno_ = 0;
  controlaTiempo = true;
  turnoJugador = jugadorActual;
  const bool local = TurnoLocal();
  screens.Turn(local);
  if (primerTurno) {
    primerTurno = false;
  } else {
    SoundManager::Instance(engine()).PlaySingle(AudioError);
    if (local) {
      // With the menu open the board is not handed over here, so a turn change cannot let cards be
      // picked behind it.
      if (!MenuActivo && EstadoJuego == enmEstadoJuego::Activo) TomarTablero(true);
      if (bot) bot->SetTurnoBot(false);
    } else if (match_.vsComputer && bot) {
      bot->SetTurnoBot(true);
      StartCoroutine(JugadaBot());
    }
  }
  // Cleared for the new turn; left set, the next missed pair would be sent as a passed turn.
  sinJugada = false;
}

// Runs for the cards of both players. The bot is told of each one, and the two positions are kept
// for ParEncontrado and FinJugada, which send them or pass them to the bot.
void LevelManagerVsOnline::CartaSeleccionada(int fila, int columna, int nroCarta, int codigo) {
  if (match_.vsComputer && bot) bot->GuardarCarta(fila, columna, codigo);
  if (nroCarta == 1) {
    fila1 = fila;
    columna1 = columna;
  } else {
    fila2 = fila;
    columna2 = columna;
  }
}

// A pair keeps the turn, so the clock restarts and a bot plays again. The local player's pair is
// sent with a last field of 1, while a missed one goes out from FinJugada with 0. Replayed pairs
// of the opponent are not sent back.
void LevelManagerVsOnline::ParEncontrado(int jugador) {
  if (TableroFichas* t = tablero.get(); t && jugador == match_.playerNumber) comboLocal_ = std::max(comboLocal_, t->paresSeguidos());
  tiempoTurno_ = 0;
  controlaTiempo = EstadoJuego != enmEstadoJuego::Terminado;
  screens.Cheer(jugador == match_.playerNumber);
  if (match_.vsComputer) {
    if (bot) bot->ParEncontrado(fila1, columna1, fila2, columna2);
    if (!TurnoLocal() && EstadoJuego != enmEstadoJuego::Terminado) StartCoroutine(JugadaBot());
    return;
  }
  if (jugador != match_.playerNumber) return;
  const protocol::datJugada jugada{jugador, fila1, columna1, fila2, columna2, 1};
  // The pair that finishes the board is sent as Completa, which depends on EstadoJuego being
  // Terminado already when this event arrives.
  const auto estado = EstadoJuego == enmEstadoJuego::Terminado ? EstadoPartida::Completa : EstadoPartida::EnJuego;
  DatabaseAPI::UpdateGame({{"O", match_.playerId},
                           {"D", match_.opponentId},
                           {"Turno", Num(turnoJugador)},
                           {"Estado", Valor(estado)},
                           {"Jugada", protocol::Encode(jugada)}},
                          match_.gameId, nullptr);
}

// Closes a turn without a pair: stops the clock, takes the board away and sends the move with
// Turno set to the other player. For player 0, 1 - 0 gives 1. An empty Jugada tells the other
// phone that time ran out.
void LevelManagerVsOnline::FinJugada(int JugadorActual) {
  controlaTiempo = false;
  TomarTablero(false);
  if (match_.vsComputer || JugadorActual != match_.playerNumber) return;
  const std::string jugada =
      sinJugada ? std::string() : protocol::Encode(protocol::datJugada{JugadorActual, fila1, columna1, fila2, columna2, 0});
  DatabaseAPI::UpdateGame({{"O", match_.playerId}, {"D", match_.opponentId}, {"Turno", Num(1 - match_.playerNumber)}, {"Jugada", jugada}},
                          match_.gameId, nullptr);
}

void LevelManagerVsOnline::TimeOut() {
  TableroFichas* t = tablero.get();
  if (TurnoLocal()) {
    tiempoTurno_ = 0;
    // Must precede FinJugada, which then sends an empty move instead of positions left from an
    // earlier one. The board ends its turn last.
    sinJugada = true;
    FinJugada(turnoJugador);
    if (t) t->FinTiempoTurno();
    return;
  }
  if (match_.vsComputer) return;
  // A phone whose own link to the database is gone is as cut off as one without a network:
  // waiting would end in a win of its own while the other phone, still linked, wins too.
  auto& network = ServicesOf(engine()).network;
  // A missing network service counts as no connection here.
  if (network && network->Reachable() && DatabaseAPI::LinkUp()) {
    StartCoroutine(WaitForOpponent());
    return;
  }
  SinConexion();
}

// Closes the match without declaring a winner, and stops listening so that later snapshots change
// nothing.
void LevelManagerVsOnline::SinConexion() {
  screens.ConnectionLost();
  EstadoJuego = enmEstadoJuego::Terminado;
  TomarTablero(false);
  DetenerListener();
}

Routine LevelManagerVsOnline::JugadaBot() {
  co_await Wait::Seconds(PAUSA_BOT);
  if (!bot || EstadoJuego == enmEstadoJuego::Terminado) co_return;
  // The type needs its namespace because this method has the same name.
  const memoria::JugadaBot primera = bot->GetJugada(1);
  if (TableroFichas* t = tablero.get()) t->SeleccionarCarta(primera.fila, primera.columna, 1);
  co_await Wait::Seconds(PAUSA_BOT);
  if (!bot || EstadoJuego == enmEstadoJuego::Terminado) co_return;
  // Chosen after the first card is shown, so the bot already holds what CartaSeleccionada stored
  // about it.
  const memoria::JugadaBot segunda = bot->GetJugada(2);
  if (TableroFichas* t = tablero.get()) t->SeleccionarCarta(segunda.fila, segunda.columna, 2);
}

// Polls in real time until OnGameChanged clears waitOpponent, the link drops or the limit passes.
// Both flags stay false when the opponent answered, and play then goes on.
Routine LevelManagerVsOnline::WaitForOpponent() {
  waitOpponent = true;
  screens.Waiting(true);
  float total = 0;
  bool ausente = false, sinEnlace = false;
  while (waitOpponent) {
    co_await Wait::RealSeconds(PASO_ESPERA_OPONENTE);
    total += PASO_ESPERA_OPONENTE;
    // Cut off meanwhile: the silence is this phone's own, not the opponent's.
    if (waitOpponent && !DatabaseAPI::LinkUp()) {
      sinEnlace = true;
      waitOpponent = false;
    } else if (total > LIMITE_ESPERA_OPONENTE) {
      ausente = true;
      waitOpponent = false;
    }
  }
  screens.Waiting(false);
  // The answer may itself have ended the match, for instance with Abandono.
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  if (sinEnlace) {
    SinConexion();
    co_return;
  }
  if (!ausente) co_return;
  FinTableroError(true, 2);
  DatabaseAPI::UpdateGame({{"O", match_.playerId}, {"D", match_.opponentId}, {"Turno", match_.opponentId}, {"Estado", Valor(EstadoPartida::Ausente)}}, match_.gameId,
                          nullptr);
}

void LevelManagerVsOnline::AdvancePlay(TableroFichas& board) {
  // The score slots are local first, opponent second, while the board counts by player number. For
  // local player 1 on the opponent's turn, k is 1 and jugador is 0.
  const int k = TurnoLocal() ? 0 : 1;
  const int jugador = TurnoLocal() ? match_.playerNumber : 1 - match_.playerNumber;
  const int puntos = board.Jugador().at(static_cast<std::size_t>(jugador)).Puntos;
  if (puntos != puntosTablero[static_cast<std::size_t>(k)]) {
    puntosTablero[static_cast<std::size_t>(k)] = puntos;
    EscribirPuntos(k);
  }
  if (controlaTiempo) {
    // Unscaled time, so slowing or pausing the game's time does not stretch a turn.
    tiempoTurno_ += engine().time().unscaledDeltaTime();
    const float limite = TurnoLocal() ? TIEMPO_TURNO : TIEMPO_TURNO_OPONENTE;
    if (tiempoTurno_ >= limite) {
      screens.ClockRanOut();
      // Cleared before TimeOut, which can start the next turn; clearing it afterwards would stop
      // that turn's clock.
      controlaTiempo = false;
      TimeOut();
    } else {
      screens.Clock(tiempoTurno_);
    }
  }
}

}  // namespace memoria
