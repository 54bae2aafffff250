/*
 * Holds the player's records in memory, applies each finished game to them and writes them back to
 * their two files. Awake keeps a single object alive across scenes and reads the reward list;
 * Start then tops up the tickets and loads the records, at once or on a loader whose results
 * DatosInicializados hands over. The methods for finished games change datos_, save it, and then
 * send analytics, achievements and milestones. What was already sent is listed in datos_ too, so
 * later games do not repeat it. Hints, tickets and the chosen character bypass the records and
 * live in the preference store.
 */
#include "data/GlobalDataManager.h"

#include <cstdio>

#include "data/AchievementIds.h"
#include "data/EventIds.h"
#include "data/PrefKeys.h"
#include "data/RecordFiles.h"
#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria {
namespace {

constexpr const char* kPrefHints = PrefKeys::hints;
constexpr const char* kPrefTickets = PrefKeys::tickets;
constexpr const char* kPrefTicketDate = PrefKeys::ticketDate;
constexpr const char* kPrefPersonaje = PrefKeys::per;
// The remote value FirebaseManager registers its default under, and the value without services.
constexpr const char* kPartidasRateRemoto = "partidas_rate";
// DatosMigration.cpp has its own constant of the same name and value for old records; changing one
// does not change the other.
constexpr int kPartidasRateSinRemoto = 5;

// Day of a stored "MM/dd/yyyy HH:mm:ss" value; false when the text is not such a date.
bool ParseInvariantDate(const std::string& text, int& year, int& month, int& day) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  // Three matches are a date alone and six a date with its time. The seventh, `tail`, matches only
  // when text follows the seconds, so such a value is refused. The outputs may be partly written
  // on failure and mean something only when the result is true.
  const int n = std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d%c", &month, &day, &year, &h, &m, &s, &tail);
  if (n != 3 && n != 6) return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 && year <= 9999;
}

