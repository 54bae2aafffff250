// Matchmaking: the queue entry or a waiting player's, the deal sent or received, the computer
// standing in when nobody comes or the start stalls.
#include "online/LevelManagerVsOnline.h"

#include <algorithm>

#include "board/EngineRandomSource.h"
#include "board/TableroFichas.h"
#include "common/LevelCodes.h"
#include "common/SceneParam.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/MainThreadQueue.h"
#include "engine/ui/Graphic.h"
#include "online/OnlineDeal.h"
#include "online/OnlineScreens.h"
#include "online/PeerChecks.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

namespace {
std::int64_t Num(int v) { return std::int64_t{v}; }
}  // namespace

// Puts the search off to the end of the current frame.
Routine LevelManagerVsOnline::WaitSearch() {
  co_await Wait::EndOfFrame{};
  SearchGame();
}

// Looks for a waiting player first and queues only if there is none. That settles the roles:
// whoever waits in the queue is player 0, whoever joins is player 1 and deals the board.
void LevelManagerVsOnline::SearchGame() {
  Breadcrumb("Online - SearchGame");
  screens.Search(true);
  match_.playerId = match_.userId;
  CrashKey("Online_PlayerID", match_.userId);
  MatchmakingItem entrada{match_.userId, GlobalDataManager::Instance(engine()).CodPersonaje(), "", false, DocServerTimestamp{}};
  match_.gameId = "";
  // -1 means no side yet; it becomes 0 on queueing and 1 on joining.
  match_.playerNumber = -1;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::GetQueuePlayers(match_.userId, [this, vida, entrada](bool ok, std::vector<std::string> refs) {
    // A match already over (ended while the queue was read) goes nowhere from its results.
    if (!vida.lock() || cancelado_ || match_.stage != enmEstadoMultijugador::NoConectado || PartidaTerminadaYa()) return;
    if (!ok) {
      // Like a refused join: nobody to try, so back to the lobby with the ticket.
      engine().log().Warning("Online - no se pudo leer la cola");
      CancelQueue();
      return;
    }
    if (!refs.empty()) {
      // Copied into a deque because each failed attempt takes one candidate off the front.
      TryToJoin(std::deque<std::string>(refs.begin(), refs.end()));
      return;
    }
    Breadcrumb("Online - Crea cola de juego");
    QueueReg = DatabaseAPI::AddToQueue(entrada, [this, vida](const DocSnapshot& s) {
      if (vida.lock()) OnMatchFound(s);
    });
    // EnCola opens two paths: AdvanceWaits starts counting the queue time and OnMatchFound starts
    // accepting claims.
    match_.stage = enmEstadoMultijugador::EnCola;
    match_.playerNumber = 0;
  });
}

// Starts a match whose opponent was agreed beforehand, from the scene parameters. It returns
// false, with match_ untouched, when they do not describe a valid match, and true once the start
// is under way.
bool LevelManagerVsOnline::StartFriendMatch() {
  const std::string game = SceneParam::Get(engine(), FriendMatchParams::kGame);
  const std::string rival = SceneParam::Get(engine(), FriendMatchParams::kOpponent);
  const std::string numero = SceneParam::Get(engine(), FriendMatchParams::kNumber);
  const std::string personaje = SceneParam::Get(engine(), FriendMatchParams::kCharacter);
  // Taken once: the next online match, from the lobby's Play, is a queue match again.
  for (const char* key : {FriendMatchParams::kGame, FriendMatchParams::kOpponent, FriendMatchParams::kNumber, FriendMatchParams::kCharacter})
    SceneParam::Set(engine(), key, "");
  // The character travels as a single digit, so '3' - '0' gives 3. CheckCharacter returns a
  // problem when it refuses a code, so a value from it means rejection. A rival equal to this user
  // is refused as well.
  if (!EsGameKey(game) || rival.empty() || rival == match_.userId || (numero != "0" && numero != "1") || personaje.size() != 1 ||
      CheckCharacter(personaje[0] - '0'))
    return false;
  Breadcrumb("Online - partida con un amigo");
  match_.friendMatch = true;
  match_.playerId = match_.userId;
  match_.gameId = game;
  match_.opponentId = rival;
  // The check above left only "0" and "1", so anything but "1" is the creator.
  match_.playerNumber = numero == "1" ? 1 : 0;
  match_.opponentCharacter = personaje[0] - '0';
  CrashKey("Online_PlayerID", match_.userId);
  CrashKey("Online_OpponentID", match_.opponentId);
  CrashKey("Online_GameID", match_.gameId);
  CrashKey("Online_Bot", "NO");
  screens.Search(true);
  // The search panel says whom it waits for: nobody is being looked for.
  if (GameObject* panel = screens.MenuSearchGame.get())
    if (Transform* t = panel->transform().Find("Panel/txtTitulo"))
      if (Text* titulo = t->gameObject().GetComponent<Text>())
        if (const auto& textos = ServicesOf(engine()).localization) titulo->text = textos->Text("Amigo.Empezando");
  OponenteEncontrado.Invoke(match_.opponentCharacter);
  // As after a queue join: the friend who joined deals, the creator waits for the deal.
  if (match_.playerNumber == 1) {
    CreateLevels();
    return true;
  }
  // The joiner gets this stage in SendLevelInfo; the creator sends nothing and has to set it here,
  // or AdvanceWaits would not count the wait for the friend.
  match_.stage = enmEstadoMultijugador::Iniciando;
  std::weak_ptr<int> vida = vida_;
  GameReg = DatabaseAPI::SetGameListener(match_.gameId, [this, vida](const DocSnapshot& s) {
    if (vida.lock()) OnGameChanged(s);
  });
  return true;
}

