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
#include "engine/Math.h"
#include "engine/Ref.h"
#include "modes/LevelControllerBase.h"
#include "online/DatabaseAPI.h"
#include "protocol/Payloads.h"
#include "ui/Palette.h"

namespace memoria {

class Animator;
class Barra;
class Image;
class Text;

enum class enmEstadoMultijugador { NoConectado = 0, EnCola = 1, Iniciando = 2, Jugando = 3, EsperandoOponente = 4, Terminado = 5 };

// What the results screen is told at the end of a match.
struct ResultadoOnline {
  bool tecnico = false;  // an end other than the completed board
  bool gana = false;
  bool empate = false;
  int codigo = 0;  // 0 board complete, 1 opponent left, 2 opponent silent, 9 declared gone
  int puntosJugador = 0;
  int puntosOponente = 0;
  int premioAntes = 0;  // GetCantNextReward() before the result was recorded
  int cuentaAntes = 0;  // wins counted towards that reward before the result was recorded
};

class LevelManagerVsOnline : public LevelControllerBase {
 public:
  static constexpr const char* kEscena = "JuegoOnline";
  static constexpr const char* kEscenaLobby = "JuegoOnline_Menu";
  static constexpr float TIEMPO_ESPERA_COLA = 10.0f;
  static constexpr float TIEMPO_ESPERA_INICIO = 5.0f;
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

  // --- provided by the scene ---
  Ref<GameObject> MenuSearchGame;  // the search screen
  Ref<GameObject> WaitOpponentTurnMenu, ConnectionError, LeaveMatchMenu;
  std::array<Ref<Text>, 2> txtMovimientos;  // [0] local player, [1] opponent
  std::array<Ref<Image>, 2> IconoActivo;
  std::array<Ref<GameObject>, 2> FondoInactivo;
  SpritePtr jugadorActivo, jugadorInactivo;
  // The turn's clock (0 to 10 s) and the backing whose colour says whose turn it is.
  Ref<Barra> BarraTiempo;
  Ref<Image> BackGround;
  Color BluePlayerBackground = ui::kPlayerBlue;
  Color RedPlayerBackground = ui::kPlayerRed;
  // Both characters beside the scores; each cheers on its player's pairs.
  Ref<Image> AvatarPuntosJugador, AvatarPuntosOponente;
  Ref<Animator> animPuntosJugador, animPuntosOponente;
  Ref<GameObject> ContadorPanel, ContadorJugador1, ContadorJugador2, ContadorTiempo;
  AudioClipPtr AudioError, AudioPierde;

  // --- matchmaking ---
  std::string UserID;  // read at start unless the scene (or a test) set it
  std::string PlayerID, OpponentID, GameID;
  int PlayerNumber = -1;
  enmEstadoMultijugador Estado = enmEstadoMultijugador::NoConectado;
  float TiempoEnCola = 0;
  float TiempoInicio = 0;
  bool EsJugadaBot = false;
  int CodPersonajeOponente = 2;
  CodeGrid TableroMultiJugador;
  std::unique_ptr<JugadorBot> bot;

  // --- play ---
  bool primerTurno = true;
  float tiempoTurno = -1;
  bool controlaTiempo = false;
  bool sinJugada = false;
  int fila1 = -1, columna1 = -1, fila2 = -1, columna2 = -1;
  bool waitOpponent = false;
  bool MenuActivo = false;
  std::array<int, 2> puntosTablero{0, 0};
  double pauseTime = 0;

  // Raised when the search screen announces the opponent (its character is known), and at
  // every end of the match with what the results screen shows.
  Event<int> OponenteEncontrado;
  Event<ResultadoOnline> PartidaTerminada;
  std::optional<ResultadoOnline> resultado;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

  // Matchmaking.
  void SearchGame();
  void TryToJoin(std::deque<std::string> docuGames);
  void OnMatchFound(const DocSnapshot& docuQueue);
  void OnGameChanged(const DocSnapshot& docuGame);
  void CancelQueue();
  void CreateLevels();
  void SendLevelInfo();
  void ConectarBot();

  // Play.
  void InicioTurnoJugador(int jugadorActual) override;
  void CartaSeleccionada(int fila, int columna, int nroCarta, int codigo);
  void ParEncontrado(int jugador);
  void FinJugada(int JugadorActual);
  void TimeOut();

  // Ending and leaving.
  void finTablero() override;
  void FinTableroError(bool win, int codErrorLog);
  void LeaveMatch();
  void LeaveCancel();
  void LeaveOK();
  void LeaveConnectionError();
  void VolverMenuOnline(bool levelEnded);
  void Reintentar(bool levelEnded = true) override;
  void MenuPrincipal(bool levelEnded = true) override;
  void Pausa() override;
  void Continuar() override;

  // The local player is on turn.
  bool TurnoLocal() const;
  bool PartidaTerminadaYa() const { return EstadoJuego == enmEstadoJuego::Terminado; }
  // Moves of the opponent received and not yet replayed (tests).
  std::size_t JugadasPendientes() const { return pendientes_.size(); }

 private:
  Routine WaitSearch();
  Routine LoadGame();
  Routine PartidaRival(protocol::datJugada jugada);
  Routine JugadaBot();
  Routine WaitForOpponent();
  // The lost-connection ending: the overlay, no result, nothing more from the other phone.
  void SinConexion();
  void IniciarJuego();
  void ReplayPendientes();
  void RechazarRival(const std::string& motivo);
  void DetenerListener();
  void EscribirPuntos(int k);
  void TomarTablero(bool activo);
  void Breadcrumb(const std::string& line);
  void CrashKey(const std::string& key, const std::string& value);
  // Runs `action` on the main thread later, unless this controller is gone by then.
  void EnElHiloPrincipal(std::function<void()> action);
  std::function<void()> Vivo(std::function<void()> action);

  std::shared_ptr<int> vida_ = std::make_shared<int>(0);
  std::shared_ptr<IListenerRegistration> QueueReg, GameReg;
  bool botConectado_ = false;
  bool colaVencida_ = false;
  bool cancelado_ = false;
  std::int64_t ultimaVersion_ = -1;
  // The opponent's moves in arrival order; nullopt is a turn whose time ran out.
  std::deque<std::optional<protocol::datJugada>> pendientes_;
  bool replayando_ = false;
  bool tableroListo_ = false;
  int comboLocal_ = 0;  // the local player's longest run of pairs
  SubscriptionId selSub_ = 0, parSub_ = 0, jugadaSub_ = 0;
};

}  // namespace memoria
