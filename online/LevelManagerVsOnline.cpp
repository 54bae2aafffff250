#include "online/LevelManagerVsOnline.h"

#include <algorithm>

#include "board/EngineRandomSource.h"
#include "board/TableroFichas.h"
#include "common/LevelCodes.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/MainThreadQueue.h"
#include "engine/Animator.h"
#include "engine/ui/Graphic.h"
#include "menus/Barra.h"
#include "online/OnlineScreens.h"
#include "online/OnlineDeal.h"
#include "online/PeerChecks.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

namespace {
std::int64_t Num(int v) { return std::int64_t{v}; }
}  // namespace

// ---------------------------------------------------------------- helpers

std::function<void()> LevelManagerVsOnline::Vivo(std::function<void()> action) {
  std::weak_ptr<int> vida = vida_;
  return [vida, action = std::move(action)] {
    if (vida.lock()) action();
  };
}

void LevelManagerVsOnline::EnElHiloPrincipal(std::function<void()> action) {
  engine().mainThread().Enqueue(Vivo(std::move(action)));
}

void LevelManagerVsOnline::Breadcrumb(const std::string& line) {
  engine().log().Info(line);
  if (auto& crash = ServicesOf(engine()).crashReports) crash->Log(line);
}

void LevelManagerVsOnline::CrashKey(const std::string& key, const std::string& value) {
  if (auto& crash = ServicesOf(engine()).crashReports) crash->SetCustomKey(key, value);
}

bool LevelManagerVsOnline::TurnoLocal() const { return turnoJugador == PlayerNumber; }

void LevelManagerVsOnline::TomarTablero(bool activo) {
  if (TableroFichas* t = tablero.get()) t->Estado = activo ? enmEstadoTablero::Activo : enmEstadoTablero::Inactivo;
}

void LevelManagerVsOnline::DetenerListener() {
  if (GameReg) GameReg->Remove();
  GameReg.reset();
}

void LevelManagerVsOnline::EscribirPuntos(int k) {
  if (Text* text = txtMovimientos[static_cast<std::size_t>(k)].get()) text->text = std::to_string(puntosTablero[static_cast<std::size_t>(k)]);
}

// ---------------------------------------------------------------- scene start

void LevelManagerVsOnline::Awake() {
  engine().panels().SetSceneBack(*this, [self = Ref<LevelManagerVsOnline>(this)] {
    if (self) self->Pausa();
  });
}

void LevelManagerVsOnline::Start() {
  if (FirebaseManager::Instance(engine()).Disponible()) LogScreenView(kEscena, "LevelManagerVsOnline");
  if (UserID.empty()) UserID = FirebaseManager::Instance(engine()).UserID();
  EstadoJuego = enmEstadoJuego::PreActivo;
  _tipoJuego = enmTipoJuego::Online;
  _codNivel = NIVEL_ONLINE;
  if (auto lista = LevelItemList::Load(engine(), LevelItemList::kQuickGame);
      lista && static_cast<int>(lista->levelList.size()) >= _codNivel) {
    _nivelItem = lista->levelList[static_cast<std::size_t>(_codNivel - 1)];
  } else {
    engine().log().Warning("Online - sin lista de niveles: el tablero no gira ni cambia cartas");
    _nivelItem = LevelItem{};
  }
  filas = 5;
  columnas = 4;
  for (auto& t : txtMovimientos)
    if (Text* text = t.get()) text->text.assign(1, '0');
  _codNivelLog = LevelCode::kOnlineBase + _codNivel;
  EsJugadaBot = false;
  TiempoEnCola = 0;
  TiempoInicio = 0;
  StartCoroutine(WaitSearch());
}

Routine LevelManagerVsOnline::WaitSearch() {
  co_await Wait::EndOfFrame{};
  SearchGame();
}

// ---------------------------------------------------------------- matchmaking

