#pragma once
// The online match's ending: the result of a completed board or of a technical end, the
// reward it earns, and the record of it. The controller tells it the scores it ends on; what
// was decided stays here and is read back through result().
#include <optional>

#include "engine/Event.h"
#include "engine/Resources.h"

namespace memoria {

class Engine;

// What the results screen is told at the end of a match.
struct ResultadoOnline {
  bool tecnico = false;  // an end other than the completed board
  bool gana = false;
  bool empate = false;
  int codigo = 0;  // 0 board complete, 1 opponent left, 2 opponent silent, 9 declared gone
  int puntosJugador = 0;
  int puntosOponente = 0;
  int premioAntes = 0;  // GetCantNextReward() before the result was recorded
  int cuentaAntes = 0;  // wins counted towards that reward before the result was recorded
};

class MatchEnding {
 public:
  // A result with the scores it ends on and the reward counters as they stand before it counts.
  // `rewarded` false (a friend's match): no reward counters, so none is shown.
  ResultadoOnline Begin(Engine& engine, int puntosJugador, int puntosOponente, bool rewarded = true) const;
  // The sound of a win or a loss, and on a rewarded win the ticket back.
  void Reward(Engine& engine, bool win, const AudioClipPtr& audioGana, const AudioClipPtr& audioPierde, bool rewarded = true) const;
  // Records the result (level log and statistics), keeps it and tells `told`; a win that is not
  // `rewarded` counts in the statistics and towards no online reward.
  void Record(Engine& engine, const ResultadoOnline& r, int codNivelLog, bool vsComputer, int combo, Event<ResultadoOnline>& told,
              bool rewarded = true);

  const std::optional<ResultadoOnline>& result() const { return result_; }

 private:
  std::optional<ResultadoOnline> result_;
};

}  // namespace memoria
