#pragma once
// The online screens: the lobby (`MenuOnlineManager` with its eight `BotonPersonaje`), the
// search screen (`MenuInicioOnLine`), the ticket screen (`MenuTickets`), the progress towards
// the next online reward (`EvolucionPremioOnline`) with its popup (`UIPremioOnline`), and the
// results (`UIGameOverOnLine`).
#include <array>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Resources.h"
#include "online/LevelManagerVsOnline.h"

namespace memoria {

class Animator;
class Barra;
class Button;
class Image;
class Text;

// The figure of character `codigo` (0..7).
std::string RutaPersonaje(int codigo);

class MenuOnlineManager;

// Animation names on the character figures of the results screen.
inline constexpr const char* kFinJuego = "FinJuego";
inline constexpr const char* kPersonajeFesteja = "Personaje_Festeja";
inline constexpr const char* kPersonajeLlora = "Personaje_Llora";

// The ticket screen: a rewarded video sets the ticket count to three.
class MenuTickets : public Component {
 public:
  static constexpr float kPausaBoton = 0.2f;     // real seconds between the click and the video
  static constexpr float kDuracionPremio = 1.5f;  // the reward animation, game seconds
  static constexpr int kTicketsPremio = 3;

  Ref<GameObject> BotonReward, wait, Panel, AnimReward;
  std::function<void()> rewardCallback;  // run after the reward (the caller shows the new count)

  void OnEnable() override;
  void VerVideo();
  void giveReward();
  void cancelReward();
  void Cerrar();
  void SetRewardCallback(std::function<void()> callback) { rewardCallback = std::move(callback); }

 private:
  Routine LoadRewardVideo();
  Routine MostrarVideoRecompensa();
  Routine RewardAnimation();
  void Ocultar();
};

// The progress towards the next online reward, one step per win.
class EvolucionPremioOnline : public Component {
 public:
  static constexpr float kDuracionPaso = 1.0f;  // game seconds of the win's step

  Ref<Barra> BarraProgreso;
  Ref<Text> txtProgreso;  // "wins / needed"
  float ValorIni = 0, ValorFin = 0;
  std::function<void()> finAnim;

  void Start() override;
  // The progress as it stands now; hidden when no reward is left.
  void SetCurrentValues();
  // A reward that needs `necesarias` wins with `cuenta` counted; hidden when `necesarias` is 0.
  void SetValues(int necesarias, int cuenta);
  // One step of progress in one second, then `finAnimCallback`.
  void SetWinAnim(std::function<void()> finAnimCallback);
  bool Lleno() const;

 private:
  Routine WinAnim();
  void Escribir();
};

// Announces the reward the latest win granted.
class UIPremioOnline : public Component {
 public:
  Ref<Text> txtTipoRecompensa;
  Ref<EvolucionPremioOnline> Evolucion;  // the results screen's bar, hidden while this shows
  Ref<Image> IconoRecompensa;
  void OnEnable() override;
  void SetReward();
  void CloseMenu();
};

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

class MenuAmigo;

class MenuOnlineManager : public Component {
 public:
  static constexpr const char* kEscena = "JuegoOnline_Menu";
  Ref<Text> txtTickets;
  Ref<Image> figuraElegida;
  Ref<MenuTickets> TicketMenu;  // shown when Play is pressed without a ticket
  Ref<GameObject> NoInternetMenu;  // shown when online play is not possible
  Ref<MenuAmigo> Amigo;            // "Play with a friend" (online/FriendScreens.h)
  std::array<Ref<BotonPersonaje>, 8> personajes;

  void Start() override;
  void Awake() override;
  void Seleccionar(int codigo);
  // Spends a ticket and starts a search; without a network or a signed-in player, the
  // no-connection notice; without a ticket, the ticket screen. Neither spends anything.
  void Jugar();
  // The online scene, once the click has played.
  void StartGameScene();
  void CloseNoInternetMenu();
  void CerrarTickets();
  void GiveRewardTicket();
  void Volver();

 private:
  void Mostrar();
  bool iniciando_ = false;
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
  Ref<Animator> animPlayer, animOpponent;
  Ref<MenuTickets> TicketMenu;
  Ref<EvolucionPremioOnline> EvolucionOnline;
  Ref<GameObject> MenuPremioOnline;
  // The rematch: its button and the line that says where it stands.
  Ref<GameObject> btnRematch;
  Ref<Text> txtRevancha;

  void OnEnable() override;
  // The end of the match: scores, title, colours, the figures cheering or crying, the tickets,
  // the reward progress as it stood before the match, and a win's step towards the reward.
  void Mostrar(const ResultadoOnline& r);
  void WinAnim();
  void finWinAnim();
  // After a match with a person, asks that person for a rematch (a private match's spends
  // nothing); otherwise a new search. Either spends a ticket; without one, the ticket screen.
  void Rematch();
  // The rematch as it now stands: the button while it can be pressed, and the line.
  void MostrarRevancha(rematch::Vista vista);
  void GiveTicketsReward();
  void Home();
  void Volver();

 private:
  void MostrarTickets();
};

}  // namespace memoria
