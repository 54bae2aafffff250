#pragma once
// The one object through which every screen reads and changes the player's progress: the saved
// records, the outcome of every finished game, hints, tickets and the character choice, the rate
// prompt countdown, the online reward ladder, achievements and the one-shot milestone events.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/Enums.h"
#include "data/DatosAGuardar.h"
#include "data/DatosConfig.h"
#include "data/DataLoader.h"
#include "data/RewardList.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/services/Analytics.h"

namespace memoria {

class GlobalDataManager : public Component {
 public:
  static constexpr const char* kArchivoJuego = "/gamedata.bin";
  static constexpr const char* kArchivoSettings = "/settings.bin";
  static constexpr const char* kRewardListPath = "Datos/RewardList";
  static constexpr int kTicketsDiarios = 3;

  static GlobalDataManager& Instance(Engine& engine);

  // Process-wide choices carried between screens.
  enmTipoJuego TipoJuegoSeleccionado = enmTipoJuego::JuegoRapido;
  int CodPersonajeOnline = 0;
  int ClaimReward = -1;

  RewardList rewardDB;
  Event<bool> ConectadoGP;
  bool isGoogleLogedIn = false;
  // Unlocks a deck won online; the deck catalog installs its own. By default it only records
  // the unlock in the preferences, as the catalog reads it.
  std::function<void(const std::string& deckKey)> EnableLocalDeck;

  void Awake() override;
  void Start() override;

  // --- initialisation ---
  void initValores();
  void initGameData();
  void initGameDataAsync();
  // True once both records are in memory.
  bool DatosInicializados();
  void DeleteDatos();
  void CargarDatosLocal();
  void GuardarDatosLocal();
  void CargarDatosConfig();
  void GuardarDatosConfig();
  const std::string& rutaArchivo() const { return rutaArchivo_; }
  const std::string& rutaSettings() const { return rutaSettings_; }

  // --- results of finished games ---
  void FinNivel(int nivel, int puntos, int estrellas, int movimientos, int tiempo);
  void FinNivelVsLocal(int nivel);
  // `rewarded` false: a win that counts towards no online reward (a friend's match).
  void FinNivelVsOnline(int nivel, int esBoot, bool win, int codError, bool rewarded = true);
  void CheckRewards();

  // --- queries ---
  int MejorPuntaje(int nivel) const;
  int UltimoNivel() const { return datos_.UltimoNivel(); }
  DatosNiveles Niveles(int numNivel) const;
  int CantJugadasHistoricas() const { return datos_.cantJugadasTot; }
  int GetCantNextReward() const;
  int GetCantReward() const { return datos_.rewardCount; }
  bool isCharacterUnlock(int charNumber) const;
  bool GetAppStart();
  bool RateApp() const { return datos_.muestraRate; }
  void SetRateApp(bool value);
  std::string DontUpdateVersion() const;
  void SetDontUpdateVersion(const std::string& value);
  const DatosAGuardar& datos() const { return datos_; }
  const DatosConfig& config() const { return config_; }

  // --- settings in memory (the caller writes the settings file) ---
  bool GameMusic() const { return config_.musica; }
  void SetGameMusic(bool on) { config_.musica = on; }
  bool GameSound() const { return config_.sonido; }
  void SetGameSound(bool on) { config_.sonido = on; }
  std::string Idioma() const { return config_.idioma.value_or(""); }
  void SetIdioma(const std::string& code) { config_.idioma = code; }

  // --- balances in the preference store ---
  int Hints() const;
  void SetHints(int value);
  int Tickets() const;
  void SetTickets(int value);
  int CodPersonaje() const;
  void SetCodPersonaje(int value);
  void UnlockCharacter(int charNumber);

  // --- rate prompt and first run ---
  bool MuestraRate();
  void RateLater();
  bool esPrimeraCorrida();

  // --- game services and events ---
  void initGooglePlay();
  void googleAuthenticate(int signMode);
  void googleLogOut();
  void showGoogleAchivements();
  bool LogroDesbloqueado(const std::string& logro) const;
  void DesbloquearLogro(const std::string& logro);
  void EnviarEventoFirebase(const std::string& evento);
  void ControlaEventosJugadas();
  // Logs an analytics event when the services are available.
  void LogEvent(const std::string& name, const AnalyticsParams& params = {});
  // What a load of the records runs with, on any thread.
  CargaDatosContext Contexto() const;

 private:
  bool ServiciosDisponibles() const;
  int PartidasRate() const;
  void CuentaParaRate();
  void LogrosFinNivel(int nivel, int movimientos);
  void ReportarCompleto(const std::string& logro);
  void NivelesAlcanzados();

  std::string rutaArchivo_, rutaSettings_;
  DatosAGuardar datos_;
  DatosConfig config_;
  bool isDataInit_ = false;
  bool datosInicializados_ = false;
  bool appStart_ = true;
  bool rateAppActual_ = true;
  std::unique_ptr<DataLoader> loader_;
};

}  // namespace memoria