// The time part is always midnight because only the day is compared. tm counts months from 0 and
// years from 1900, so tm_mon 4 and tm_year 124 give month 05 and year 2024.
std::string InvariantDate(const std::tm& local) {
  return fmt::format("{:02d}/{:02d}/{:04d} 00:00:00", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

}  // namespace

GlobalDataManager& GlobalDataManager::Instance(Engine& engine) {
  return InstanceOf<GlobalDataManager>(engine, "GlobalDataContainer");
}

void GlobalDataManager::Awake() {
  const std::string folder = engine().dataFolder().string();
  rutaArchivo_ = folder + kArchivoJuego;
  rutaSettings_ = folder + kArchivoSettings;
  const auto type = std::type_index(typeid(GlobalDataManager));
  // A scene can bring a second copy of this object. The one registered first keeps the loaded data
  // and the newcomer destroys its own game object; returning here keeps it from registering
  // itself.
  if (Component* existing = engine().RegisteredInstance(type); existing && existing != this) {
    engine().Destroy(&gameObject());
    return;
  }
  engine().RegisterInstance(type, this);
  engine().DontDestroyOnLoad(&gameObject());

  // A handler installed before Awake is kept; the default is only for when there is none.
  if (!EnableLocalDeck) {
    EnableLocalDeck = [this](const std::string& key) {
      engine().prefs().SetInt(PrefKeys::Deck(key), 1);
    };
  }
  if (auto text = engine().resources().LoadText(kRewardListPath)) {
    std::string error;
    // A list that does not parse is logged and leaves rewardDB as it was. The index checks in
    // FinNivelVsOnline and GetCantNextReward cope with a list that is empty.
    if (auto list = RewardList::Parse(text->text, &error)) rewardDB = std::move(*list);
    else engine().log().Errorf("Lista de premios inválida ({}): {}", kRewardListPath, error);
  }
}

void GlobalDataManager::Start() {
  // Has to come before the load: it clears datosInicializados_, which the immediate load sets to
  // true.
  initValores();
  // The splash scene loads in the background and has to poll DatosInicializados. Any other
  // starting scene needs the records at once, so it waits for them here.
  if (engine().scenes().activeSceneName() == "Splash") initGameDataAsync();
  else initGameData();
}

bool GlobalDataManager::ServiciosDisponibles() const { return ServicesOf(engine()).status->Available(); }

int GlobalDataManager::PartidasRate() const {
  const Services& services = ServicesOf(engine());
  return RemoteInt32(*services.status, services.remoteConfig.get(), kPartidasRateRemoto).value_or(kPartidasRateSinRemoto);
}

void GlobalDataManager::LogEvent(const std::string& name, const AnalyticsParams& params) {
  if (ServiciosDisponibles()) ServicesOf(engine()).analytics->LogEvent(name, params);
}

// ---------------------------------------------------------------- initialisation

void GlobalDataManager::initValores() {
  // Leaving early with more than 2 tickets does not touch the stored date, so that day's refill
  // can still be given at a later start. With 1 ticket and yesterday's date the balance becomes 3;
  // with today's date it stays 1.
  datosInicializados_ = false;
  // Daily ticket refill: at most once per calendar day, only at start, only when short.
  if (Tickets() > 2) return;
  const std::tm today = engine().calendar().LocalNow();
  const std::string stored = engine().prefs().GetString(kPrefTicketDate);
  if (!stored.empty()) {
    int y = 0, m = 0, d = 0;
    if (ParseInvariantDate(stored, y, m, d)) {
      if (y == today.tm_year + 1900 && m == today.tm_mon + 1 && d == today.tm_mday) return;
    } else {
      engine().log().Warningf("Fecha de recarga de tickets ilegible '{}': se recarga", stored);
    }
  }
  engine().prefs().SetString(kPrefTicketDate, InvariantDate(today));
  // The balance is set to the daily amount, not increased by it: 2 tickets become 3, not 5.
  engine().prefs().SetInt(kPrefTickets, kTicketsDiarios);
  engine().prefs().Save();
}

CargaDatosContext GlobalDataManager::Contexto() const {
  // The remote value is read when a migration asks for it, on the loading thread, from the
  // configuration installed when the load starts (status and values are safe from any thread).
  const Services& services = ServicesOf(engine());
  // The lambda copies the service handles and does not capture `this`, because it may run on the
  // loading thread. The logger and the save faults are passed on from the engine.
  return {engine().log(),
          [status = services.status, config = services.remoteConfig] {
            return RemoteInt32(*status, config.get(), kPartidasRateRemoto);
          },
          &engine().saveFaults()};
}

void GlobalDataManager::initGameData() {
  if (isDataInit_) return;
  auto results = DataLoader::LoadNow(rutaSettings_, rutaArchivo_, Contexto());
  config_ = std::move(results.config);
  datos_ = std::move(results.datos);
  isDataInit_ = true;
  datosInicializados_ = true;
}

void GlobalDataManager::initGameDataAsync() {
  if (isDataInit_) return;
  loader_ = std::make_unique<DataLoader>();
  loader_->StartAsync(rutaSettings_, rutaArchivo_, Contexto());
  // Set when the load starts, not when it ends, so a second call to either init method cannot
  // start another load. Whether the data has arrived is told by datosInicializados_.
  isDataInit_ = true;
}

bool GlobalDataManager::DatosInicializados() {
  // The results move into datos_ and config_ inside this call, on the caller's thread, so the
  // loading thread never writes to them. Until then both hold defaults, and any change made to
  // them earlier is overwritten here. The loader is dropped afterwards, so the handover happens
  // once.
  if (!datosInicializados_ && loader_ && loader_->Ready()) {
    auto results = loader_->TakeResults();
    config_ = std::move(results.config);
    datos_ = std::move(results.datos);
    loader_.reset();
    datosInicializados_ = true;
  }
  return datosInicializados_;
}

void GlobalDataManager::DeleteDatos() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing; the result is ignored and the
  // memory is reset either way.
  std::filesystem::remove(rutaArchivo_, ec);
  std::filesystem::remove(rutaSettings_, ec);
  // Only memory goes back to defaults; no new file appears until the next save.
  datos_ = DatosAGuardar{};
  config_ = DatosConfig{};
  engine().prefs().SetInt(kPrefTickets, kTicketsDiarios);
  engine().prefs().Save();
}

// The memoria:: prefix is needed because the member of the same name hides the free function.
// Loading can also write: a migrated record is saved straight away.
void GlobalDataManager::CargarDatosLocal() { datos_ = memoria::CargarDatosLocal(rutaArchivo_, Contexto()); }
void GlobalDataManager::GuardarDatosLocal() {
  memoria::GuardarDatosLocal(rutaArchivo_, datos_, engine().log(), &engine().saveFaults());
}
void GlobalDataManager::CargarDatosConfig() {
  config_ = memoria::CargarDatosConfig(rutaSettings_, engine().log(), &engine().saveFaults());
}
void GlobalDataManager::GuardarDatosConfig() {
  memoria::GuardarDatosConfig(rutaSettings_, config_, engine().log(), &engine().saveFaults());
}

