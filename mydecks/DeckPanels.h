#pragma once
// The own decks on the deck screens: "New deck" lists the folders of the player's pictures
// folder and imports the one picked (named after it), then tells what became of each picture;
// an own deck's tile opens its panel: play, rename, delete.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {
class Button;
class GameObject;
class Text;
class Transform;
namespace ui {
class Kit;
}
}  // namespace memoria

namespace memoria::mydecks {

// Folders a new deck can be made from: the pictures folder ($XDG_PICTURES_DIR, else
// ~/Pictures) when it holds files itself, then its subfolders by name; at most `limit`.
std::vector<std::filesystem::path> PictureFolders(std::size_t limit);

class OwnDeckPanels : public Component {
 public:
  static constexpr const char* kNew = "PanelNuevoMazo";
  static constexpr const char* kResult = "PanelResultadoMazo";
  static constexpr const char* kDeck = "PanelMazoPropio";
  static constexpr const char* kRename = "PanelRenombrarMazo";
  static constexpr int kFolderSlots = 6;

  Ref<GameObject> nuevo, resultado, mazo, renombrar;
  std::vector<Ref<Button>> carpetas;  // one per folder slot
  Ref<Text> txtSinCarpetas, txtResultado, txtMotivos, txtNombre, txtBorrar, txtEntrada;
  // Plays a deck (the deck screen's "continue with this deck").
  std::function<void(const std::string& key)> Jugar;
  // The list of decks changed: the screen shows it again.
  std::function<void()> Cambiado;

  void MostrarNuevo();
  void Importar(int slot);
  void Importar(const std::filesystem::path& folder, const std::string& name);
  void MostrarMazo(const std::string& key);
  void JugarMazo();
  void Borrar();
  void MostrarRenombrar();
  void GuardarNombre();
  void Cerrar();
  void Update() override;

 private:
  void Texto(const Ref<Text>& text, const std::string& value);
  std::vector<std::filesystem::path> rutas_;
  std::string key_;
  bool confirmarBorrado_ = false;
  bool cambio_ = false;
  std::string entrada_;
};

// The panels, built hidden under `canvas` (after what they must cover).
OwnDeckPanels* BuildOwnDeckPanels(const ui::Kit& kit, Transform& canvas);

}  // namespace memoria::mydecks
