#pragma once
// The online match's screens as its controller reaches them: the search, the countdown, the
// turn strip and the header's scores, the overlays of a silent opponent, a lost connection and
// the question before leaving. The scene fills in the parts it has; a part left empty is skipped.
#include <array>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Resources.h"
#include "ui/Palette.h"

namespace memoria {

class Animator;
class Barra;
class Engine;
class Image;
class Text;

class MatchScreens {
 public:
  // --- provided by the scene ---
  Ref<GameObject> MenuSearchGame;  // the search screen
  Ref<GameObject> WaitOpponentTurnMenu, ConnectionError, LeaveMatchMenu;
  // The opponent of a rematch did not come: told so, with the way back to the lobby.
  Ref<GameObject> OpponentLeftMenu;
  std::array<Ref<Text>, 2> txtMovimientos;  // [0] local player, [1] opponent
  std::array<Ref<Image>, 2> IconoActivo;
  std::array<Ref<GameObject>, 2> FondoInactivo;
  SpritePtr jugadorActivo, jugadorInactivo;
  // The turn's clock (0 to 10 s) and the backing whose colour says whose turn it is.
  Ref<Barra> BarraTiempo;
  Ref<Image> BackGround;
  Color BluePlayerBackground = ui::kPlayerBlue;
  Color RedPlayerBackground = ui::kPlayerRed;
  // Both characters beside the scores; each cheers on its player's pairs.
  Ref<Image> AvatarPuntosJugador, AvatarPuntosOponente;
  Ref<Animator> animPuntosJugador, animPuntosOponente;
  Ref<GameObject> ContadorPanel, ContadorJugador1, ContadorJugador2, ContadorTiempo;

  // --- what the controller does with them ---
  void Search(bool shown);
  void Waiting(bool shown);
  void ConnectionLost();
  void OpponentLeft();
  void LeaveQuestion(bool shown);
  // Both characters beside the scores, by character code.
  void Figures(Engine& engine, int mine, int theirs);
  // The countdown over the board: its panel alone, then who starts (player 0 or 1) with the
  // count, then gone.
  void CountdownPanel();
  void CountdownStarter(bool localStarts);
  void CountdownOver();
  // The header's scores: [0] this phone's player, [1] the opponent.
  void Score(int k, int points);
  void ZeroScores();
  // A turn begins: the header's marks, the band's colour, the clock at 0 running from this
  // phone's end or the opponent's.
  void Turn(bool local);
  void Clock(float seconds);
  void ClockRanOut();
  void Cheer(bool local);
};

}  // namespace memoria