// ---------------------------------------------------------------- results

void GlobalDataManager::CuentaParaRate() {
  // Stops at 0, the value MuestraRate waits for. From 5, the fifth finished game makes the prompt
  // due. Once the player has turned the prompt off, the count stands still.
  if (datos_.muestraRate && datos_.partidasHastaRate > 0) --datos_.partidasHastaRate;
}

// Works on a copy, blank for a level not played before, and stores it back at the end. Best score
// and stars only rise while the last score always changes: with a best of 300, a game of 250
// points leaves 300 as best and 250 as last.
void GlobalDataManager::FinNivel(int nivel, int puntos, int estrellas, int movimientos, int /*tiempo*/) {
  auto it = datos_.datosNiveles.find(nivel);
  const bool nuevo = it == datos_.datosNiveles.end();
  DatosNiveles registro = nuevo ? DatosNiveles{} : it->second;
  ++registro.cantJugadasHistoricas;
  const std::tm now = engine().calendar().LocalNow();
  // When the clock's reading does not form a valid date, the previous date of the record stays.
  if (auto when = DateTime::FromCivil(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min,
                                      now.tm_sec, 0, DateTimeKind::Local))
    registro.ultimaJugada = *when;
  registro.puntuacionUltima = puntos;
  CuentaParaRate();
  if (puntos > registro.puntuacionMaxima) registro.puntuacionMaxima = puntos;
  if (estrellas > registro.estrellas) registro.estrellas = estrellas;
  datos_.datosNiveles[nivel] = registro;
  ++datos_.cantJugadasTot;
  // Saved before anything is sent, so the result is on disk whatever the services do. The record
  // must also be stored by now, since the achievements and level milestones below are worked out
  // from datos_.
  GuardarDatosLocal();

  LogEvent(EventIds::event_level_end, {{EventIds::param_level, std::int64_t{nivel}},
                                       {EventIds::param_score, std::int64_t{puntos}},
                                       {EventIds::param_stars, std::int64_t{estrellas}},
                                       {EventIds::param_moves, std::int64_t{movimientos}}});
  if (ServicesOf(engine()).gameServices->IsSignedIn()) LogrosFinNivel(nivel, movimientos);
  ControlaEventosJugadas();
  NivelesAlcanzados();
}

// A local match keeps no score or stars for the board; it counts only towards the total and the
// rate prompt.
void GlobalDataManager::FinNivelVsLocal(int nivel) {
  CuentaParaRate();
  ++datos_.cantJugadasTot;
  GuardarDatosLocal();
  LogEvent(EventIds::event_levelEndVs, {{EventIds::param_level_name, std::to_string(nivel)}});
  ControlaEventosJugadas();
}

void GlobalDataManager::FinNivelVsOnline(int nivel, int esBoot, bool win, int codError, bool rewarded) {
  CuentaParaRate();
  ++datos_.cantJugadasTot;
  // Cleared for each match, so that a reward index found here afterwards belongs to this match and
  // not to an earlier one.
  ClaimReward = -1;
  if (win) ++datos_.cantOnlineWin;
  if (win && rewarded) {
    ++datos_.rewardCount;
    const int index = datos_.rewardIndex;
    // Past the end of the list no reward is left, though rewardCount goes on rising. With a step
    // that needs 3 wins, the first two only count; the third sets ClaimReward to that step and
    // restarts the count at 0.
    if (index >= 0 && index < static_cast<int>(rewardDB.rewardList.size()) &&
        datos_.rewardCount >= rewardDB.rewardList[static_cast<std::size_t>(index)].CantWin) {
      ClaimReward = index;
      datos_.rewardCount = 0;
      // Advanced before CheckRewards, which may overwrite rewardIndex with its own jump; advancing
      // afterwards would move one step beyond that target.
      ++datos_.rewardIndex;
      CheckRewards();
      LogEvent(EventIds::event_unlock_online_reward, {{EventIds::param_reward_id, std::to_string(datos_.rewardIndex)}});
    }
  }
  GuardarDatosLocal();
  LogEvent(EventIds::event_levelEndVsOnline, {{EventIds::param_level_name, std::to_string(nivel)},
                                              {EventIds::param_bot, std::int64_t{esBoot}},
                                              {EventIds::param_error, std::int64_t{codError}}});
  ControlaEventosJugadas();
}

