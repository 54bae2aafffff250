// The online match controller's frame, pause and life: its jobs are in OnlineMatchmaking.cpp,
// OnlinePlay.cpp and OnlineMatchEnd.cpp.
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
#include "online/OnlineDeal.h"
#include "online/OnlineScreens.h"
#include "online/PeerChecks.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

// ---------------------------------------------------------------- helpers

std::function<void()> LevelManagerVsOnline::Vivo(std::function<void()> action) {
  // Only a weak reference is captured: a shared one would keep the token alive and the test would
  // always pass. The token does not keep the controller alive either, so the action must run on
  // the thread that destroys it.
  std::weak_ptr<int> vida = vida_;
  return [vida, action = std::move(action)] {
    if (vida.lock()) action();
  };
}

void LevelManagerVsOnline::EnElHiloPrincipal(std::function<void()> action) {
  // The life check is made when the queue runs the action, so one still queued when the scene is
  // left is dropped.
  engine().mainThread().Enqueue(Vivo(std::move(action)));
}

void LevelManagerVsOnline::Breadcrumb(const std::string& line) {
  engine().log().Info(line);
  if (auto& crash = ServicesOf(engine()).crashReports) crash->Log(line);
}

void LevelManagerVsOnline::CrashKey(const std::string& key, const std::string& value) {
  if (auto& crash = ServicesOf(engine()).crashReports) crash->SetCustomKey(key, value);
}

bool LevelManagerVsOnline::TurnoLocal() const { return turnoJugador == match_.playerNumber; }

void LevelManagerVsOnline::TomarTablero(bool activo) {
  if (TableroFichas* t = tablero.get()) t->Estado = activo ? enmEstadoTablero::Activo : enmEstadoTablero::Inactivo;
}

void LevelManagerVsOnline::DetenerListener() {
  // Can be called again or with no listener: the pointer is emptied after the removal. Leaving
  // after a long time in the background relies on this, since OnDestroy calls it once more.
  if (GameReg) GameReg->Remove();
  GameReg.reset();
}

void LevelManagerVsOnline::EscribirPuntos(int k) {
  // k must be 0 or 1; the index is not checked.
  screens.Score(k, puntosTablero[static_cast<std::size_t>(k)]);
}

// ---------------------------------------------------------------- scene start and frame

void LevelManagerVsOnline::Awake() {
  // Back works as the pause button: through Pausa it pauses active play, continues a paused match
  // and does nothing in other states.
  engine().panels().SetSceneBack(*this, [self = Ref<LevelManagerVsOnline>(this)] {
    if (self) self->Pausa();
  });
}

void LevelManagerVsOnline::Start() {
  if (FirebaseManager::Instance(engine()).Disponible()) LogScreenView(kEscena, "LevelManagerVsOnline");
  if (match_.userId.empty()) match_.userId = FirebaseManager::Instance(engine()).UserID();
  EstadoJuego = enmEstadoJuego::PreActivo;
  _tipoJuego = enmTipoJuego::Online;
  _codNivel = NIVEL_ONLINE;
  if (auto lista = LevelItemList::Load(engine(), LevelItemList::kQuickGame);
      lista && static_cast<int>(lista->levelList.size()) >= _codNivel) {
    // Levels count from 1, so level 2 is entry 1 and the list needs at least two entries.
    _nivelItem = lista->levelList[static_cast<std::size_t>(_codNivel - 1)];
  } else {
    engine().log().Warning("Online - sin lista de niveles: el tablero no gira ni cambia cartas");
    _nivelItem = LevelItem{};
  }
  filas = 5;
  columnas = 4;
  screens.ZeroScores();
  _codNivelLog = LevelCode::kOnlineBase + _codNivel;
  match_.vsComputer = false;
  TiempoEnCola = 0;
  TiempoInicio = 0;
  // The ways into this scene are tried in order: a rematch, a friend's match, then the queue. The
  // first two must return, or a search would start beside the match already settled.
  if (LeerRevancha()) return;
  if (!SceneParam::Get(engine(), FriendMatchParams::kGame).empty()) {
    if (!StartFriendMatch()) {
      engine().log().Warning("Online - partida con un amigo sin datos válidos");
      engine().scenes().LoadScene(kEscenaLobby);
    }
    return;
  }
  StartCoroutine(WaitSearch());
}

void LevelManagerVsOnline::Update() {
  const float dt = engine().time().deltaTime();
  // The waits and the rematch run outside active play too, so they must stay above the return on
  // EstadoJuego.
  AdvanceWaits(dt);
  AdvanceRematch(dt);
  if (match_.stage == enmEstadoMultijugador::Jugando && EstadoJuego != enmEstadoJuego::Terminado) ReplayPendientes();
  // A paused match passes as well: AdvancePlay is still called during a pause.
  if (EstadoJuego != enmEstadoJuego::Activo && EstadoJuego != enmEstadoJuego::Pausado) return;
  TableroFichas* t = tablero.get();
  if (!t) return;
  AdvancePlay(*t);
  modificadores.Avanzar(dt, *t);
}

// ---------------------------------------------------------------- pause, background, end of the scene

void LevelManagerVsOnline::Pausa() {
  if (EstadoJuego == enmEstadoJuego::Pausado)
    Continuar();
  else if (EstadoJuego == enmEstadoJuego::Activo)
    PausarJuego();
}

void LevelManagerVsOnline::Continuar() {
  EstadoJuego = enmEstadoJuego::Activo;
  // The match may be on the opponent's turn or have a menu open, and then the board must stay
  // closed to the player.
  TomarTablero(TurnoLocal() && !MenuActivo);
  engine().time().SetTimeScale(1);
  if (PausaUI) PausaUI->SetActive(false);
}

void LevelManagerVsOnline::OnApplicationPause(bool paused) {
  if (paused) {
    pauseTime = engine().time().realtimeSinceStartup();
    return;
  }
  // Zero means no pause was noted, so a return without one is ignored.
  if (pauseTime <= 0) return;
  // Measured in real time, and only for active play: after 25 s away the player goes to the lobby,
  // after 15 s the match goes on.
  if (EstadoJuego == enmEstadoJuego::Activo && engine().time().realtimeSinceStartup() - pauseTime > LIMITE_SEGUNDO_PLANO) {
    // The turn's clock and the game listener are stopped first, so neither can act on the match
    // while the lobby loads.
    controlaTiempo = false;
    pauseTime = 0;
    DetenerListener();
    // The time scale belongs to the engine and would carry over into the lobby.
    engine().time().SetTimeScale(1);
    engine().scenes().LoadScene(kEscenaLobby);
  }
  pauseTime = 0;
}

void LevelManagerVsOnline::OnDestroy() {
  // Whichever way the results were left, the opponent is told.
  DeclineRematch();
  // The rematch, game and queue each have their own registration. Any of them may be empty,
  // depending on how far the match got.
  if (RevanchaReg) RevanchaReg->Remove();
  RevanchaReg.reset();
  DetenerListener();
  if (QueueReg) QueueReg->Remove();
  QueueReg.reset();
}

}  // namespace memoria