void LevelManagerVsOnline::SearchGame() {
  Breadcrumb("Online - SearchGame");
  if (MenuSearchGame) MenuSearchGame->SetActive(true);
  PlayerID = UserID;
  CrashKey("Online_PlayerID", UserID);
  MatchmakingItem entrada{UserID, GlobalDataManager::Instance(engine()).CodPersonaje(), "", false, DocServerTimestamp{}};
  GameID = "";
  PlayerNumber = -1;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::GetQueuePlayers(UserID, [this, vida, entrada](bool ok, std::vector<std::string> refs) {
    if (!vida.lock() || cancelado_ || Estado != enmEstadoMultijugador::NoConectado) return;
    if (!ok) {
      // Like a refused join: nobody to try, so back to the lobby with the ticket.
      engine().log().Warning("Online - no se pudo leer la cola");
      CancelQueue();
      return;
    }
    if (!refs.empty()) {
      TryToJoin(std::deque<std::string>(refs.begin(), refs.end()));
      return;
    }
    Breadcrumb("Online - Crea cola de juego");
    QueueReg = DatabaseAPI::AddToQueue(entrada, [this, vida](const DocSnapshot& s) {
      if (vida.lock()) OnMatchFound(s);
    });
    Estado = enmEstadoMultijugador::EnCola;
    PlayerNumber = 0;
  });
}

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
  DatabaseAPI::TryToJoin(UserID, GlobalDataManager::Instance(engine()).CodPersonajeOnline, ref,
                         [this, main, vida, docuGames](std::string key, std::optional<std::string> rival, int avatar) {
                           main->Enqueue([this, vida, docuGames, key, rival, avatar] {
                             if (!vida.lock() || cancelado_ || Estado != enmEstadoMultijugador::NoConectado) return;
                             if (key.empty() || !rival || rival->empty()) {
                               TryToJoin(docuGames);
                               return;
                             }
                             if (auto problema = CheckCharacter(avatar)) {
                               engine().log().Warningf("Online - entrada de cola rechazada: {}", *problema);
                               TryToJoin(docuGames);
                               return;
                             }
                             GameID = key;
                             PlayerNumber = 1;
                             OpponentID = *rival;
                             CodPersonajeOponente = avatar;
                             CrashKey("Online_OpponentID", OpponentID);
                             CrashKey("Online_GameID", GameID);
                             CrashKey("Online_Bot", "NO");
                             Breadcrumb("Online - Se encontró un jugador esperando");
                             CreateLevels();
                           });
                         });
}

void LevelManagerVsOnline::CreateLevels() {
  columnas = 4;
  filas = 5;
  EngineRandomSource random(engine().random());
  TableroMultiJugador = online::GenerarTablero(filas, columnas, random);
  tema = protocol::kOnlineDecks[random.Range(0, 7)];
  if (!EsJugadaBot)
    SendLevelInfo();
  else
    bot = std::make_unique<JugadorBot>(engine(), filas, columnas);
}

void LevelManagerVsOnline::SendLevelInfo() {
  const std::string payload = protocol::Encode(GameDataOf(TableroMultiJugador, tema));
  Estado = enmEstadoMultijugador::Iniciando;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::UpdateGame({{"O", PlayerID}, {"D", OpponentID}, {"Estado", Valor(EstadoPartida::TableroEnviado)}, {"EP2", Num(1)}, {"Tablero", payload}},
                          GameID, [this, vida](bool ok) {
                            if (!vida.lock()) return;
                            // Only while the match is still starting: the computer may have
                            // taken over meanwhile.
                            if (!ok) {
                              engine().log().Warning("Online - no se pudo enviar el tablero");
                              return;
                            }
                            if (Estado != enmEstadoMultijugador::Iniciando || botConectado_) return;
                            GameReg = DatabaseAPI::SetGameListener(GameID, [this, vida](const DocSnapshot& s) {
                              if (vida.lock()) OnGameChanged(s);
                            });
                          });
}

void LevelManagerVsOnline::OnMatchFound(const DocSnapshot& docuQueue) {
  if (Estado != enmEstadoMultijugador::EnCola || !docuQueue.exists) return;
  if (docuQueue.Bool("Match") != true) return;
  const auto gameId = docuQueue.String("GameID");
  const auto rival = docuQueue.String("Player2ID");
  const auto avatar = docuQueue.Int("Avatar2");
  if (!gameId || gameId->empty()) return;
  if (!EsGameKey(*gameId) || !rival || rival->empty() || *rival == PlayerID || !avatar || CheckCharacter(*avatar)) {
    // Not a claim a joiner makes; the queue wait runs on into the computer.
    engine().log().Warning("Online - reclamo de la entrada rechazado");
    return;
  }
  GameID = *gameId;
  Estado = enmEstadoMultijugador::Iniciando;
  OpponentID = *rival;
  CodPersonajeOponente = static_cast<int>(*avatar);
  CrashKey("Online_OpponentID", OpponentID);
  CrashKey("Online_GameID", GameID);
  CrashKey("Online_Bot", "NO");
  Breadcrumb("Online - Se une un jugador");
  if (QueueReg) QueueReg->Remove();
  std::weak_ptr<int> vida = vida_;
  GameReg = DatabaseAPI::SetGameListener(GameID, [this, vida](const DocSnapshot& s) {
    if (vida.lock()) OnGameChanged(s);
  });
}