void GlobalDataManager::CheckRewards() {
  if (ClaimReward < 0 || ClaimReward >= static_cast<int>(rewardDB.rewardList.size())) {
    engine().log().Errorf("CheckRewards con un premio fuera de la lista: {}", ClaimReward);
    return;
  }
  const RewardItem& reward = rewardDB.rewardList[static_cast<std::size_t>(ClaimReward)];
  // A skin is named by the number iKey, any other reward by the deck key sKey.
  if (reward.TipoRecompensa == enmRewardType::Skin) UnlockCharacter(reward.iKey);
  else if (EnableLocalDeck) EnableLocalDeck(reward.sKey);
  // Players who already own the first eight characters skip the ladder's character steps.
  if (ClaimReward == 0 && isCharacterUnlock(0)) {
    datos_.rewardIndex = 7;
    datos_.rewardCount = 0;
  }
}

// ---------------------------------------------------------------- queries

int GlobalDataManager::MejorPuntaje(int nivel) const {
  // find is used because operator[] would add an empty record for a level that was merely asked
  // about. A level never played scores 0.
  auto it = datos_.datosNiveles.find(nivel);
  return it == datos_.datosNiveles.end() ? 0 : it->second.puntuacionMaxima;
}

DatosNiveles GlobalDataManager::Niveles(int numNivel) const {
  auto it = datos_.datosNiveles.find(numNivel);
  return it == datos_.datosNiveles.end() ? DatosNiveles{} : it->second;
}

// Returns 0 when the ladder has no step left, so callers can tell the end from a number of wins.
int GlobalDataManager::GetCantNextReward() const {
  const int index = datos_.rewardIndex;
  if (index < 0 || index >= static_cast<int>(rewardDB.rewardList.size())) return 0;
  return rewardDB.rewardList[static_cast<std::size_t>(index)].CantWin;
}

bool GlobalDataManager::isCharacterUnlock(int charNumber) const {
  if (!datos_.playerSkins || charNumber < 0 || charNumber >= static_cast<int>(datos_.playerSkins->size())) return false;
  return (*datos_.playerSkins)[static_cast<std::size_t>(charNumber)] == 1;
}

void GlobalDataManager::UnlockCharacter(int charNumber) {
  if (charNumber < 0 || charNumber >= static_cast<int>(DatosAGuardar::CANT_SKINS)) {
    engine().log().Errorf("UnlockCharacter fuera de rango: {}", charNumber);
    return;
  }
  // A short array (a damaged or hand-edited record) grows; the characters already unlocked stay.
  if (!datos_.playerSkins) datos_.playerSkins.emplace();
  // Only grows: new places start locked at 0, and an array longer than CANT_SKINS keeps its extra
  // entries.
  if (datos_.playerSkins->size() < DatosAGuardar::CANT_SKINS) datos_.playerSkins->resize(DatosAGuardar::CANT_SKINS, 0);
  (*datos_.playerSkins)[static_cast<std::size_t>(charNumber)] = 1;
  GuardarDatosLocal();
}

// True for the first caller only. The flag is not saved, and this object outlives scene changes,
// so it is true again at the next start of the app.
bool GlobalDataManager::GetAppStart() {
  const bool first = appStart_;
  appStart_ = false;
  return first;
}

void GlobalDataManager::SetRateApp(bool value) {
  datos_.muestraRate = value;
  GuardarDatosLocal();
}

std::string GlobalDataManager::DontUpdateVersion() const {
  const std::string v = datos_.dontUpdVerString.value_or("");
  // An absent value or "0" is given as "0.1", so callers always receive a usable version text.
  return v.empty() || v == "0" ? "0.1" : v;
}

void GlobalDataManager::SetDontUpdateVersion(const std::string& value) {
  datos_.dontUpdVerString = value;
  GuardarDatosLocal();
}

int GlobalDataManager::Hints() const { return engine().prefs().GetInt(kPrefHints, 0); }
// Only the ticket and character setters call Save themselves; a change of hints waits for a later
// Save.
void GlobalDataManager::SetHints(int value) { engine().prefs().SetInt(kPrefHints, value); }
int GlobalDataManager::Tickets() const { return engine().prefs().GetInt(kPrefTickets, 0); }
void GlobalDataManager::SetTickets(int value) {
  engine().prefs().SetInt(kPrefTickets, value);
  engine().prefs().Save();
}
int GlobalDataManager::CodPersonaje() const { return engine().prefs().GetInt(kPrefPersonaje, 1); }
void GlobalDataManager::SetCodPersonaje(int value) {
  engine().prefs().SetInt(kPrefPersonaje, value);
  engine().prefs().Save();
}

