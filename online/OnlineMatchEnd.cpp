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
  Record(r);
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
  Record(r);
}

void LevelManagerVsOnline::Record(const ResultadoOnline& r) {
  DetenerListener();
  GlobalDataManager::Instance(engine()).FinNivelVsOnline(_codNivelLog, EsJugadaBot ? 1 : 0, r.gana, r.codigo);
  stats::Statistics::Instance(engine()).AddOnline(EsJugadaBot, r.gana, r.puntosJugador, comboLocal_);
  resultado_ = r;
  PartidaTerminada.Invoke(r);
}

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

}  // namespace memoria