void LevelManagerVsOnline::ConectarBot() {
  if (botConectado_ || Estado == enmEstadoMultijugador::Jugando) return;
  botConectado_ = true;
  DetenerListener();
  if (QueueReg) QueueReg->Remove();
  PlayerNumber = 0;
  EsJugadaBot = true;
  Estado = enmEstadoMultijugador::Jugando;
  CrashKey("Online_Bot", "SI");
  CreateLevels();
  StartCoroutine(LoadGame());
}

void LevelManagerVsOnline::CancelQueue() {
  Breadcrumb("Online - CancelQueue");
  if (Estado == enmEstadoMultijugador::Iniciando || Estado == enmEstadoMultijugador::Jugando || cancelado_) return;
  cancelado_ = true;
  auto& datos = GlobalDataManager::Instance(engine());
  datos.SetTickets(datos.Tickets() + 1);
  Estado = enmEstadoMultijugador::NoConectado;
  if (QueueReg) QueueReg->Remove();
  EnElHiloPrincipal([this] {
    if (MenuSearchGame) MenuSearchGame->SetActive(false);
  });
  MainThreadQueue* main = &engine().mainThread();
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::DeleteFromQueue(UserID, [this, main, vida] {
    main->Enqueue([this, vida] {
      if (!vida.lock()) return;
      engine().time().SetTimeScale(1);
      engine().scenes().LoadScene(kEscenaLobby);
    });
  });
}

// ---------------------------------------------------------------- the game document

void LevelManagerVsOnline::OnGameChanged(const DocSnapshot& docuGame) {
  if (!docuGame.exists || EstadoJuego == enmEstadoJuego::Terminado) return;
  // A snapshot delivered twice is acted on once.
  if (docuGame.version <= ultimaVersion_) return;
  const auto estado = docuGame.Int("Estado");
  if (!estado || *estado == Valor(EstadoPartida::Creada) || docuGame.String("D") != PlayerID) return;
  ultimaVersion_ = docuGame.version;
  if (docuGame.String("O") != OpponentID) {
    engine().log().Warning("Online - actualización de un remitente desconocido ignorada");
    return;
  }
  waitOpponent = false;
  controlaTiempo = false;
  const auto jugada = docuGame.String("Jugada");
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
    if (move->Jugador == PlayerNumber) return true;  // our own, echoed back
    pendientes_.push_back(*move);
    return true;
  };
  switch (EstadoPartida(*estado)) {
    case EstadoPartida::TableroEnviado: {
      if (PlayerNumber != 0 || Estado != enmEstadoMultijugador::Iniciando) return;
      const auto texto = docuGame.String("Tablero");
      auto datos = texto ? protocol::DecodeDatosJuego(*texto) : std::nullopt;
      std::optional<std::string> problema = datos ? CheckGameData(*datos) : std::optional<std::string>("ilegible");
      Estado = enmEstadoMultijugador::Jugando;
      if (problema) {
        RechazarRival("tablero " + *problema);
        return;
      }
      filas = datos->F;
      columnas = datos->C;
      tema = datos->Tem;
      TableroMultiJugador = GridOf(*datos);
      DatabaseAPI::UpdateGame(
          {{"O", PlayerID}, {"D", OpponentID}, {"Turno", Num(0)}, {"Estado", Valor(EstadoPartida::EnJuego)}, {"EP1", Num(1)}}, GameID, nullptr);
      turnoJugador = 0;
      StartCoroutine(LoadGame());
      return;
    }
    case EstadoPartida::EnJuego:
      if (Estado == enmEstadoMultijugador::Iniciando) {
        if (PlayerNumber != 1) return;
        Estado = enmEstadoMultijugador::Jugando;
        StartCoroutine(LoadGame());
        // The start and a first move may come as one snapshot.
        if (jugada && !jugada->empty()) encolarJugada();
        return;
      }
      if (Estado != enmEstadoMultijugador::Jugando) return;
      if (encolarJugada()) ReplayPendientes();
      return;
    case EstadoPartida::Completa:
      // Only the replayed pair can end the match here: the local board decides.
      if (Estado != enmEstadoMultijugador::Jugando) return;
      if (jugada && !jugada->empty() && encolarJugada()) ReplayPendientes();
      return;
    case EstadoPartida::Ausente:
      if (Estado == enmEstadoMultijugador::Jugando) FinTableroError(false, 9);
      return;
    case EstadoPartida::Abandono:
      if (Estado == enmEstadoMultijugador::Jugando) FinTableroError(true, 1);
      return;
    default:
      return;
  }
}

