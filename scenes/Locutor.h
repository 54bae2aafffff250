#pragma once
// Speech for players who cannot see the screen well (the "Voz" setting, off by default): what
// the keyboard focus reaches in the menus, where the mark is on the board, each card turned
// with its picture, pairs found and the end of the board, said through the speech service.
#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class MemoryCard;
class Selectable;
class TableroFichas;

class Locutor : public Component {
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
  Ref<Selectable> foco_;
  Ref<MemoryCard> carta_;
  Ref<TableroFichas> tablero_;
};

// The announcer, kept across scenes (once per engine).
void InstallLocutor(Engine& engine);

}  // namespace memoria