// ---------------------------------------------------------------- rate prompt, first run

bool GlobalDataManager::MuestraRate() {
  if (!datos_.muestraRate || !rateAppActual_) return false;
  const int r = PartidasRate();
  // A remote value lowered since the countdown began shortens it: with 5 games left and a remote
  // value of 3, 3 remain. A raised value does not lengthen a countdown already running.
  if (r < datos_.partidasHastaRate) {
    datos_.partidasHastaRate = r;
    GuardarDatosLocal();
  }
  return datos_.partidasHastaRate == 0;
}

void GlobalDataManager::RateLater() {
  datos_.partidasHastaRate = PartidasRate();
  GuardarDatosLocal();
  // Kept in memory only: it silences the prompt for the rest of this run, while the new countdown
  // is saved and carries on at the next start.
  rateAppActual_ = false;
}

// Answers true once and stores the cleared flag in the settings file, so later calls and later
// starts get false.
bool GlobalDataManager::esPrimeraCorrida() {
  if (!config_.primeraCorrida) return false;
  config_.primeraCorrida = false;
  datos_.partidasHastaRate = PartidasRate();
  GuardarDatosConfig();
  return true;
}

// ---------------------------------------------------------------- game services

void GlobalDataManager::initGooglePlay() {
  if (ServicesOf(engine()).gameServices->IsSignedIn()) return;
  // Mode 2 selects the interactive sign-in, since only 0 is silent. A player who signed out has
  // conectadoGoogle false and is not asked at startup.
  if (config_.conectadoGoogle) googleAuthenticate(2);
}

void GlobalDataManager::googleAuthenticate(int signMode) {
  Ref<GlobalDataManager> self = this;
  const SignInMode mode = signMode == 0 ? SignInMode::Silent : SignInMode::Interactive;
  ServicesOf(engine()).gameServices->SignIn(mode, [self](bool ok) {
    // The answer may arrive after this object is gone, so the callback holds a Ref and checks it
    // before touching any member.
    GlobalDataManager* me = self.get();
    if (!me) return;
    if (ok) {
      me->isGoogleLogedIn = true;
      // The event marks a change from disconnected to connected; a routine sign-in at startup
      // finds the setting already true and logs nothing. A failed sign-in leaves the setting
      // alone, so the next start tries again.
      if (!me->config_.conectadoGoogle) {
        me->LogEvent(EventIds::event_gp_conectado);
        me->config_.conectadoGoogle = true;
        me->GuardarDatosConfig();
      }
    } else {
      me->isGoogleLogedIn = false;
      me->engine().log().Warning("No se pudo conectar con el servicio de juegos: SignInFailed");
    }
    // Raised for success and failure alike, after the flag is set, so listeners can also react to
    // a refusal.
    me->ConectadoGP.Invoke(me->isGoogleLogedIn);
  });
}

void GlobalDataManager::googleLogOut() {
  ServicesOf(engine()).gameServices->SignOut();
  config_.conectadoGoogle = false;
  LogEvent(EventIds::event_gp_desconectado);
}

void GlobalDataManager::showGoogleAchivements() {
  if (isGoogleLogedIn) ServicesOf(engine()).gameServices->ShowAchievements();
}

bool GlobalDataManager::LogroDesbloqueado(const std::string& logro) const {
  if (!datos_.LogrosDesbloqueados) return false;
  const auto& list = *datos_.LogrosDesbloqueados;
  return std::find(list.begin(), list.end(), logro) != list.end();
}

void GlobalDataManager::DesbloquearLogro(const std::string& logro) {
  if (!datos_.LogrosDesbloqueados) datos_.LogrosDesbloqueados.emplace();
  // Keeps the list free of duplicates and avoids a file write when nothing is new.
  if (LogroDesbloqueado(logro)) return;
  datos_.LogrosDesbloqueados->push_back(logro);
  GuardarDatosLocal();
}

// The list in datos_ holds service ids, so the name goes through Logros::Id before the lookup. The
// achievement is noted only once the service confirms it; a failed report is therefore repeated
// after a later game.
void GlobalDataManager::ReportarCompleto(const std::string& logro) {
  if (LogroDesbloqueado(Logros::Id(logro))) return;
  Ref<GlobalDataManager> self = this;
  const std::string id = Logros::Id(logro);
  ServicesOf(engine()).gameServices->ReportProgress(id, 100.0, [self, id](bool ok) {
    if (ok && self) self->DesbloquearLogro(id);
  });
}