void LevelManagerVsOnline::RechazarRival(const std::string& motivo) {
  const std::string linea = "Online - dato del rival rechazado: " + motivo;
  engine().log().Error(linea);
  if (auto& crash = ServicesOf(engine()).crashReports) crash->LogNonFatal(linea);
  pendientes_.clear();
  // The sender counts as gone: a technical end that gives it nothing.
  FinTableroError(true, 2);
}

void LevelManagerVsOnline::ReplayPendientes() {
  if (replayando_ || !tableroListo_ || EstadoJuego == enmEstadoJuego::Terminado || pendientes_.empty()) return;
  TableroFichas* t = tablero.get();
  if (!t) return;
  // One after another: the previous move must be over on this board first.
  if (t->isTurning() || t->modelo().primera()) return;
  auto siguiente = pendientes_.front();
  pendientes_.pop_front();
  const int rival = 1 - PlayerNumber;
  if (!siguiente) {
    if (t->jugadorActual() != rival) {
      RechazarRival("turno vacío fuera de turno");
      return;
    }
    t->FinTiempoTurno();
    return;
  }
  if (auto problema = CheckPeerMove(*siguiente, t->modelo(), rival)) {
    RechazarRival(*problema);
    return;
  }
  replayando_ = true;
  StartCoroutine(PartidaRival(*siguiente));
}

Routine LevelManagerVsOnline::PartidaRival(protocol::datJugada jugada) {
  if (TableroFichas* t = tablero.get()) t->SeleccionarCarta(jugada.F1, jugada.C1, 1);
  co_await Wait::Seconds(PAUSA_SEGUNDA_CARTA);
  if (TableroFichas* t = tablero.get(); t && EstadoJuego != enmEstadoJuego::Terminado)
    t->SeleccionarCarta(jugada.F2, jugada.C2, 2);
  replayando_ = false;
}

// ---------------------------------------------------------------- loading and play

Routine LevelManagerVsOnline::LoadGame() {
  Breadcrumb("Online - LoadGame");
  controlaTiempo = false;
  OponenteEncontrado.Invoke(CodPersonajeOponente);
  co_await Wait::Seconds(PAUSA_ENCONTRADO);
  if (Image* f = AvatarPuntosJugador.get())
    f->sprite = engine().resources().LoadSprite(RutaPersonaje(GlobalDataManager::Instance(engine()).CodPersonajeOnline));
  if (Image* f = AvatarPuntosOponente.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(CodPersonajeOponente));
  if (ContadorPanel) ContadorPanel->SetActive(true);
  for (auto* part : {ContadorTiempo.get(), ContadorJugador1.get(), ContadorJugador2.get()})
    if (part) part->SetActive(false);
  if (MenuSearchGame) MenuSearchGame->SetActive(false);
  co_await CargarMazo();
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  IniciarJuego();
  co_await Wait::Seconds(PAUSA_ANTES_DE_CONTAR);
  if (GameObject* g = (PlayerNumber == 0 ? ContadorJugador1 : ContadorJugador2).get()) g->SetActive(true);
  if (ContadorTiempo) ContadorTiempo->SetActive(true);
  co_await Wait::Seconds(CUENTA_ATRAS);
  if (ContadorPanel) ContadorPanel->SetActive(false);
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  EstadoJuego = enmEstadoJuego::Activo;
  TomarTablero(TurnoLocal() && !MenuActivo);
  JuegoIniciado.Invoke();
}

