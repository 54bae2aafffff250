#pragma once
// The achievements screen of the game-services account kept on this machine: every achievement
// with its name, description, state (locked, revealed, unlocked with its date) and progress.
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class Engine;
class Text;

struct LogroDef {
  const char* key;
  int pasos;          // steps to unlock; 0 for an achievement reported complete
  bool oculto;        // hidden until revealed
};
// The fourteen achievements in the order the screen lists them.
const std::vector<LogroDef>& CatalogoLogros();

enum class EstadoLogro { Bloqueado, Revelado, Desbloqueado };

struct FilaLogro {
  std::string key;
  std::string nombre;       // text of "Logro.<key>"; "???" while hidden
  std::string descripcion;  // text of "Logro.<key>.Desc"; the hidden text while hidden
  EstadoLogro estado = EstadoLogro::Bloqueado;
  std::string fecha;        // day it was unlocked ("2026-12-23"), when known
  int pasos = 0, total = 0;  // progress of step achievements
};

// What the account says now, in the catalog's order, in the current language.
std::vector<FilaLogro> LeerLogros(Engine& engine);

class UILogros : public Component {
 public:
  Ref<GameObject> Lista;  // parent of the rows
  Ref<Text> txtResumen;   // "5/14"
  // Makes one row for an achievement under `parent`.
  std::function<void(Engine&, Transform& parent, const FilaLogro& fila, int index)> fila;

  void Show();
  void Hide();
  bool Showing() const { return gameObject().activeInHierarchy(); }
  void Close();
  void Refresh();
};

}  // namespace memoria