void GlobalDataManager::LogrosFinNivel(int nivel, int movimientos) {
  auto& client = *ServicesOf(engine()).gameServices;
  ReportarCompleto(Logros::achievement_warming_up);
  // These two add up the moves of every game, so they are sent each time without consulting the
  // local list.
  client.Increment(Logros::Id(Logros::achievement_flipped), movimientos, nullptr);
  client.Increment(Logros::Id(Logros::achievement_crazy_for_the_flip), movimientos, nullptr);

  // Codes below 10000 are ladder levels; quick-game board 3, for instance, arrives as 10003 and
  // goes to the other branch.
  if (nivel < 10000) {
    const int estrellas = datos_.CantEstrellasNormal();
    const int ultimo = datos_.UltimoNivel();
    ReportarCompleto(Logros::achievement_on_the_way);
    if (ultimo >= 10) ReportarCompleto(Logros::achievement_rookie);
    if (ultimo >= 30) ReportarCompleto(Logros::achievement_profesional);
    if (ultimo >= 60) ReportarCompleto(Logros::achievement_master);

    Ref<GlobalDataManager> self = this;
    const std::string rising = Logros::Id(Logros::achievement_rising_star);
    const std::string super = Logros::Id(Logros::achievement_super_star);
    // The two star achievements run one after the other. With 29 stars only the first advances; a
    // confirmed report with 30 reveals the second and records the first. Later games then send the
    // star total to the second, which is recorded at 80.
    if (!LogroDesbloqueado(rising)) {
      client.SetStepsAtLeast(rising, estrellas, [self, rising, super, estrellas](bool ok) {
        if (!ok || !self || estrellas < 30) return;
        ServicesOf(self->engine()).gameServices->Reveal(super, nullptr);
        self->DesbloquearLogro(rising);
      });
    } else if (!LogroDesbloqueado(super)) {
      client.SetStepsAtLeast(super, estrellas, [self, super, estrellas](bool ok) {
        if (ok && self && estrellas >= 80) self->DesbloquearLogro(super);
      });
    }
  } else {
    if (datos_.CantEstrellasRapido() >= 18) ReportarCompleto(Logros::achievement_level_conqueror);
    if (datos_.completaTodosJuegosRapido()) ReportarCompleto(Logros::achievement_quick_master);
  }
}

void GlobalDataManager::EnviarEventoFirebase(const std::string& evento) {
  if (!datos_.EventosEnviados) datos_.EventosEnviados.emplace();
  auto& sent = *datos_.EventosEnviados;
  if (std::find(sent.begin(), sent.end(), evento) != sent.end()) return;
  if (!ServiciosDisponibles()) return;  // tried again at the next occasion
  ServicesOf(engine()).analytics->LogEvent(evento, {});
  // Noted only after the event was handed to analytics; noting it earlier would lose it when the
  // services are unavailable.
  sent.push_back(evento);
  GuardarDatosLocal();
}

void GlobalDataManager::ControlaEventosJugadas() {
  const int n = datos_.cantJugadasTot;
  // Tests run from the highest threshold down and pick one event: 57 games give the event for 50.
  // Repeated calls between 50 and 99 are stopped by the list of sent events.
  const char* evento = n >= 200  ? EventIds::event_jugadas_200
                       : n >= 100 ? EventIds::event_jugadas_100
                       : n >= 50  ? EventIds::event_jugadas_50
                       : n >= 20  ? EventIds::event_jugadas_20
                       : n >= 10  ? EventIds::event_jugadas_10
                       : n >= 1   ? EventIds::event_jugadas_1
                                  : nullptr;
  if (evento) EnviarEventoFirebase(evento);
}

// Unlike the game counts, every threshold reached is tried: level 12 covers both 5 and 10. One
// that could not be sent earlier therefore goes out after a later ladder or quick game.
void GlobalDataManager::NivelesAlcanzados() {
  const int u = datos_.UltimoNivel();
  if (u >= 5) EnviarEventoFirebase(EventIds::event_level_5);
  if (u >= 10) EnviarEventoFirebase(EventIds::event_level_10);
  if (u >= 20) EnviarEventoFirebase(EventIds::event_level_20);
  if (u >= 50) EnviarEventoFirebase(EventIds::event_level_50);
  if (u >= 80) EnviarEventoFirebase(EventIds::event_level_80);
}

}  // namespace memoria