void LevelManagerVsOnline::IniciarJuego() {
  for (auto& t : txtMovimientos)
    if (Text* text = t.get()) text->text.assign(1, '0');
  CrearNuevoTablero(2, false, &TableroMultiJugador);
  TableroFichas* t = tablero.get();
  if (!t) return;
  selSub_ = t->CartaSeleccionada.Subscribe([this](int f, int c, int n, int codigo) { CartaSeleccionada(f, c, n, codigo); });
  parSub_ = t->ParEncontrado.Subscribe([this](int j) { ParEncontrado(j); });
  jugadaSub_ = t->FinJugada.Subscribe([this](int j) { FinJugada(j); });
  t->Estado = enmEstadoTablero::Inactivo;
  primerTurno = true;
  tableroListo_ = true;
  InicioTurnoJugador(0);
}

void LevelManagerVsOnline::InicioTurnoJugador(int jugadorActual) {
  tiempoTurno = 0;
  controlaTiempo = true;
  turnoJugador = jugadorActual;
  const bool local = TurnoLocal();
  for (int i = 0; i < 2; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const bool activo = (i == 0) == local;
    if (Image* icon = IconoActivo[index].get()) icon->sprite = activo ? jugadorActivo : jugadorInactivo;
    if (GameObject* shade = FondoInactivo[index].get()) shade->SetActive(!activo);
  }
  const Color colour = local ? BluePlayerBackground : RedPlayerBackground;
  if (Image* fondo = BackGround.get()) fondo->color = Color{colour.r, colour.g, colour.b, fondo->color.a};
  if (Barra* barra = BarraTiempo.get()) {
    barra->Valor = 0;
    barra->SetContentColor(colour);
    // The opponent's clock runs from the other end.
    barra->SetFilterOrigin(local ? 0 : 1);
  }
  if (primerTurno) {
    primerTurno = false;
  } else {
    SoundManager::Instance(engine()).PlaySingle(AudioError);
    if (local) {
      if (!MenuActivo && EstadoJuego == enmEstadoJuego::Activo) TomarTablero(true);
      if (bot) bot->SetTurnoBot(false);
    } else if (EsJugadaBot && bot) {
      bot->SetTurnoBot(true);
      StartCoroutine(JugadaBot());
    }
  }
  sinJugada = false;
}

void LevelManagerVsOnline::CartaSeleccionada(int fila, int columna, int nroCarta, int codigo) {
  if (EsJugadaBot && bot) bot->GuardarCarta(fila, columna, codigo);
  if (nroCarta == 1) {
    fila1 = fila;
    columna1 = columna;
  } else {
    fila2 = fila;
    columna2 = columna;
  }
}

void LevelManagerVsOnline::ParEncontrado(int jugador) {
  if (TableroFichas* t = tablero.get(); t && jugador == PlayerNumber) comboLocal_ = std::max(comboLocal_, t->paresSeguidos());
  tiempoTurno = 0;
  controlaTiempo = EstadoJuego != enmEstadoJuego::Terminado;
  if (Animator* a = (jugador == PlayerNumber ? animPuntosJugador : animPuntosOponente).get()) a->SetTrigger(kPersonajeFesteja);
  if (EsJugadaBot) {
    if (bot) bot->ParEncontrado(fila1, columna1, fila2, columna2);
    if (!TurnoLocal() && EstadoJuego != enmEstadoJuego::Terminado) StartCoroutine(JugadaBot());
    return;
  }
  if (jugador != PlayerNumber) return;
  const protocol::datJugada jugada{jugador, fila1, columna1, fila2, columna2, 1};
  const auto estado = EstadoJuego == enmEstadoJuego::Terminado ? EstadoPartida::Completa : EstadoPartida::EnJuego;
  DatabaseAPI::UpdateGame({{"O", PlayerID},
                           {"D", OpponentID},
                           {"Turno", Num(turnoJugador)},
                           {"Estado", Valor(estado)},
                           {"Jugada", protocol::Encode(jugada)}},
                          GameID, nullptr);
}

