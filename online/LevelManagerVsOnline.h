#pragma once
// The online match ("JuegoOnline"): finds an opponent through the queue of the document
// store, or quietly plays the computer; deals or receives the board; plays every move locally
// and replays the opponent's from the game document; ends the match with its code, returns
// the ticket on a win or a draw and records the result.
//
// Nothing from the other phone is trusted: a board, a move or an avatar that does not fit
// ends the match as a technical end with the reason logged. Every database answer reaches the
// controller on the main thread and is dropped once the controller is gone.
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "board/Grid.h"
#include "board/JugadorBot.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "modes/LevelControllerBase.h"
#include "online/DatabaseAPI.h"
#include "online/MatchEnding.h"
#include "online/MatchScreens.h"
#include "online/Rematch.h"
#include "protocol/Payloads.h"

namespace memoria {

class TableroFichas;

enum class enmEstadoMultijugador { NoConectado = 0, EnCola = 1, Iniciando = 2, Jugando = 3, EsperandoOponente = 4, Terminado = 5 };

// The match's stage and who plays it: settled by matchmaking, read by play and the end.
struct OnlineMatch {
  enmEstadoMultijugador stage = enmEstadoMultijugador::NoConectado;
  std::string userId;  // this phone's user
  std::string playerId, opponentId, gameId;
  int playerNumber = -1;  // 0 owns the queue entry and deals, 1 joined
  bool vsComputer = false;
  // A match with a friend by code (FriendMatch): the computer never stands in, no ticket is
  // spent or given back and a win counts towards no reward.
  bool friendMatch = false;
  int opponentCharacter = 2;
};

// The scene parameters that start "JuegoOnline" on a friend's match the lobby settled.
struct FriendMatchParams {
  static constexpr const char* kGame = "amigo_juego";
  static constexpr const char* kOpponent = "amigo_rival";
  static constexpr const char* kNumber = "amigo_numero";  // 0 created, 1 joined
  static constexpr const char* kCharacter = "amigo_personaje";
};

// The controller's three jobs live in three files: matchmaking (OnlineMatchmaking.cpp: the
// queue, the join, the computer standing in, the deal), play (OnlinePlay.cpp: the game
// document, turns, the opponent's moves replayed, the clocks) and the match's end
// (OnlineMatchEnd.cpp and MatchEnding: the result recorded, leaving, the ways on). Its screens are reached
// only through `screens`.
class LevelManagerVsOnline : public LevelControllerBase {
 public:
  static constexpr const char* kEscena = "JuegoOnline";
  static constexpr const char* kEscenaLobby = "JuegoOnline_Menu";
  static constexpr float TIEMPO_ESPERA_COLA = 10.0f;
  static constexpr float TIEMPO_ESPERA_INICIO = 5.0f;
  // A friend's match waits longer for its start, and then ends as a lost connection.
  static constexpr float TIEMPO_ESPERA_INICIO_AMIGO = 20.0f;
  static constexpr float TIEMPO_TURNO = 10.0f;
  static constexpr float TIEMPO_TURNO_OPONENTE = 13.0f;
  static constexpr float PAUSA_ENCONTRADO = 1.5f;
  static constexpr float PAUSA_ANTES_DE_CONTAR = 0.3f;
  static constexpr float CUENTA_ATRAS = 2.7f;
  static constexpr float PAUSA_SEGUNDA_CARTA = 0.5f;
  static constexpr float PAUSA_BOT = 1.0f;
  static constexpr float PASO_ESPERA_OPONENTE = 0.5f;
  static constexpr float LIMITE_ESPERA_OPONENTE = 10.0f;
  static constexpr double LIMITE_SEGUNDO_PLANO = 20.0;
  static constexpr int NIVEL_ONLINE = 2;
  // The start of a rematch may take this long (both phones load the scene) before the
  // opponent counts as gone.
  static constexpr float LIMITE_INICIO_REVANCHA = 15.0f;
  // A rematch asked and not answered: after this long (the server's absent time and a margin)
  // the opponent is claimed gone, again every few seconds until the server agrees.
  static constexpr float LIMITE_ESPERA_REVANCHA = 25.0f;
  static constexpr float PASO_ESPERA_REVANCHA = 5.0f;
  // Scene parameters of a rematch's new match: its game, the opponent and its character, and
  // whether the first match was private.
  static constexpr const char* kParamRevancha = "revancha";
  static constexpr const char* kParamRival = "rival";
  static constexpr const char* kParamAvatarRival = "rival_avatar";
  static constexpr const char* kParamPrivada = "privada";

