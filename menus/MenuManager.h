#pragma once
// The main menu ("Menu"): the way into every mode, settings, achievements, sharing and the
// more-games panel; the session count, the popups nobody asked for, the first-run language
// question and the back key.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Resources.h"

namespace memoria {

class Button;
class FirstOpenMenu;
class Image;
class MenuMoreGames;
class MenuNoInternet;
class SettingsManager;
class UIIdioma;
class UILogros;
class UIOnLineInvitation;
class UIRateApp;

class MenuManager : public Component {
 public:
  static constexpr int PARTIDAS_MAS_JUEGOS = 20;
  static constexpr int PARTIDAS_JUEGO_ONLINE = 10;
  static constexpr int kMaxSesiones = 50;

  Ref<GameObject> menuSalir;
  Ref<GameObject> menuConfiguracion;
  Ref<GameObject> botonMasJuegos;  // its child image "promIcon" shows the promoted game
  Ref<UIIdioma> PanelIdioma;
  Ref<FirstOpenMenu> PanelEdad;  // the first-open age prompt, under the language panel
  Ref<UIRateApp> PanelRateApp;
  Ref<UIOnLineInvitation> PopUpOnline;
  Ref<Button> BotonLogros;
  std::vector<SpritePtr> pormIcons;
  Ref<MenuMoreGames> MoreGames;
  Ref<UILogros> PanelLogros;  // the embedded account's achievements screen
  Ref<MenuNoInternet> PanelSinConexion;  // "No_Internet_Master", shown by the online button for now
  Ref<GameObject> avisoCompartido;  // "copied" notice after sharing on a desktop
  Ref<GameObject> panelEstadisticas;  // the statistics screen, closed by the back key like the others
  int gamePromotion = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Buttons.
  void LoadSceneGame();
  void LoadSceneGameNiveles();
  void LoadSceneGameVs();
  void LoadSceneGameOnline();
  void LoadLogros();
  void ConnectGooglePlay();
  void Share();
  void OpenSettings();
  void OpenMoreGames();
  void SalirAplicacion();
  void CerrarMenuSalir();

  // Mode launches.
  void iniJuego();
  void CambiarMenuNiveles();
  void CambiarNivelVs();
  void CambiarNivelOnline();
  void invokeLogros();
  void SetBotonesGooglePlay();

  void InitMenu();
  // One press of the back key: the top panel closes, or the quit question opens.
  void BackKey();

 private:
  // Every panel of the menu joins the scene's panel stack, with what the back key does on it.
  void StackPanels();
  void CloseQuitQuestion();
  Routine EsperarDatos();
  SubscriptionId signInSub_ = 0;
  bool subscribed_ = false;
};

}  // namespace memoria
