#pragma once
// Speech for players who cannot see the screen well (the "Voz" setting, off by default): what
// the keyboard focus reaches in the menus, where the mark is on the board, each card turned
// with its picture's name, each turn's pairs, moves and score (both players' scores and whose
// turn it is in a two-player game), and the end of the game with its result (online too, with
// how a silent or lost match ended).
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class GameObject;
class MemoryCard;
class Selectable;
class TableroFichas;

class Announcer : public Component {
 public:
  static constexpr const char* kObjectName = "Locutor";
  // int, default 0.
  static constexpr const char* kPrefVoz = "Voz";

  void Awake() override;
  void Update() override;
  // The setting is on and the service can speak.
  bool Activo();

 private:
  void Decir(const std::string& text, bool interrupt);
  void Seguir(TableroFichas& board);
  // A card's picture as the player hears it: its name in the deck, else its number.
  std::string Imagen(int codigo);
  std::string Marcador(const TableroFichas& board);
  void DecirFinal();
  void DecirFinalOnline();
  Ref<Selectable> foco_;
  std::string dichoFoco_;  // what the focused control said
  Ref<MemoryCard> carta_;
  Ref<TableroFichas> tablero_;
  Ref<GameObject> final_;  // the end screen already said
  std::string revanchaDicha_;  // the online results' rematch line as last said
  bool finPendiente_ = false;
};

// The announcer, kept across scenes (once per engine).
void InstallAnnouncer(Engine& engine);

}  // namespace memoria
