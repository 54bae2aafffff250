#pragma once
// The two-player end screen: both scores, the result line, and each player's winner or loser
// picture; its buttons play again, go to the menu or go back to the deck choice.
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Resources.h"

namespace memoria {

class Engine;
class Image;
class Text;
class Transform;

class UIGameOverVs : public Component {
 public:
  static constexpr const char* kBlueWin = "GameOverVs.BlueWin";
  static constexpr const char* kRedWin = "GameOverVs.RedWin";
  static constexpr const char* kTie = "GameOverVs.Tie";
  static constexpr const char* kEscenaMazoMulti = "M_Deck_Multi";
  // Where Volver lands while the game has no two-player deck choice.
  static constexpr const char* kEscenaMenu = "Menu";

  // The controller; it must implement ILevelManager.
  Ref<Component> ObjetoLevelManager;
  Ref<Text> txtScore1, txtScore2;
  Ref<Text> txtWin;
  SpritePtr Win, Loose;
  Ref<Image> Player1, Player2;

  // Player 1 (blue) and player 2 (red).
  void SetFinJuego(int Score1, int Score2);

  void Rematch();
  void Home();
  // Back to the two-player deck choice (the main menu while there is none); the scene
  // parameters stay as they are.
  void Volver();
};

// The screen laid out hidden under `canvas`, its fields and buttons wired.
UIGameOverVs* BuildGameOverVsScreen(Engine& engine, Transform& canvas);

}  // namespace memoria
