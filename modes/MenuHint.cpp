/*
 * Trades a rewarded video for extra hints. Enabling the screen shows either the watch button or
 * the waiting indicator, depending on whether a video is loaded. A press on the button leads
 * through a short pause to the ad, whose callbacks end in giveReward or cancelReward. The granted
 * reward and the close button share CerrarPantalla, which resumes the level first and hides the
 * screen after.
 */
#include "modes/MenuHint.h"

#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "modes/BotonHint.h"
#include "modes/LevelManager.h"
#include "services/AdsControl.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"

namespace memoria {

// Fills only the references that are still empty, so ones assigned beforehand are kept. Start and
// OnEnable both call it, which gives a failed search another chance at the next showing.
void MenuHint::Encontrar() {
  if (!ObjetoLevelManager) {
    if (GameObject* found = engine().Find(LevelManager::kObjectName)) ObjetoLevelManager = found->GetComponent<LevelManager>();
  }
  if (!botonHint) botonHint = engine().FindObjectOfType<BotonHint>();
}

void MenuHint::Start() {
  Encontrar();
  FirebaseManager& firebase = FirebaseManager::Instance(engine());
  // While Firebase is not available the default of 3 stays. This has to come before the label,
  // which prints the number.
  if (firebase.Disponible()) hint_reward = firebase.HintReward();
  if (HintCant) HintCant->text = "X" + std::to_string(hint_reward);
  started_ = true;
}

void MenuHint::OnEnable() {
  Encontrar();
  AdsControl& ads = AdsControl::Instance(engine());
  if (ads.IsRewardLoaded(enmRewardedAdsType::Hint)) {
    if (BotonReward) BotonReward->SetActive(true);
    if (wait) wait->SetActive(false);
    return;
  }
  if (BotonReward) BotonReward->SetActive(false);
  if (wait) wait->SetActive(true);
  ads.LoadRewarded(enmRewardedAdsType::Hint);
  StartCoroutine(EsperarVideo());
}

Routine MenuHint::EsperarVideo() {
  Ref<AdsControl> ads = &AdsControl::Instance(engine());
  co_await AdsControl::WaitForRewarded(ads, enmRewardedAdsType::Hint);
  // The wait spans many frames, so the service is checked again before the screen is touched.
  if (!ads) co_return;
  if (BotonReward) BotonReward->SetActive(true);
  if (wait) wait->SetActive(false);
}

void MenuHint::VerVideo() {
  SoundManager::Instance(engine()).PlayBoton();
  StartCoroutine(MostrarVideo());
  if (FirebaseManager::Instance(engine()).Disponible())
    GlobalDataManager::Instance(engine()).LogEvent(
        EventIds::event_recompensa, {{"reward", std::string("hint")}, {EventIds::param_value, std::int64_t{hint_reward}}});
}

Routine MenuHint::MostrarVideo() {
  co_await Wait::RealSeconds(kPausaBoton);
  // The ad may outlast the screen: the callbacks hold a Ref and test it instead of using a bare
  // `this`.
  Ref<MenuHint> self = this;
  AdsControl::Instance(engine()).ShowRewardedAd(
      enmRewardedAdsType::Hint,
      [self] {
        if (self) self->giveReward();
      },
      [self] {
        if (self) self->cancelReward();
      });
}

void MenuHint::giveReward() {
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  // Added to the current stock: 0 hints and a reward of 3 give 3.
  datos.SetHints(datos.Hints() + hint_reward);
  // Bought with a video: kept at once, whatever happens to the process next.
  engine().prefs().Save();
  if (BotonHint* boton = botonHint.get()) {
    boton->SetButton();
    boton->AnimSuma();
  }
  StartCoroutine(CerrarPantalla(true));
}

void MenuHint::cancelReward() { AdsControl::Instance(engine()).LoadRewarded(enmRewardedAdsType::Hint); }

void MenuHint::Cerrar() {
  SoundManager::Instance(engine()).PlayBoton();
  StartCoroutine(CerrarPantalla(false));
}

Routine MenuHint::CerrarPantalla(bool esperarVideo) {
  // The reward arrives while the video is still up; the game's clock waits for it to close.
  if (esperarVideo) {
    Ref<AdsControl> ads = &AdsControl::Instance(engine());
    // Also true once the ad service is gone; otherwise the game would stay paused for good.
    Wait::Until cerrado([ads] { return !ads || !ads->Showing(); });
    co_await cerrado;
  }
  if (LevelManager* lm = ObjetoLevelManager.get()) lm->Continuar();
  co_await Wait::EndOfFrame();
  // Hidden from outside this routine: hiding the screen stops its routines, this one included.
  Ref<MenuHint> self = this;
  engine().mainThread().Enqueue([self] {
    if (self) self->gameObject().SetActive(false);
  });
}

}  // namespace memoria
