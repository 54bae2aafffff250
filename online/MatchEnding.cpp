#include "online/MatchEnding.h"

#include "data/GlobalDataManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria {

ResultadoOnline MatchEnding::Begin(Engine& engine, int puntosJugador, int puntosOponente) const {
  ResultadoOnline r;
  r.puntosJugador = puntosJugador;
  r.puntosOponente = puntosOponente;
  auto& datos = GlobalDataManager::Instance(engine);
  r.premioAntes = datos.GetCantNextReward();
  r.cuentaAntes = datos.GetCantReward();
  return r;
}

void MatchEnding::Reward(Engine& engine, bool win, const AudioClipPtr& audioGana, const AudioClipPtr& audioPierde) const {
  if (!win) {
    SoundManager::Instance(engine).PlaySingle(audioPierde);
    return;
  }
  SoundManager::Instance(engine).PlaySingle(audioGana);
  auto& datos = GlobalDataManager::Instance(engine);
  datos.SetTickets(datos.Tickets() + 1);
}

void MatchEnding::Record(Engine& engine, const ResultadoOnline& r, int codNivelLog, bool vsComputer, int combo,
                         Event<ResultadoOnline>& told) {
  GlobalDataManager::Instance(engine).FinNivelVsOnline(codNivelLog, vsComputer ? 1 : 0, r.gana, r.codigo);
  stats::Statistics::Instance(engine).AddOnline(vsComputer, r.gana, r.puntosJugador, combo);
  result_ = r;
  told.Invoke(r);
}

}  // namespace memoria
