/*
 * Runs the home menu: counts sessions, chooses which popups open by themselves and turns button
 * presses into scene changes or panels. Awake subscribes to sign-in changes and orders the panels
 * for the back key. Start settles the promotion and the online invitation at once, but InitMenu,
 * with its first-run and rating prompts, waits until the global data is ready. The play buttons
 * record the game mode before they load a scene, because the selection screens read it there.
 * Flags in the preferences keep one-time popups from opening by themselves again.
 */
#include "menus/MenuManager.h"

#include "common/SceneParam.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "data/PrefKeys.h"
#include "engine/Engine.h"
#include "engine/PanelStack.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "menus/ButtonSound.h"
#include "menus/Logros.h"
#include "menus/MenuHooks.h"
#include "menus/Prompts.h"
#include "menus/Settings.h"
#include "menus/StoreLinks.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"

namespace memoria {

void MenuManager::Awake() {
  Ref<MenuManager> self = this;
  // The event's own value is ignored, as SetBotonesGooglePlay reads the current sign-in state
  // itself. The returned id is kept for OnDestroy.
  signInSub_ = GlobalDataManager::Instance(engine()).ConectadoGP.Subscribe([self](bool) {
    if (self) self->SetBotonesGooglePlay();
  });
  subscribed_ = true;
  StackPanels();
}

void MenuManager::OnDestroy() {
  // The flag guards against giving back an id that was never obtained, when Awake did not run, and
  // against doing it twice.
  if (subscribed_) GlobalDataManager::Instance(engine()).ConectadoGP.Unsubscribe(signInSub_);
  subscribed_ = false;
}

void MenuManager::Start() {
  Engine& e = engine();
  GlobalDataManager& datos = GlobalDataManager::Instance(e);
  FirebaseManager& firebase = FirebaseManager::Instance(e);
  Preferences& prefs = e.prefs();
  datos.LogEvent(EventIds::event_screen_view, {{EventIds::param_screen_name, e.scenes().activeSceneName()},
                                               {EventIds::param_screen_class, std::string("MenuManager")}});
  // Sets the button for the state at start; the subscription made in Awake handles later changes.
  SetBotonesGooglePlay();

  if (datos.GetAppStart()) {
    const int n = prefs.GetInt(PrefKeys::CantSession, 0);
    // Counting stops at kMaxSesiones, so the stored number can't grow without end.
    if (n < kMaxSesiones) {
      prefs.SetInt(PrefKeys::CantSession, n + 1);
      prefs.Save();
      // n is the count before this session: 9 means this is the tenth, already stored as 10, and 4
      // means the fifth.
      if (n == 9) datos.LogEvent(EventIds::event_session_10);
      else if (n == 4) datos.LogEvent(EventIds::event_session_5);
    }
  }

  // The present value is passed as the fallback, and without the remote service it simply stays.
  if (firebase.Disponible()) gamePromotion = firebase.RemoteInt(FirebaseManager::kGamePromotion, gamePromotion);
  const int played = datos.CantJugadasHistoricas();
  // A lambda, so that each use below asks for the panel's state at that moment.
  const auto rateShowing = [this] { return PanelRateApp && PanelRateApp->Showing(); };

  bool masJuegosShown = false;
  // gamePromotion is an index into pormIcons. A value outside the list, such as -1, turns the
  // promotion off and hides its button, which also keeps the indexing below within bounds.
  if (gamePromotion < 0 || gamePromotion >= static_cast<int>(pormIcons.size())) {
    if (GameObject* b = botonMasJuegos.get()) b->SetActive(false);
  } else {
    if (GameObject* b = botonMasJuegos.get()) {
      b->SetActive(true);
      if (Transform* icon = b->transform().Find("promIcon"))
        if (Image* image = icon->gameObject().GetComponent<Image>())
          image->sprite = pormIcons[static_cast<std::size_t>(gamePromotion)];
    }
    // Opens by itself once, after enough games and never over the rating panel. The flag is set
    // before the panel is shown.
    if (!rateShowing() && prefs.GetInt(PrefKeys::MasJuegosPopup, 0) == 0 && played >= PARTIDAS_MAS_JUEGOS) {
      prefs.SetInt(PrefKeys::MasJuegosPopup, 1);
      if (MenuMoreGames* more = MoreGames.get()) {
        more->SetGame(gamePromotion, "on_start");
        more->Show();
        masJuegosShown = true;
      }
    }
  }

  // Asks the panel itself, so one that was already open counts too, not just one opened above.
  const bool moreShowing = MoreGames && MoreGames->Showing();
  // The invitation gives way to the rating and more-games panels. Its flag is written only when
  // its turn comes, so an invitation held back now can still open on a later visit.
  const bool invite = datos.GetCantReward() == 0 && !rateShowing() && played >= PARTIDAS_JUEGO_ONLINE && !moreShowing &&
                      prefs.GetInt(PrefKeys::OnlinePopup, 0) == 0;
  if (invite) {
    prefs.SetInt(PrefKeys::OnlinePopup, 1);
    if (UIOnLineInvitation* popup = PopUpOnline.get()) popup->Show();
    prefs.Save();
  } else if (masJuegosShown) {
    prefs.Save();
  }

  if (datos.DatosInicializados()) InitMenu();
  else StartCoroutine(EsperarDatos());
}

// Checks once a frame, then runs the same InitMenu that Start calls directly when the data is
// ready.
Routine MenuManager::EsperarDatos() {
  while (!GlobalDataManager::Instance(engine()).DatosInicializados()) co_await Wait::NextFrame();
  InitMenu();
}

void MenuManager::InitMenu() {
  Engine& e = engine();
  GlobalDataManager& datos = GlobalDataManager::Instance(e);
  if (datos.esPrimeraCorrida()) {
    // The first open asks the player's age; the language panel, when shown, is answered first.
    if (FirstOpenMenu* edad = PanelEdad.get()) edad->gameObject().SetActive(true);
    // A default language is stored before the panel asks, so one is set even if the player closes
    // the panel without choosing.
    if (datos.Idioma().empty()) {
      datos.SetIdioma(ServicesOf(e).localization->DefaultLanguage());
      datos.GuardarDatosConfig();
      if (UIIdioma* panel = PanelIdioma.get()) panel->Show();
    }
  }
  if (datos.MuestraRate()) {
    e.log().Info("Mostrar popup rate app");
    // Counts this showing as well. With 2 stored, n becomes 3 and n > 2 first holds, so
    // setDontRate receives true from the third showing on.
    const int n = e.prefs().GetInt(PrefKeys::cantIniciosRate, 0) + 1;
    e.prefs().SetInt(PrefKeys::cantIniciosRate, n);
    if (UIRateApp* rate = PanelRateApp.get()) {
      rate->Show();
      rate->setDontRate(n > 2);
    }
    datos.LogEvent(EventIds::event_rate_open, {{EventIds::param_cantidad, std::int64_t{n}}});
  }
}

void MenuManager::BackKey() { engine().panels().Back(); }

void MenuManager::StackPanels() {
  // Higher layers are drawn over lower ones: the popups that open by themselves sit over
  // everything and close first, one a press; the age prompt is drawn under the settings and
  // the language panel; the quit question is the bottom one.
  const auto panel = [](GameObject* object, int layer, std::function<void()> onBack = nullptr) {
    // Skips panels that the scene doesn't have, so the calls below need no tests of their own.
    if (object) AsPanel(*object, layer, std::move(onBack));
  };
  // Turns a reference to a component into its object, or null when the reference is empty.
  const auto of = [](auto& ref) -> GameObject* { return ref ? &ref->gameObject() : nullptr; };
  Ref<MenuManager> self = this;
  panel(menuSalir.get(), 0, [self] {
    if (self) self->CloseQuitQuestion();
  });
  panel(of(PanelEdad), 1);
  panel(menuConfiguracion.get(), 2, [settings = menuConfiguracion] {
    // Closed as its close button does, so the switches reach the settings file.
    if (GameObject* s = settings.get()) {
      // A settings object without its manager is just hidden, as there is nothing to carry out the
      // fuller close.
      if (SettingsManager* manager = s->GetComponent<SettingsManager>()) manager->CerrarMenu();
      else s->SetActive(false);
    }
  });
  panel(panelEstadisticas.get(), 3);
  panel(of(PanelLogros), 4);
  panel(of(PanelSinConexion), 5, [noNet = PanelSinConexion] {
    if (MenuNoInternet* n = noNet.get()) n->CloseMenu();  // refused while its retry runs
  });
  panel(of(PopUpOnline), 6);
  panel(of(MoreGames), 7);
  panel(of(PanelRateApp), 8);
  panel(of(PanelIdioma), 9);
  // Back on the bare menu opens the quit question instead of quitting; a further press closes it
  // through the layer 0 handler above.
  engine().panels().SetSceneBack(*this, [self] {
    if (!self) return;
    if (GameObject* salir = self->menuSalir.get()) salir->SetActive(true);
  });
}

// Silent, because the back key uses it too; CerrarMenuSalir adds the click for the on-screen
// button.
void MenuManager::CloseQuitQuestion() {
  if (GameObject* salir = menuSalir.get()) salir->SetActive(false);
}

// ---------------------------------------------------------------- buttons

void MenuManager::LoadSceneGame() { AfterButtonSound(*this, &MenuManager::iniJuego); }
// Like its neighbours, only starts the click; the mode is set in the second step, together with
// the scene load.
void MenuManager::LoadSceneGameNiveles() { AfterButtonSound(*this, &MenuManager::CambiarMenuNiveles); }
void MenuManager::LoadSceneGameVs() { AfterButtonSound(*this, &MenuManager::CambiarNivelVs); }
void MenuManager::LoadSceneGameOnline() { AfterButtonSound(*this, &MenuManager::CambiarNivelOnline); }
void MenuManager::LoadLogros() { AfterButtonSound(*this, &MenuManager::invokeLogros); }

// "M_Deck" serves the quick game, and LevelSelectManager later reads this mode to choose the size
// screen and the game scene.
void MenuManager::iniJuego() {
  GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado = enmTipoJuego::JuegoRapido;
  SceneParam::LoadScene(engine(), "M_Deck");
}

void MenuManager::CambiarMenuNiveles() {
  GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado = enmTipoJuego::Normal;
  SceneParam::LoadScene(engine(), "Menu_Niveles");
}

// Same path as the quick game but through the "_Multi" screens; the mode set here is also what
// brings the player back to the right deck screen.
void MenuManager::CambiarNivelVs() {
  GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado = enmTipoJuego::Multiplayer;
  SceneParam::LoadScene(engine(), "M_Deck_Multi");
}

void MenuManager::CambiarNivelOnline() {
  GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado = enmTipoJuego::Online;
  AbrirOnline(engine());
}

void MenuManager::ConnectGooglePlay() {
  ButtonSound(engine());
  GlobalDataManager::Instance(engine()).googleAuthenticate(1);
}

// Tries to sign in first when needed. The panel opens only if isGoogleLogedIn holds by the last
// test, so a sign-in that failed or is still pending opens no panel here.
void MenuManager::invokeLogros() {
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  if (!ServicesOf(engine()).gameServices->IsSignedIn()) ConnectGooglePlay();
  datos.LogEvent(EventIds::event_achivements_open);
  datos.showGoogleAchivements();
  // The embedded account's screen is a panel of this scene.
  if (datos.isGoogleLogedIn)
    if (UILogros* logros = PanelLogros.get()) logros->Show();
}

void MenuManager::SetBotonesGooglePlay() {
  if (Button* b = BotonLogros.get()) b->interactable = GlobalDataManager::Instance(engine()).isGoogleLogedIn;
}

void MenuManager::Share() {
  Engine& e = engine();
  GlobalDataManager::Instance(e).LogEvent(EventIds::event_share);
  std::string text = ServicesOf(e).localization->Text("Share.Text");
  text += " " + ServicesOf(e).app.storeUrl;
  // The notice appears only when the text was really handed on, and is hidden again after a delay
  // of 3. The delayed action holds a Ref because the notice may be gone by then.
  if (ShareText(e, text))
    if (GameObject* aviso = avisoCompartido.get()) {
      aviso->SetActive(true);
      Ref<GameObject> shown = aviso;
      InvokeAction([shown] {
        if (GameObject* a = shown.get()) a->SetActive(false);
      }, 3);
    }
}

void MenuManager::OpenSettings() {
  ButtonSound(engine());
  if (GameObject* settings = menuConfiguracion.get()) settings->SetActive(true);
}

void MenuManager::OpenMoreGames() {
  ButtonSound(engine());
  if (MenuMoreGames* more = MoreGames.get()) {
    // The second argument tells this opening, by the button, from the automatic one in Start,
    // which passes "on_start". The game is set before the panel is shown in both.
    more->SetGame(gamePromotion, "porm_button");
    more->Show();
  }
}

void MenuManager::SalirAplicacion() {
  engine().log().Info("Quit app");
  // Whatever the switches say now reaches the settings file before the process ends.
  GlobalDataManager::Instance(engine()).GuardarDatosConfig();
  // Both saves come before Quit(), so nothing depends on what still runs once the engine is told
  // to stop.
  engine().prefs().Save();
  engine().Quit();
}

void MenuManager::CerrarMenuSalir() {
  ButtonSound(engine());
  CloseQuitQuestion();
}

}  // namespace memoria