void LevelManagerVsOnline::FinJugada(int JugadorActual) {
  controlaTiempo = false;
  TomarTablero(false);
  if (EsJugadaBot || JugadorActual != PlayerNumber) return;
  const std::string jugada =
      sinJugada ? std::string() : protocol::Encode(protocol::datJugada{JugadorActual, fila1, columna1, fila2, columna2, 0});
  DatabaseAPI::UpdateGame({{"O", PlayerID}, {"D", OpponentID}, {"Turno", Num(1 - PlayerNumber)}, {"Jugada", jugada}},
                          GameID, nullptr);
}

void LevelManagerVsOnline::TimeOut() {
  TableroFichas* t = tablero.get();
  if (TurnoLocal()) {
    tiempoTurno = 0;
    sinJugada = true;
    FinJugada(turnoJugador);
    if (t) t->FinTiempoTurno();
    return;
  }
  if (EsJugadaBot) return;
  // A phone whose own link to the database is gone is as cut off as one without a network:
  // waiting would end in a win of its own while the other phone, still linked, wins too.
  auto& network = ServicesOf(engine()).network;
  if (network && network->Reachable() && DatabaseAPI::LinkUp()) {
    StartCoroutine(WaitForOpponent());
    return;
  }
  SinConexion();
}

void LevelManagerVsOnline::SinConexion() {
  if (ConnectionError) ConnectionError->SetActive(true);
  EstadoJuego = enmEstadoJuego::Terminado;
  TomarTablero(false);
  DetenerListener();
}

Routine LevelManagerVsOnline::JugadaBot() {
  co_await Wait::Seconds(PAUSA_BOT);
  if (!bot || EstadoJuego == enmEstadoJuego::Terminado) co_return;
  const memoria::JugadaBot primera = bot->GetJugada(1);
  if (TableroFichas* t = tablero.get()) t->SeleccionarCarta(primera.fila, primera.columna, 1);
  co_await Wait::Seconds(PAUSA_BOT);
  if (!bot || EstadoJuego == enmEstadoJuego::Terminado) co_return;
  const memoria::JugadaBot segunda = bot->GetJugada(2);
  if (TableroFichas* t = tablero.get()) t->SeleccionarCarta(segunda.fila, segunda.columna, 2);
}

Routine LevelManagerVsOnline::WaitForOpponent() {
  waitOpponent = true;
  if (WaitOpponentTurnMenu) WaitOpponentTurnMenu->SetActive(true);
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
  if (WaitOpponentTurnMenu) WaitOpponentTurnMenu->SetActive(false);
  if (EstadoJuego == enmEstadoJuego::Terminado) co_return;
  if (sinEnlace) {
    SinConexion();
    co_return;
  }
  if (!ausente) co_return;
  FinTableroError(true, 2);
  DatabaseAPI::UpdateGame({{"O", PlayerID}, {"D", OpponentID}, {"Turno", OpponentID}, {"Estado", Valor(EstadoPartida::Ausente)}}, GameID,
                          nullptr);
}

void LevelManagerVsOnline::Update() {
  const float dt = engine().time().deltaTime();
  if (Estado == enmEstadoMultijugador::EnCola) {
    TiempoEnCola += dt;
    if (TiempoEnCola > TIEMPO_ESPERA_COLA && !colaVencida_) {
      colaVencida_ = true;
      CodPersonajeOponente = engine().random().Range(0, CANT_PERSONAJES);
      Estado = enmEstadoMultijugador::Iniciando;
      if (QueueReg) QueueReg->Remove();
      MainThreadQueue* main = &engine().mainThread();
      std::weak_ptr<int> vida = vida_;
      DatabaseAPI::DeleteFromQueue(UserID, [this, main, vida] {
        main->Enqueue([this, vida] {
          if (vida.lock()) ConectarBot();
        });
      });
    }
  } else if (Estado == enmEstadoMultijugador::Iniciando) {
    TiempoInicio += dt;
    if (TiempoInicio > TIEMPO_ESPERA_INICIO && !botConectado_) {
      DetenerListener();
      CodPersonajeOponente = engine().random().Range(0, CANT_PERSONAJES);
      ConectarBot();
    }
  }
  if (Estado == enmEstadoMultijugador::Jugando && EstadoJuego != enmEstadoJuego::Terminado) ReplayPendientes();
  if (EstadoJuego != enmEstadoJuego::Activo && EstadoJuego != enmEstadoJuego::Pausado) return;
  TableroFichas* t = tablero.get();
  if (!t) return;
  const int k = TurnoLocal() ? 0 : 1;
  const int jugador = TurnoLocal() ? PlayerNumber : 1 - PlayerNumber;
  const int puntos = t->Jugador().at(static_cast<std::size_t>(jugador)).Puntos;
  if (puntos != puntosTablero[static_cast<std::size_t>(k)]) {
    puntosTablero[static_cast<std::size_t>(k)] = puntos;
    EscribirPuntos(k);
  }
  if (controlaTiempo) {
    tiempoTurno += engine().time().unscaledDeltaTime();
    const float limite = TurnoLocal() ? TIEMPO_TURNO : TIEMPO_TURNO_OPONENTE;
    if (tiempoTurno >= limite) {
      if (Barra* barra = BarraTiempo.get()) barra->Valor = barra->Maximo;
      controlaTiempo = false;
      TimeOut();
    } else if (Barra* barra = BarraTiempo.get()) {
      barra->Valor = std::min(tiempoTurno, barra->Maximo);
    }
  }
  modificadores.Avanzar(dt, *t);
}

