/*
 * Closes an online match in three steps: Begin copies the scores and the reward counters, Reward
 * plays the sound and pays the ticket, Record logs the outcome, keeps it and announces it. Begin
 * has to run first, because its counters stand for the time before the result is recorded.
 */
#include "online/MatchEnding.h"

#include "data/GlobalDataManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

ResultadoOnline MatchEnding::Begin(Engine& engine, int puntosJugador, int puntosOponente, bool rewarded) const {
  ResultadoOnline r;
  r.puntosJugador = puntosJugador;
  r.puntosOponente = puntosOponente;
  if (!rewarded) return r;
  auto& datos = GlobalDataManager::Instance(engine);
  r.premioAntes = datos.GetCantNextReward();
  r.cuentaAntes = datos.GetCantReward();
  return r;
}

void MatchEnding::Reward(Engine& engine, bool win, const AudioClipPtr& audioGana, const AudioClipPtr& audioPierde, bool rewarded) const {
  if (!win) {
    SoundManager::Instance(engine).PlaySingle(audioPierde);
    return;
  }
  SoundManager::Instance(engine).PlaySingle(audioGana);
  if (!rewarded) return;
  auto& datos = GlobalDataManager::Instance(engine);
  datos.SetTickets(datos.Tickets() + 1);
}

void MatchEnding::Record(Engine& engine, const ResultadoOnline& r, int codNivelLog, bool vsComputer, int combo,
                         Event<ResultadoOnline>& told, bool rewarded) {
  GlobalDataManager::Instance(engine).FinNivelVsOnline(codNivelLog, vsComputer ? 1 : 0, r.gana, r.codigo, rewarded);
  stats::Statistics::Instance(engine).AddOnline(vsComputer, r.gana, r.puntosJugador, combo);
  // Kept before `told` fires, so a handler that reads result() finds this match.
  result_ = r;
  told.Invoke(r);
}

}  // namespace memoria
