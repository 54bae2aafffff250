#pragma once
// The online screens: the lobby (`MenuOnlineManager` with its eight `BotonPersonaje`), the
// search screen (`MenuInicioOnLine`) and the results (`UIGameOverOnLine`).
#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Resources.h"
#include "online/LevelManagerVsOnline.h"

namespace memoria {

class Button;
class Image;
class Text;

// The figure of character `codigo` (0..7).
std::string RutaPersonaje(int codigo);

class MenuOnlineManager;

// One character of the lobby; a locked one shows as a silhouette and does nothing.
class BotonPersonaje : public Component {
 public:
  int codigo = 0;
  Ref<Image> figura;
  Ref<GameObject> candado;
  Ref<MenuOnlineManager> menu;
  bool Bloqueado() const;
  void Refrescar();
  void Elegir();
};

class MenuOnlineManager : public Component {
 public:
  static constexpr const char* kEscena = "JuegoOnline_Menu";
  Ref<Text> txtTickets;
  Ref<Image> figuraElegida;
  Ref<GameObject> MenuTickets;  // shown when Play is pressed without a ticket
  std::array<Ref<BotonPersonaje>, 8> personajes;

  void Start() override;
  void Update() override;
  void Seleccionar(int codigo);
  // Spends a ticket and starts a search; without one, the ticket screen.
  void Jugar();
  void CerrarTickets();
  void Volver();

 private:
  void Mostrar();
};

// The search screen while an opponent is looked for; announces the one found.
class MenuInicioOnLine : public Component {
 public:
  Ref<Image> figuraJugador, figuraOponente;
  Ref<Text> txtEstado;
  void SetPersonajeJugador(int codigo);
  void SetPersonajeOponente(int codigo);
};

class UIGameOverOnLine : public Component {
 public:
  Ref<LevelManagerVsOnline> ObjetoLevelManager;
  Ref<Text> txtTitulo, txtPuntosJugador, txtPuntosOponente, txtTickets;
  Ref<Image> fondo, figuraJugador, figuraOponente;
  void Mostrar(const ResultadoOnline& r);
  void Rematch();
  void Home();
  void Volver();
};

}  // namespace memoria