// Tries the waiting players one at a time, front first. Each failure calls it again with one
// candidate fewer, so three references mean at most three attempts before the empty list ends in
// CancelQueue.
void LevelManagerVsOnline::TryToJoin(std::deque<std::string> docuGames) {
  Breadcrumb("Online - TryToJoin");
  if (docuGames.empty()) {
    Breadcrumb("Online - No hay mas jugadores");
    CancelQueue();
    return;
  }
  const std::string ref = docuGames.front();
  docuGames.pop_front();
  // The answer comes on a worker thread: only handed over, everything is done on the main one.
  MainThreadQueue* main = &engine().mainThread();
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::TryToJoin(match_.userId, GlobalDataManager::Instance(engine()).CodPersonajeOnline, ref,
                         [this, main, vida, docuGames](std::string key, std::optional<std::string> rival, int avatar) {
                           // The worker uses only the captured queue pointer. Whether the
                           // controller still lives is tested inside the task, on the main thread,
                           // right before its members are used.
                           main->Enqueue([this, vida, docuGames, key, rival, avatar] {
                             // The search may have been cancelled while the join was under way; a
                             // late answer must not start a match.
                             if (!vida.lock() || cancelado_ || match_.stage != enmEstadoMultijugador::NoConectado) return;
                             // No key or no rival means this entry could not be claimed, so the
                             // next one is tried.
                             if (key.empty() || !rival || rival->empty()) {
                               TryToJoin(docuGames);
                               return;
                             }
                             if (auto problema = CheckCharacter(avatar)) {
                               engine().log().Warningf("Online - entrada de cola rechazada: {}", *problema);
                               TryToJoin(docuGames);
                               return;
                             }
                             match_.gameId = key;
                             match_.playerNumber = 1;
                             match_.opponentId = *rival;
                             match_.opponentCharacter = avatar;
                             CrashKey("Online_OpponentID", match_.opponentId);
                             CrashKey("Online_GameID", match_.gameId);
                             CrashKey("Online_Bot", "NO");
                             Breadcrumb("Online - Se encontró un jugador esperando");
                             CreateLevels();
                           });
                         });
}

// Deals 4 columns by 5 rows, 20 cards in 10 pairs, and picks a deck. Against a person the deal is
// sent through the game document; against the computer it stays on this phone and a bot is built
// for it. vsComputer must therefore be set before the call.
void LevelManagerVsOnline::CreateLevels() {
  columnas = 4;
  filas = 5;
  EngineRandomSource random(engine().random());
  TableroMultiJugador = online::GenerarTablero(filas, columnas, random);
  // The upper bound is excluded: the index runs from 0 to 6.
  tema = protocol::kOnlineDecks[random.Range(0, 7)];
  if (!match_.vsComputer)
    SendLevelInfo();
  else
    bot = std::make_unique<JugadorBot>(engine(), filas, columnas);
}

