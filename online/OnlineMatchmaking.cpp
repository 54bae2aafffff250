// Matchmaking: the queue entry or a waiting player's, the deal sent or received, the computer
// standing in when nobody comes or the start stalls.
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
std::int64_t Num(int v) { return std::int64_t{v}; }
}  // namespace

Routine LevelManagerVsOnline::WaitSearch() {
  co_await Wait::EndOfFrame{};
  SearchGame();
}

void LevelManagerVsOnline::SearchGame() {
  Breadcrumb("Online - SearchGame");
  screens.Search(true);
  PlayerID = UserID;
  CrashKey("Online_PlayerID", UserID);
  MatchmakingItem entrada{UserID, GlobalDataManager::Instance(engine()).CodPersonaje(), "", false, DocServerTimestamp{}};
  GameID = "";
  PlayerNumber = -1;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::GetQueuePlayers(UserID, [this, vida, entrada](bool ok, std::vector<std::string> refs) {
    if (!vida.lock() || cancelado_ || Estado_ != enmEstadoMultijugador::NoConectado) return;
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
    Estado_ = enmEstadoMultijugador::EnCola;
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
                             if (!vida.lock() || cancelado_ || Estado_ != enmEstadoMultijugador::NoConectado) return;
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
  Estado_ = enmEstadoMultijugador::Iniciando;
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
                            if (Estado_ != enmEstadoMultijugador::Iniciando || botConectado_) return;
                            GameReg = DatabaseAPI::SetGameListener(GameID, [this, vida](const DocSnapshot& s) {
                              if (vida.lock()) OnGameChanged(s);
                            });
                          });
}

void LevelManagerVsOnline::OnMatchFound(const DocSnapshot& docuQueue) {
  if (Estado_ != enmEstadoMultijugador::EnCola || !docuQueue.exists) return;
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
  Estado_ = enmEstadoMultijugador::Iniciando;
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
  if (botConectado_ || Estado_ == enmEstadoMultijugador::Jugando) return;
  botConectado_ = true;
  DetenerListener();
  if (QueueReg) QueueReg->Remove();
  PlayerNumber = 0;
  EsJugadaBot = true;
  Estado_ = enmEstadoMultijugador::Jugando;
  CrashKey("Online_Bot", "SI");
  CreateLevels();
  StartCoroutine(LoadGame());
}

void LevelManagerVsOnline::CancelQueue() {
  Breadcrumb("Online - CancelQueue");
  if (Estado_ == enmEstadoMultijugador::Iniciando || Estado_ == enmEstadoMultijugador::Jugando || cancelado_) return;
  cancelado_ = true;
  auto& datos = GlobalDataManager::Instance(engine());
  datos.SetTickets(datos.Tickets() + 1);
  Estado_ = enmEstadoMultijugador::NoConectado;
  if (QueueReg) QueueReg->Remove();
  EnElHiloPrincipal([this] {
    screens.Search(false);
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

void LevelManagerVsOnline::AdvanceWaits(float dt) {
  if (Estado_ == enmEstadoMultijugador::EnCola) {
    TiempoEnCola += dt;
    if (TiempoEnCola > TIEMPO_ESPERA_COLA && !colaVencida_) {
      colaVencida_ = true;
      CodPersonajeOponente = engine().random().Range(0, CANT_PERSONAJES);
      Estado_ = enmEstadoMultijugador::Iniciando;
      if (QueueReg) QueueReg->Remove();
      MainThreadQueue* main = &engine().mainThread();
      std::weak_ptr<int> vida = vida_;
      DatabaseAPI::DeleteFromQueue(UserID, [this, main, vida] {
        main->Enqueue([this, vida] {
          if (vida.lock()) ConectarBot();
        });
      });
    }
  } else if (Estado_ == enmEstadoMultijugador::Iniciando) {
    TiempoInicio += dt;
    if (TiempoInicio > TIEMPO_ESPERA_INICIO && !botConectado_) {
      DetenerListener();
      CodPersonajeOponente = engine().random().Range(0, CANT_PERSONAJES);
      ConectarBot();
    }
  }
}

}  // namespace memoria