  // Provided by the scene.
  MatchScreens screens;
  AudioClipPtr AudioError, AudioPierde;
  // Read at start unless the scene (or a test) set it.
  void SetUserId(std::string id) { match_.userId = std::move(id); }

  // Raised when the search screen announces the opponent (its character is known), and at
  // every end of the match with what the results screen shows.
  Event<int> OponenteEncontrado;
  Event<ResultadoOnline> PartidaTerminada;
  // The rematch as the results screen shows it, at each change.
  Event<rematch::Vista> RevanchaCambio;

  void Awake() override;
  void Start() override;
  void Update() override;
  void NextDue(Due& due) const override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

  // Buttons: the search screen's cancel, the header's leave with its question, the lost
  // connection's way back.
  void CancelQueue();
  void LeaveMatch();
  void LeaveCancel();
  void LeaveOK();
  void LeaveConnectionError();
  // The results screen's ways on.
  void VolverMenuOnline(bool levelEnded);
  void Reintentar(bool levelEnded = true) override;
  void MenuPrincipal(bool levelEnded = true) override;
  void Pausa() override;
  void Continuar() override;
  // The rematch (OnlineRematch.cpp). Possible after a match with a person, not the computer.
  bool RematchWithPerson() const;
  // A match by a code: spends no ticket, nor does its rematch.
  bool privateMatch() const { return privada_ || match_.friendMatch; }
  // The rematch of a match with this opponent: the computer never stands in.
  bool isRematch() const { return esRevancha_; }
  rematch::Vista rematchView() const { return revancha_.vista; }
  // Asks (or accepts) the rematch; the ticket, if the match type spends one, goes when the new
  // match starts. False when there is nothing to ask.
  bool AskRematch();
  // Leaving the results: the opponent is told. Nothing once the rematch has started.
  void DeclineRematch();
  // A technical end: `win` for this phone, `codErrorLog` as ResultadoOnline::codigo.
  void FinTableroError(bool win, int codErrorLog);

  // What the screens, the speech and the tests read of the match.
  enmEstadoMultijugador stage() const { return match_.stage; }
  const std::string& gameId() const { return match_.gameId; }
  int playerNumber() const { return match_.playerNumber; }
  bool vsComputer() const { return match_.vsComputer; }
  bool friendMatch() const { return match_.friendMatch; }
  int opponentCharacter() const { return match_.opponentCharacter; }
  float turnTime() const { return tiempoTurno_; }
  bool waitingForOpponent() const { return waitOpponent; }
  const std::array<int, 2>& scores() const { return puntosTablero; }
  const std::optional<ResultadoOnline>& result() const { return ending_.result(); }
  // The local player is on turn.
  bool TurnoLocal() const;
  bool PartidaTerminadaYa() const { return EstadoJuego == enmEstadoJuego::Terminado; }
  // Moves of the opponent received and not yet replayed (tests).
  std::size_t JugadasPendientes() const { return pendientes_.size(); }
  // The opponent counts as a person from now on, so its turn's clock can run out (tests).
  void SetOpponentIsPersonForTesting() { match_.vsComputer = false; }

  // The board's turn and its completion, as the base controller calls them.
  void InicioTurnoJugador(int jugadorActual) override;
  void finTablero() override;

 private:
  // --- matchmaking (OnlineMatchmaking.cpp) ---
  Routine WaitSearch();
  void SearchGame();
  // From the scene's parameters; false when they do not make a match.
  bool StartFriendMatch();
  void TryToJoin(std::deque<std::string> docuGames);
  void OnMatchFound(const DocSnapshot& docuQueue);
  void CreateLevels();
  void SendLevelInfo();
  void ConectarBot();
  // The queue's and the start's waits, after which the computer stands in.
  void AdvanceWaits(float dt);