// ---------------------------------------------------------------- ending

void LevelManagerVsOnline::finTablero() {
  TableroFichas* t = tablero.get();
  if (!t || EstadoJuego == enmEstadoJuego::Terminado) return;
  if (GameOverUI) GameOverUI->SetActive(true);
  ResultadoOnline r;
  r.puntosJugador = t->Jugador().at(static_cast<std::size_t>(PlayerNumber)).Puntos;
  r.puntosOponente = t->Jugador().at(static_cast<std::size_t>(1 - PlayerNumber)).Puntos;
  puntosTablero = {r.puntosJugador, r.puntosOponente};
  EscribirPuntos(0);
  EscribirPuntos(1);
  auto& datos = GlobalDataManager::Instance(engine());
  r.premioAntes = datos.GetCantNextReward();
  r.cuentaAntes = datos.GetCantReward();
  EstadoJuego = enmEstadoJuego::Terminado;
  controlaTiempo = false;
  if (r.puntosJugador < r.puntosOponente) {
    SoundManager::Instance(engine()).PlaySingle(AudioPierde);
  } else {
    SoundManager::Instance(engine()).PlaySingle(AudioGana);
    datos.SetTickets(datos.Tickets() + 1);
  }
  r.gana = r.puntosJugador > r.puntosOponente;
  r.empate = r.puntosJugador == r.puntosOponente;
  DetenerListener();
  datos.FinNivelVsOnline(_codNivelLog, EsJugadaBot ? 1 : 0, r.gana, 0);
  stats::Statistics::Instance(engine()).AddOnline(EsJugadaBot, r.gana, r.puntosJugador, comboLocal_);
  resultado = r;
  PartidaTerminada.Invoke(r);
}

void LevelManagerVsOnline::FinTableroError(bool win, int codErrorLog) {
  if (EstadoJuego == enmEstadoJuego::Terminado) return;
  if (GameOverUI) GameOverUI->SetActive(true);
  ResultadoOnline r;
  r.tecnico = true;
  r.gana = win;
  r.codigo = codErrorLog;
  if (TableroFichas* t = tablero.get(); t && PlayerNumber >= 0) {
    r.puntosJugador = t->Jugador().at(static_cast<std::size_t>(PlayerNumber)).Puntos;
    r.puntosOponente = t->Jugador().at(static_cast<std::size_t>(1 - PlayerNumber)).Puntos;
  }
  auto& datos = GlobalDataManager::Instance(engine());
  r.premioAntes = datos.GetCantNextReward();
  r.cuentaAntes = datos.GetCantReward();
  if (win) {
    puntosTablero = {r.puntosJugador, 0};
    SoundManager::Instance(engine()).PlaySingle(AudioGana);
    datos.SetTickets(datos.Tickets() + 1);
  } else {
    puntosTablero = {0, r.puntosOponente};
    SoundManager::Instance(engine()).PlaySingle(AudioPierde);
  }
  EscribirPuntos(0);
  EscribirPuntos(1);
  EstadoJuego = enmEstadoJuego::Terminado;
  controlaTiempo = false;
  waitOpponent = false;
  TomarTablero(false);
  DetenerListener();
  datos.FinNivelVsOnline(_codNivelLog, EsJugadaBot ? 1 : 0, win, codErrorLog);
  stats::Statistics::Instance(engine()).AddOnline(EsJugadaBot, win, r.puntosJugador, comboLocal_);
  resultado = r;
  PartidaTerminada.Invoke(r);
}

