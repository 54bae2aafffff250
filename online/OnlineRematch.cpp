// The rematch: asked on the results screen after a match with a person, followed on the old
// game's document, and the new match started from its key with the roles the server swapped.
#include "online/LevelManagerVsOnline.h"

#include <charconv>

#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "online/PeerChecks.h"

namespace memoria {

bool LevelManagerVsOnline::RematchWithPerson() const {
  // Not after a rejected opponent (code 2): its data did not fit, so it is not asked again.
  const auto& r = ending_.result();
  return !match_.vsComputer && !botConectado_ && !match_.gameId.empty() && !match_.opponentId.empty() && r &&
         r->codigo != 2;
}

// ---------------------------------------------------------------- on the results

void LevelManagerVsOnline::VigilarRevancha() {
  if (!RematchWithPerson()) return;
  CambiarRevancha({rematch::Vista::Ofrece, ""});
  std::weak_ptr<int> vida = vida_;
  RevanchaReg = DatabaseAPI::SetGameListener(match_.gameId, [this, vida](const DocSnapshot& s) {
    if (vida.lock()) OnRevancha(s);
  });
}

void LevelManagerVsOnline::OnRevancha(const DocSnapshot& juego) {
  if (revanchaDejada_ || !juego.exists) return;
  auto estado = rematch::Leer(juego, match_.playerNumber);
  // A snapshot from before this player's own ask reached the server.
  if (revancha_.vista == rematch::Vista::Esperando &&
      (estado.vista == rematch::Vista::Ofrece || estado.vista == rematch::Vista::RivalPide))
    return;
  CambiarRevancha(estado);
  if (estado.vista == rematch::Vista::Empieza) EmpezarRevancha(estado.nuevoJuego);
}

void LevelManagerVsOnline::CambiarRevancha(rematch::Estado estado) {
  if (estado.vista == revancha_.vista) return;
  if (estado.vista == rematch::Vista::Esperando) {
    esperaRevancha_ = 0;
    proximoReclamo_ = LIMITE_ESPERA_REVANCHA;
  }
  if (estado.vista == rematch::Vista::RivalSeFue && RevanchaReg) RevanchaReg->Remove();
  revancha_ = std::move(estado);
  RevanchaCambio.Invoke(revancha_.vista);
}

bool LevelManagerVsOnline::AskRematch() {
  if (!RematchWithPerson() || revanchaDejada_) return false;
  if (revancha_.vista != rematch::Vista::Ofrece && revancha_.vista != rematch::Vista::RivalPide) return false;
  Breadcrumb("Online - pide la revancha");
  CambiarRevancha({rematch::Vista::Esperando, ""});
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::AnswerRematch(match_.gameId, rematch::kPide, [this, vida](bool ok, DocSnapshot juego) {
    if (!vida.lock() || revanchaDejada_) return;
    if (ok) {
      OnRevancha(juego);
      return;
    }
    // Refused (the last move not yet written, the opponent gone meanwhile): as the game now is.
    engine().log().Warning("Online - revancha rechazada");
    revancha_ = {rematch::Vista::Ofrece, ""};
    DatabaseAPI::GetGame(match_.gameId, [this, vida](bool leido, DocSnapshot actual) {
      if (!vida.lock()) return;
      RevanchaCambio.Invoke(revancha_.vista);
      if (leido) OnRevancha(actual);
    });
  });
  return true;
}

void LevelManagerVsOnline::DeclineRematch() {
  if (revanchaDejada_ || !RematchWithPerson() || revancha_.vista == rematch::Vista::Empieza) return;
  revanchaDejada_ = true;
  if (RevanchaReg) RevanchaReg->Remove();
  DatabaseAPI::AnswerRematch(match_.gameId, rematch::kDeja, nullptr);
}

void LevelManagerVsOnline::AdvanceRematch(float dt) {
  if (revancha_.vista != rematch::Vista::Esperando || revanchaDejada_) return;
  esperaRevancha_ += dt;
  if (esperaRevancha_ < proximoReclamo_) return;
  proximoReclamo_ += PASO_ESPERA_REVANCHA;
  // The server agrees only after its absent time of silence; until then this is refused.
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::AnswerRematch(match_.gameId, rematch::kSeFue, [this, vida](bool ok, DocSnapshot juego) {
    if (vida.lock() && ok) OnRevancha(juego);
  });
}

void LevelManagerVsOnline::EmpezarRevancha(const std::string& clave) {
  if (!EsGameKey(clave)) {
    engine().log().Warning("Online - clave de revancha rechazada");
    return;
  }
  revanchaDejada_ = true;  // nothing more to answer on this game
  if (RevanchaReg) RevanchaReg->Remove();
  Breadcrumb("Online - empieza la revancha");
  SceneParam::Set(engine(), kParamRevancha, clave);
  SceneParam::Set(engine(), kParamRival, match_.opponentId);
  SceneParam::Set(engine(), kParamAvatarRival, std::to_string(match_.opponentCharacter));
  SceneParam::Set(engine(), kParamPrivada, privateMatch() ? "1" : "");
  _nombreNivel = kEscena;
  CambiarNivel();
}

// ---------------------------------------------------------------- the new match

bool LevelManagerVsOnline::LeerRevancha() {
  auto& e = engine();
  privada_ = SceneParam::Get(e, kParamPrivada) == "1";
  const std::string clave = SceneParam::Get(e, kParamRevancha);
  const std::string rival = SceneParam::Get(e, kParamRival);
  const std::string avatar = SceneParam::Get(e, kParamAvatarRival);
  // Used once: a later search from this scene is a search.
  for (const char* key : {kParamRevancha, kParamRival, kParamAvatarRival, kParamPrivada}) SceneParam::Set(e, key, "");
  if (clave.empty()) return false;
  esRevancha_ = true;
  match_.opponentId = rival;
  int codigo = -1;
  std::from_chars(avatar.data(), avatar.data() + avatar.size(), codigo);
  match_.opponentCharacter = CheckCharacter(codigo) ? 2 : codigo;
  // A rematch spends what its match type spends: a ticket, or nothing for a private match.
  auto& datos = GlobalDataManager::Instance(e);
  if (!privada_ && datos.Tickets() > 0) {
    datos.SetTickets(datos.Tickets() - 1);
    revanchaPagada_ = true;
  }
  StartCoroutine(IniciarRevancha(clave));
  return true;
}

Routine LevelManagerVsOnline::IniciarRevancha(std::string clave) {
  co_await Wait::EndOfFrame{};
  UnirseARevancha(clave);
}

void LevelManagerVsOnline::UnirseARevancha(const std::string& clave) {
  Breadcrumb("Online - revancha");
  screens.Search(true);
  OponenteEncontrado.Invoke(match_.opponentCharacter);
  match_.playerId = match_.userId;
  match_.stage = enmEstadoMultijugador::Iniciando;
  std::weak_ptr<int> vida = vida_;
  DatabaseAPI::GetGame(clave, [this, vida, clave](bool ok, DocSnapshot juego) {
    if (!vida.lock() || match_.stage != enmEstadoMultijugador::Iniciando) return;
    const auto numero = ok ? rematch::NumeroEn(juego, match_.userId, match_.opponentId) : std::nullopt;
    const auto estado = juego.Int("Estado").value_or(-1);
    if (!numero || (estado != Valor(EstadoPartida::Creada) && estado != Valor(EstadoPartida::TableroEnviado))) {
      engine().log().Warning("Online - juego de revancha rechazado");
      RivalNoLlega();
      return;
    }
    match_.gameId = clave;
    match_.playerNumber = *numero;
    CrashKey("Online_OpponentID", match_.opponentId);
    CrashKey("Online_GameID", match_.gameId);
    CrashKey("Online_Bot", "NO");
    // As after a join: the game's player 2 deals, its player 1 waits for the board and starts.
    if (match_.playerNumber == 1) {
      CreateLevels();
      return;
    }
    GameReg = DatabaseAPI::SetGameListener(match_.gameId, [this, vida](const DocSnapshot& s) {
      if (vida.lock()) OnGameChanged(s);
    });
  });
}

void LevelManagerVsOnline::RivalNoLlega() {
  if (match_.stage == enmEstadoMultijugador::NoConectado || match_.stage == enmEstadoMultijugador::Jugando) return;
  Breadcrumb("Online - el rival de la revancha no llega");
  match_.stage = enmEstadoMultijugador::NoConectado;
  DetenerListener();
  if (revanchaPagada_) {
    auto& datos = GlobalDataManager::Instance(engine());
    datos.SetTickets(datos.Tickets() + 1);
    revanchaPagada_ = false;
  }
  screens.Search(false);
  screens.OpponentLeft();
}

}  // namespace memoria