  // --- play (OnlinePlay.cpp) ---
  void OnGameChanged(const DocSnapshot& docuGame);
  void RechazarRival(const std::string& motivo);
  void ReplayPendientes();
  Routine PartidaRival(protocol::datJugada jugada);
  Routine LoadGame();
  void IniciarJuego();
  void CartaSeleccionada(int fila, int columna, int nroCarta, int codigo);
  void ParEncontrado(int jugador);
  void FinJugada(int JugadorActual);
  void TimeOut();
  Routine JugadaBot();
  Routine WaitForOpponent();
  // The scores and the turn's clock, every frame of play.
  void AdvancePlay(TableroFichas& t);
  // The lost-connection ending: the overlay, no result, nothing more from the other phone.
  void SinConexion();

  // --- the end (OnlineMatchEnd.cpp) ---
  // What every end does last: nothing more from the other phone, the result recorded and told.
  void Record(const ResultadoOnline& r);

  // --- the rematch (OnlineRematch.cpp) ---
  // Reads the rematch's parameters; true when this scene starts one.
  bool LeerRevancha();
  Routine IniciarRevancha(std::string clave);
  void UnirseARevancha(const std::string& clave);
  void VigilarRevancha();
  void OnRevancha(const DocSnapshot& juego);
  void CambiarRevancha(rematch::Estado estado);
  void EmpezarRevancha(const std::string& clave);
  void AdvanceRematch(float dt);
  // The rematch's start stalled: the opponent is gone; back to the lobby, ticket returned.
  void RivalNoLlega();

  // --- shared ---
  void DetenerListener();
  void EscribirPuntos(int k);
  void TomarTablero(bool activo);
  void Breadcrumb(const std::string& line);
  void CrashKey(const std::string& key, const std::string& value);
  // Runs `action` on the main thread later, unless this controller is gone by then.
  void EnElHiloPrincipal(std::function<void()> action);
  std::function<void()> Vivo(std::function<void()> action);

  std::shared_ptr<int> vida_ = std::make_shared<int>(0);

  // What matchmaking settles and play reads.
  OnlineMatch match_;
  // Matchmaking.
  float TiempoEnCola = 0;
  float TiempoInicio = 0;
  CodeGrid TableroMultiJugador;
  std::unique_ptr<JugadorBot> bot;
  std::shared_ptr<IListenerRegistration> QueueReg, GameReg;
  bool botConectado_ = false;
  bool colaVencida_ = false;
  bool cancelado_ = false;

  // Play.
  bool primerTurno = true;
  float tiempoTurno_ = -1;
  bool controlaTiempo = false;
  bool sinJugada = false;
  int fila1 = -1, columna1 = -1, fila2 = -1, columna2 = -1;
  bool waitOpponent = false;
  bool MenuActivo = false;
  std::array<int, 2> puntosTablero{0, 0};
  double pauseTime = 0;
  std::int64_t ultimaVersion_ = -1;
  // The opponent's moves in arrival order; nullopt is a turn whose time ran out.
  std::deque<std::optional<protocol::datJugada>> pendientes_;
  bool replayando_ = false;
  bool tableroListo_ = false;
  int comboLocal_ = 0;  // the local player's longest run of pairs
  SubscriptionId selSub_ = 0, parSub_ = 0, jugadaSub_ = 0;

  // The end: the result, its reward and its record.
  MatchEnding ending_;

  // The rematch.
  bool privada_ = false;
  bool esRevancha_ = false;
  std::shared_ptr<IListenerRegistration> RevanchaReg;
  rematch::Estado revancha_;
  bool revanchaDejada_ = false;
  bool revanchaPagada_ = false;  // a ticket went for this rematch's match
  float esperaRevancha_ = 0;
  float proximoReclamo_ = 0;
};

}  // namespace memoria