// Writes the deal into the game document and listens to it only after the write succeeded.
void LevelManagerVsOnline::SendLevelInfo() {
  const std::string payload = protocol::Encode(GameDataOf(TableroMultiJugador, tema));
  // Set before the write, so the start limit in AdvanceWaits runs even if no answer ever comes.
  match_.stage = enmEstadoMultijugador::Iniciando;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::UpdateGame({{"O", match_.playerId}, {"D", match_.opponentId}, {"Estado", Valor(EstadoPartida::TableroEnviado)}, {"EP2", Num(1)}, {"Tablero", payload}},
                          match_.gameId, [this, vida](bool ok) {
                            if (!vida.lock()) return;
                            // Only while the match is still starting: the computer may have
                            // taken over meanwhile.
                            if (!ok) {
                              // Nothing is retried here: the stage stays Iniciando and the start
                              // limit in AdvanceWaits decides how it goes on.
                              engine().log().Warning("Online - no se pudo enviar el tablero");
                              return;
                            }
                            if (match_.stage != enmEstadoMultijugador::Iniciando || botConectado_) return;
                            GameReg = DatabaseAPI::SetGameListener(match_.gameId, [this, vida](const DocSnapshot& s) {
                              if (vida.lock()) OnGameChanged(s);
                            });
                          });
}

// Receives the changes of this player's own queue entry and turns a joiner's claim into a match.
// Snapshots outside EnCola are ignored, so a claim that comes after the queue wait ran out, or a
// second one, has no effect.
void LevelManagerVsOnline::OnMatchFound(const DocSnapshot& docuQueue) {
  if (match_.stage != enmEstadoMultijugador::EnCola || !docuQueue.exists) return;
  // The entry is written with Match false, so a snapshot of it unclaimed stops here.
  if (docuQueue.Bool("Match") != true) return;
  const auto gameId = docuQueue.String("GameID");
  const auto rival = docuQueue.String("Player2ID");
  const auto avatar = docuQueue.Int("Avatar2");
  // A claim without a game id is passed over without a warning and the wait goes on.
  if (!gameId || gameId->empty()) return;
  if (!EsGameKey(*gameId) || !rival || rival->empty() || *rival == match_.playerId || !avatar || CheckCharacter(*avatar)) {
    // Not a claim a joiner makes; the queue wait runs on into the computer.
    engine().log().Warning("Online - reclamo de la entrada rechazado");
    return;
  }
  match_.gameId = *gameId;
  // Leaving EnCola stops the queue clock and makes CancelQueue refuse from here on.
  match_.stage = enmEstadoMultijugador::Iniciando;
  match_.opponentId = *rival;
  match_.opponentCharacter = static_cast<int>(*avatar);
  CrashKey("Online_OpponentID", match_.opponentId);
  CrashKey("Online_GameID", match_.gameId);
  CrashKey("Online_Bot", "NO");
  Breadcrumb("Online - Se une un jugador");
  // The queue entry has done its work; from now on the game document brings the news.
  if (QueueReg) QueueReg->Remove();
  std::weak_ptr<int> vida = vida_;
  GameReg = DatabaseAPI::SetGameListener(match_.gameId, [this, vida](const DocSnapshot& s) {
    if (vida.lock()) OnGameChanged(s);
  });
}

// Replaces the missing opponent with the computer. It can be reached both from the queue
// deletion's answer and from the start limit, so the flag lets only the first call through.
void LevelManagerVsOnline::ConectarBot() {
  if (botConectado_ || match_.stage == enmEstadoMultijugador::Jugando) return;
  // SendLevelInfo's answer also tests this flag, so a write that completes late no longer attaches
  // a game listener.
  botConectado_ = true;
  DetenerListener();
  if (QueueReg) QueueReg->Remove();
  match_.playerNumber = 0;
  // Needed before CreateLevels, which would otherwise send the deal instead of building the bot.
  match_.vsComputer = true;
  match_.stage = enmEstadoMultijugador::Jugando;
  CrashKey("Online_Bot", "SI");
  CreateLevels();
  StartCoroutine(LoadGame());
}

// Gives up the search and returns to the lobby. A queue match gets its ticket back; a friend's
// match has none to return and goes by a shorter way.
void LevelManagerVsOnline::CancelQueue() {
  Breadcrumb("Online - CancelQueue");
  if (match_.friendMatch) {
    // No ticket was spent; the friend, left waiting for the start, is told the link is lost.
    if (match_.stage == enmEstadoMultijugador::Jugando || cancelado_) return;
    cancelado_ = true;
    DetenerListener();
    // The time scale belongs to the engine, not to the scene, so it is put back to 1 before the
    // lobby loads.
    engine().time().SetTimeScale(1);
    engine().scenes().LoadScene(kEscenaLobby);
    return;
  }
  // Once a match is starting or being played there is no queue to leave. cancelado_ keeps a second
  // call from returning a second ticket.
  if (match_.stage == enmEstadoMultijugador::Iniciando || match_.stage == enmEstadoMultijugador::Jugando || cancelado_) return;
  cancelado_ = true;
  auto& datos = GlobalDataManager::Instance(engine());
  datos.SetTickets(datos.Tickets() + 1);
  match_.stage = enmEstadoMultijugador::NoConectado;
  if (QueueReg) QueueReg->Remove();
  EnElHiloPrincipal([this] {
    screens.Search(false);
  });
  MainThreadQueue* main = &engine().mainThread();
  std::weak_ptr<int> vida = vida_;
  // The lobby waits for the deletion to answer, and the scene is loaded from the main thread.
  DatabaseAPI::DeleteFromQueue(match_.userId, [this, main, vida] {
    main->Enqueue([this, vida] {
      if (!vida.lock()) return;
      engine().time().SetTimeScale(1);
      engine().scenes().LoadScene(kEscenaLobby);
    });
  });
}

