/*
 * Runs the start-up sequence and hands over to the menu, with a small parser and comparer of
 * version numbers at its service. Start launches one coroutine that goes through the steps in
 * order, moves the bar from 0 to 50 and raises _gameInitialized as its last act. Update idles
 * until that flag is up, then decides once whether an update offer holds the launch. Either the
 * check itself or one of the offer's two buttons raises _IniciarJuego, which Update turns into the
 * loading coroutine that fills the bar's second half.
 */
#include "menus/SplashScreen.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/services/Services.h"
#include "services/AdsControl.h"
#include "services/ContentManager.h"
#include "services/FirebaseManager.h"

namespace memoria {

// ---------------------------------------------------------------- versions

int AppVersion::Compare(const AppVersion& a, const AppVersion& b) {
  // Parts compare as numbers, the first difference deciding, so 1.10 is newer than 1.9. Four
  // rounds are enough because Parse accepts at most four parts.
  for (std::size_t i = 0; i < 4; ++i) {
    const int x = i < a.parts.size() ? a.parts[i] : -1;
    const int y = i < b.parts.size() ? b.parts[i] : -1;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string AppVersion::ToString() const {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + std::to_string(parts[i]);
  return out;
}

AppVersion AppVersion::Parse(const std::string& text) {
  AppVersion v;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // An empty part, as in "1..2" or after the last dot of "1.2.", reaches the check below and is
    // refused.
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    int value = 0;
    const char* end = part.data() + part.size();
    const auto [ptr, ec] = std::from_chars(part.data(), end, value);
    // from_chars accepts a minus sign, hence the explicit test. It also stops quietly at the first
    // non-digit, so "3a" is caught by ptr != end, and a number too large for int by ec.
    if (part.empty() || part.front() == '-' || part.front() == '+' || ec != std::errc() || ptr != end)
      throw std::invalid_argument("'" + text + "' no es una versión (parte '" + part + "')");
    v.parts.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (v.parts.size() < 2 || v.parts.size() > 4)
    throw std::invalid_argument("'" + text + "' no es una versión (de 2 a 4 partes)");
  return v;
}

// ---------------------------------------------------------------- the sequence

void SplashScreen::Awake() { ServicesOf(engine()).display->SetTargetFrameRate(kFrameRate); }

void SplashScreen::Start() {
  ServicesOf(engine()).display->SetKeepAwake(true);
  _gameInitialized = false;
  SetProgress(0);
  StartCoroutine(Inicializar());
}

void SplashScreen::SetProgress(float value) {
  progress_ = value;
  if (Image* bar = progress.get()) {
    // The fill grows across its parent, so it shows on every renderer.
    bar->fillAmount = value / 100.0f;
    // With no size delta or offset, the rectangle is exactly the span between its anchors: at 40
    // it covers the left 40% of the parent.
    if (RectTransform* rect = bar->rectTransform()) {
      rect->anchorMin = {0, 0};
      rect->anchorMax = {std::clamp(value / 100.0f, 0.0f, 1.0f), 1};
      rect->sizeDelta = {0, 0};
      rect->anchoredPosition = {0, 0};
    }
  }
}

Routine SplashScreen::Inicializar() {
  FirebaseManager& firebase = FirebaseManager::Instance(engine());
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  Ref<FirebaseManager> fb = &firebase;
  Ref<GlobalDataManager> gd = &datos;

  // 1. The hosted services, until their values are in or they are known not to come.
  co_await Wait::NextFrame();
  firebase.InitFirebase();
  double espera = 0;
  // Goes on waiting until the services have left NoInicializado and the remote values are loaded,
  // because the version check reads those values later. Failure or the time limit also ends the
  // wait, and start-up continues without them. espera adds up the requested pauses, not measured
  // time: at 0.3 each, the limit of 10 is passed after 34 pauses.
  while (fb && !(fb->Estado != enmEstadoFirebase::NoInicializado && fb->RemoteConfigLoaded)) {
    if (fb->Estado == enmEstadoFirebase::NoDisponible || fb->RemoteConfigFailed) break;
    if (espera >= kEsperaServicios) break;
    co_await Wait::Seconds(kPaso);
    espera += kPaso;
  }

  // 2. The saved data.
  SetProgress(10);
  while (gd && !gd->DatosInicializados()) co_await Wait::Seconds(kPaso);

  // 3. The game-services client; its answer is not waited for.
  SetProgress(20);
  if (gd) gd->initGooglePlay();
  co_await Wait::NextFrame();

  // 4. The interface language.
  SetProgress(30);
  // Must come after step 2, since the chosen language is read from the saved data.
  SetIdioma();
  co_await Wait::Seconds(kPaso);

  // 5. Rewarded videos.
  SetProgress(40);
  AdsControl::Instance(engine()).InitAdsControl();
  co_await Wait::NextFrame();

  // 6. The anonymous identity, when the services are there; capped like step 1.
  if (fb && fb->Disponible()) {
    fb->SignInAnonymously();
    co_await Wait::NextFrame();
    // Starts from zero again, so the sign-in gets its own full allowance whatever step 1 used up.
    espera = 0;
    while (fb && fb->AuthState() == enmEstadoFirebase::NoInicializado) {
      if (espera >= kEsperaServicios) {
        fb->SignInTimedOut();
        break;
      }
      co_await Wait::Seconds(kPaso);
      espera += kPaso;
    }
  }

  // 7. The deck catalog and its downloads.
  SetProgress(50);
  ContentManager::Instance(engine()).InitContent();
  // Set last: from the next Update on, the version check and the menu load may run.
  _gameInitialized = true;
}

void SplashScreen::SetIdioma() {
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  ILocalization& idiomas = *ServicesOf(engine()).localization;
  std::string idioma = datos.Idioma();
  if (!idioma.empty() && !idiomas.Offers(idioma)) {
    // A language the game no longer offers: as if none had been chosen.
    engine().log().Warningf("Idioma guardado '{}' no disponible; se usa el del dispositivo o el predeterminado", idioma);
    idioma = idiomas.DeviceLanguage();
    if (idioma.empty()) idioma = idiomas.DefaultLanguage();
    datos.SetIdioma(idioma);
    datos.GuardarDatosConfig();
  }
  if (idioma.empty()) {
    const std::string dispositivo = idiomas.DeviceLanguage();
    if (!dispositivo.empty() && idiomas.SetLanguage(dispositivo)) {
      datos.SetIdioma(dispositivo);
      datos.GuardarDatosConfig();
    } else {
      engine().log().Warning("The device language is not available in the current application. Loading default.");
      // The default is applied but not saved, so the stored choice stays empty and the next start
      // tries the device's language again.
      idiomas.SetLanguage(idiomas.DefaultLanguage());
    }
    return;
  }
  idiomas.SetLanguage(idioma);
  FirebaseManager::Instance(engine()).SetUserProp("app_language", idioma);
}

void SplashScreen::Update() {
  if (!_gameInitialized) return;
  if (!_versionChecked) {
    if (UpdateVersion()) {
      if (UpdateUI) UpdateUI->SetActive(true);
      FirebaseManager& firebase = FirebaseManager::Instance(engine());
      if (firebase.Disponible()) ServicesOf(engine()).analytics->LogEvent("ShowUpdateApp");
    } else {
      _IniciarJuego = true;
    }
    // Set whatever the outcome, so the offer is made at most once per run of this scene; while it
    // is open, nothing starts the menu until a button does.
    _versionChecked = true;
  }
  if (_IniciarJuego) {
    // Lowered before the coroutine starts, otherwise every frame would begin another load.
    _IniciarJuego = false;
    StartCoroutine(CargarMenu());
  }
}

// An offer needs a published version newer than the installed one and different from the one the
// player put off. With 1.4 installed and 1.5 put off, 1.5 stays silent but 1.6 is offered. A
// version text that Parse refuses is reported as non-fatal and counts as no offer, so it can't
// stop the launch.
bool SplashScreen::UpdateVersion() {
  FirebaseManager& firebase = FirebaseManager::Instance(engine());
  if (!firebase.Disponible()) return false;
  const std::string remota = firebase.RemoteString(VERSION_UPDATE_STRING, "0");
  if (remota.empty() || remota == "0") return false;
  try {
    const AppVersion publicada = AppVersion::Parse(remota);
    const AppVersion instalada = AppVersion::Parse(ServicesOf(engine()).app.version);
    if (!(instalada < publicada)) return false;
    const AppVersion saltada = AppVersion::Parse(GlobalDataManager::Instance(engine()).DontUpdateVersion());
    if (saltada == publicada) return false;
    engine().log().Infof("Version instalada: {}. Nueva versión disponible:{}", instalada.ToString(), publicada.ToString());
    return true;
  } catch (const std::invalid_argument& e) {
    ServicesOf(engine()).crashReports->LogNonFatal(std::string("Error al comprobar actualizaciones: ") + e.what());
    return false;
  }
}

void SplashScreen::UpdateLater() {
  if (UpdateUI) UpdateUI->SetActive(false);
  FirebaseManager& firebase = FirebaseManager::Instance(engine());
  if (firebase.Disponible())
    GlobalDataManager::Instance(engine()).SetDontUpdateVersion(firebase.RemoteString(VERSION_UPDATE_STRING, "0"));
  _IniciarJuego = true;
}

// Opening the store doesn't stop the game from going on to the menu. Unlike UpdateLater, this
// doesn't record the version as put off, so the offer can return at the next start.
void SplashScreen::UpdateNow() {
  if (UpdateUI) UpdateUI->SetActive(false);
  Services& services = ServicesOf(engine());
  services.urlOpener->Open(services.app.storeUrl);
  _IniciarJuego = true;
  if (FirebaseManager::Instance(engine()).Disponible()) services.analytics->LogEvent("UpdateAppNow");
}

Routine SplashScreen::CargarMenu() {
  co_await Wait::NextFrame();
  menuLoadStartedAt = engine().time().time();
  auto carga = engine().scenes().LoadSceneAsync(kMenuScene);
  if (!carga) co_return;
  carga->allowSceneActivation = false;
  while (!carga->isDone()) {
    // Maps the load onto the bar's second half: 0.5 shows as 75. From 0.9 on, activation is
    // allowed and the bar jumps to 100 in the same pass.
    SetProgress(50 + 50 * carga->progress());
    if (carga->progress() >= 0.9f) {
      carga->allowSceneActivation = true;
      SetProgress(100);
    }
    co_await Wait::NextFrame();
  }
}

}  // namespace memoria
