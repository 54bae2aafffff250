/*
 * Shows the stored hint count on the button and passes its press to the LevelManager. Start fills
 * in the references left unset, draws the badge and launches the reminder loop, which shares the
 * animSuma flag with AnimSuma so that the two animations do not overlap.
 */
#include "modes/BotonHint.h"

#include "data/GlobalDataManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "modes/LevelManager.h"

namespace memoria {

void BotonHint::Start() {
  if (!anim) anim = gameObject().GetComponent<Animator>();
  if (!lmanager) {
    if (GameObject* found = engine().Find(LevelManager::kObjectName)) lmanager = found->GetComponent<LevelManager>();
  }
  SetButton();
  StartCoroutine(Recordatorio());
}

void BotonHint::SetButton() {
  const int hints = GlobalDataManager::Instance(engine()).Hints();
  if (hints <= 0) {
    if (Contador) Contador->SetActive(false);
    if (Suma) Suma->SetActive(true);
  } else {
    if (Contador) Contador->SetActive(true);
    if (txtContador) txtContador->text = std::to_string(hints);
    if (Suma) Suma->SetActive(false);
  }
}

void BotonHint::AnimSuma() {
  animSuma = true;
  if (anim) anim->SetTrigger(kSumaTrigger);
  // Cancelling first gives a repeated call its full two seconds; otherwise the earlier timer would
  // clear animSuma too soon.
  CancelInvoke(&BotonHint::FinAnimSuma);
  Invoke(&BotonHint::FinAnimSuma, 2);
}

void BotonHint::Pulsar() {
  if (LevelManager* lm = lmanager.get()) lm->Hint();
}

// Whole seconds drawn uniformly; cosmetic, so it leaves the world's random source (the deal) alone.
double BotonHint::Segundos(int min, int max) { return std::uniform_int_distribution<int>(min, max)(azar_); }

Routine BotonHint::Recordatorio() {
  co_await Wait::Seconds(Segundos(10, 14));
  while (true) {
    // Fetched again after every wait, since the manager may have gone meanwhile. Neither active
    // nor finished means looking again in two seconds.
    LevelManager* lm = lmanager.get();
    if (!lm || lm->EstadoJuego == enmEstadoJuego::Terminado) co_return;
    if (lm->EstadoJuego == enmEstadoJuego::Activo && !animSuma) {
      if (anim) anim->SetTrigger(kRecordatorioTrigger);
      ++recordatorios;
      co_await Wait::Seconds(Segundos(12, 19));
    } else {
      co_await Wait::Seconds(2);
    }
  }
}

}  // namespace memoria