// Reports when the next wait here runs out, as now plus what is left of its limit. With a limit of
// 20 seconds and 12.5 already waited, that is 7.5 seconds from now; a limit already passed counts
// as due now, not in the past.
void LevelManagerVsOnline::NextDue(Due& due) const {
  const double now = engine().time().time();
  if (match_.stage == enmEstadoMultijugador::EnCola && !colaVencida_) due.AtGame(now + std::max(0.0, double{TIEMPO_ESPERA_COLA} - TiempoEnCola));
  if (match_.stage == enmEstadoMultijugador::Iniciando && !botConectado_)
    due.AtGame(now + std::max(0.0, double{TIEMPO_ESPERA_INICIO} - TiempoInicio));
  if (EstadoJuego != enmEstadoJuego::Activo && EstadoJuego != enmEstadoJuego::Pausado) return;
  const TableroFichas* t = tablero.get();
  if (!t) return;
  due.AtGame(now + modificadores.SegundosHastaPaso(t->isMoving));
  if (controlaTiempo) {
    // The turn limit is measured in real time, so unlike the queue and start waits it does not
    // follow the game's time scale.
    const double limite = TurnoLocal() ? TIEMPO_TURNO : TIEMPO_TURNO_OPONENTE;
    due.AtReal(engine().time().realtimeSinceStartup() + std::max(0.0, limite - tiempoTurno_));
  }
}

// Adds the frame's time to the wait of the current stage and acts when its limit is exceeded. The
// queue wait and an ordinary start end with the computer, a friend's start with a lost connection,
// a rematch with the rival reported as not coming.
void LevelManagerVsOnline::AdvanceWaits(float dt) {
  if (match_.stage == enmEstadoMultijugador::EnCola) {
    TiempoEnCola += dt;
    if (TiempoEnCola > TIEMPO_ESPERA_COLA && !colaVencida_) {
      // Together with the stage change below, this makes the expiry happen once and closes the
      // entry to late claims while its deletion is pending.
      colaVencida_ = true;
      // The computer plays under a random character, code 0 to CANT_PERSONAJES - 1.
      match_.opponentCharacter = engine().random().Range(0, CANT_PERSONAJES);
      match_.stage = enmEstadoMultijugador::Iniciando;
      if (QueueReg) QueueReg->Remove();
      MainThreadQueue* main = &engine().mainThread();
      std::weak_ptr<int> vida = vida_;
      // The computer starts when the deletion answers. If that takes too long, the start limit
      // below brings it in, and ConectarBot ignores whichever comes second.
      DatabaseAPI::DeleteFromQueue(match_.userId, [this, main, vida] {
        main->Enqueue([this, vida] {
          if (vida.lock()) ConectarBot();
        });
      });
    }
  } else if (match_.stage == enmEstadoMultijugador::Iniciando && match_.friendMatch) {
    // The computer never stands in for a friend: a start that never comes is a lost link.
    TiempoInicio += dt;
    // The counter stays above the limit on later frames; the state test keeps this from running
    // again after the match has ended.
    if (TiempoInicio > TIEMPO_ESPERA_INICIO_AMIGO && EstadoJuego != enmEstadoJuego::Terminado) {
      engine().log().Warning("Online - el amigo no empezó la partida");
      screens.Search(false);
      SinConexion();
    }
  } else if (match_.stage == enmEstadoMultijugador::Iniciando) {
    TiempoInicio += dt;
    if (esRevancha_) {
      // The computer never stands in for a known opponent.
      if (TiempoInicio > LIMITE_INICIO_REVANCHA) RivalNoLlega();
    } else if (TiempoInicio > TIEMPO_ESPERA_INICIO && !botConectado_) {
      // Stopped first, so the absent opponent's game document no longer reaches a match that now
      // belongs to the computer.
      DetenerListener();
      match_.opponentCharacter = engine().random().Range(0, CANT_PERSONAJES);
      ConectarBot();
    }
  }
}

}  // namespace memoria