// ---------------------------------------------------------------- leaving, pause, background

void LevelManagerVsOnline::LeaveMatch() {
  SoundManager::Instance(engine()).PlayBoton();
  if (LeaveMatchMenu) LeaveMatchMenu->SetActive(true);
  MenuActivo = true;
  TomarTablero(false);
}

void LevelManagerVsOnline::LeaveCancel() {
  SoundManager::Instance(engine()).PlayBoton();
  if (LeaveMatchMenu) LeaveMatchMenu->SetActive(false);
  MenuActivo = false;
  TomarTablero(EstadoJuego == enmEstadoJuego::Activo && TurnoLocal());
}

void LevelManagerVsOnline::LeaveOK() {
  if (EsJugadaBot || GameID.empty()) {
    VolverMenuOnline(false);
    return;
  }
  // Nothing from the other phone counts any more, and no timer may end the match meanwhile.
  DetenerListener();
  controlaTiempo = false;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::UpdateGame({{"O", PlayerID}, {"D", OpponentID}, {"Turno", OpponentID}, {"Estado", Valor(EstadoPartida::Abandono)}}, GameID,
                          [this, vida](bool) {
                            if (vida.lock()) VolverMenuOnline(false);
                          });
}

void LevelManagerVsOnline::LeaveConnectionError() { VolverMenuOnline(false); }

void LevelManagerVsOnline::VolverMenuOnline(bool /*levelEnded*/) {
  _nombreNivel = kEscenaLobby;
  auto& sonido = SoundManager::Instance(engine());
  sonido.PlayBoton();
  InvokeAction(Vivo([this] { CambiarNivel(); }), sonido.BotonLength());
}

void LevelManagerVsOnline::Reintentar(bool /*levelEnded*/) {
  _nombreNivel = engine().scenes().activeSceneName();
  auto& sonido = SoundManager::Instance(engine());
  sonido.PlayBoton();
  auto& datos = GlobalDataManager::Instance(engine());
  if (datos.Tickets() <= 0) return;
  datos.SetTickets(datos.Tickets() - 1);
  InvokeAction(Vivo([this] { CambiarNivel(); }), sonido.BotonLength());
}

void LevelManagerVsOnline::MenuPrincipal(bool levelEnded) {
  _nombreNivel = kMenuScene;
  auto& sonido = SoundManager::Instance(engine());
  sonido.PlayBoton();
  if (!levelEnded && FirebaseManager::Instance(engine()).Disponible()) LogLevelEvent(EventIds::event_quit_level);
  InvokeAction(Vivo([this] { CambiarNivel(); }), sonido.BotonLength());
}

void LevelManagerVsOnline::Pausa() {
  if (EstadoJuego == enmEstadoJuego::Pausado)
    Continuar();
  else if (EstadoJuego == enmEstadoJuego::Activo)
    PausarJuego();
}

void LevelManagerVsOnline::Continuar() {
  EstadoJuego = enmEstadoJuego::Activo;
  TomarTablero(TurnoLocal() && !MenuActivo);
  engine().time().SetTimeScale(1);
  if (PausaUI) PausaUI->SetActive(false);
}

void LevelManagerVsOnline::OnApplicationPause(bool paused) {
  if (paused) {
    pauseTime = engine().time().realtimeSinceStartup();
    return;
  }
  if (pauseTime <= 0) return;
  if (EstadoJuego == enmEstadoJuego::Activo && engine().time().realtimeSinceStartup() - pauseTime > LIMITE_SEGUNDO_PLANO) {
    controlaTiempo = false;
    pauseTime = 0;
    DetenerListener();
    engine().time().SetTimeScale(1);
    engine().scenes().LoadScene(kEscenaLobby);
  }
  pauseTime = 0;
}

void LevelManagerVsOnline::OnDestroy() {
  DetenerListener();
  if (QueueReg) QueueReg->Remove();
  QueueReg.reset();
}

}  // namespace memoria
