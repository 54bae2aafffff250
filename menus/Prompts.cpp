/*
 * Answers the buttons of several separate popup panels by recording the choice, opening a store
 * page or hiding the panel's own object. MenuMoreGames keeps the number given to SetGame, and both
 * the page it opens and the key it logs come from it. MenuNoInternet is the one that spans frames:
 * Retry is a coroutine that polls the network, waits for a deck download and reloads the scene,
 * while `block` shuts out closing and further retries. AbrirOnline leads from the online
 * invitation to that panel when there is no lobby scene.
 */
#include "menus/Prompts.h"

#include "common/SceneParam.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "menus/ButtonSound.h"
#include "menus/MenuHooks.h"
#include "menus/Settings.h"
#include "menus/StoreLinks.h"
#include "platform/services/Services.h"

namespace memoria {

// ---------------------------------------------------------------- rate prompt

void UIRateApp::setDontRate(bool dontRate) {
  if (GameObject* b = btnDontRate.get()) b->SetActive(dontRate);
  if (RectTransform* later = btnLater.get()) {
    // With the default 840 and 24, half is 408: beside btnDontRate, "later" is 408 wide at x =
    // -216, and alone it takes all 840 at x = 0. Its height and y stay as the layout set them.
    const float half = (anchoFila - hueco) / 2;
    later->sizeDelta = {dontRate ? half : anchoFila, later->sizeDelta.y};
    later->anchoredPosition = {dontRate ? -(half + hueco) / 2 : 0, later->anchoredPosition.y};
  }
}

void UIRateApp::RateNow() {
  ButtonSound(engine());
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  datos.LogEvent(EventIds::event_rate_now);
  Hide();
  OpenUrl(engine(), ServicesOf(engine()).app.storeUrl);
  datos.SetRateApp(false);
}

void UIRateApp::RateLater() {
  ButtonSound(engine());
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  datos.RateLater();
  datos.LogEvent(EventIds::event_rate_later);
  Hide();
}

void UIRateApp::DontRate() {
  ButtonSound(engine());
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  datos.LogEvent(EventIds::event_rate_dont);
  datos.SetRateApp(false);
  Hide();
}

void RateStars::Start() {
  if (Button* b = BotonEnviar.get()) b->interactable = false;
}

// The send button that Start locked stays locked until a first call here. Stars with an index
// below Valor light up: 3 lights 0, 1 and 2 and turns the rest off.
void RateStars::SetValor(int Valor) {
  if (Button* b = BotonEnviar.get()) b->interactable = true;
  ValorEstrellas = Valor;
  for (std::size_t i = 0; i < Estrellas.size(); ++i)
    if (ToggleButton* star = Estrellas[i].get()) star->SetValor(static_cast<int>(i) < Valor);
}

// ---------------------------------------------------------------- more games

const char* MenuMoreGames::Clave(int gamePromotion) {
  switch (gamePromotion) {
    case 0: return "OV";
    case 1: return "PB";
    // Numbers without a key of their own, negative ones included, end up here;
    // StoreConfig::Promoted likewise falls back to its last game.
    default: return "DS";
  }
}

void MenuMoreGames::SetGame(int gameID, const std::string& origenFirebase) {
  // The number is kept even when it has no picture; icono then goes on showing what it had.
  gamePromotion = gameID;
  if (Image* image = icono.get(); image && gameID >= 0 && gameID < static_cast<int>(iconos.size()) && iconos[static_cast<std::size_t>(gameID)])
  {
    image->sprite = iconos[static_cast<std::size_t>(gameID)];
    image->color = Color::White();
  }
  GlobalDataManager::Instance(engine()).LogEvent(EventIds::event_open_mas_juegos,
                                                 {{EventIds::param_event_source, origenFirebase}});
}

void MenuMoreGames::LoadMasJuegos() { AfterButtonSound(*this, &MenuMoreGames::InvokeMasJuegos); }

void MenuMoreGames::InvokeMasJuegos() {
  // Without a valid store configuration no page opens, but the event is still logged and the panel
  // still closes.
  if (const auto& store = StoreConfig::Of(engine())) OpenUrl(engine(), store->PromotionPage(gamePromotion));
  GlobalDataManager::Instance(engine()).LogEvent(EventIds::event_mas_juegos,
                                                 {{EventIds::param_prom_juego, std::string(Clave(gamePromotion))}});
  CloseMenu();
}

void MenuMoreGames::Close() { AfterButtonSound(*this, &MenuMoreGames::CloseMenu); }

void MenuMoreGames::CloseMenu() { gameObject().SetActive(false); }

// ---------------------------------------------------------------- no connection

void MenuNoInternet::OnEnable() {
  if (block) return;  // shown again while a retry runs: it keeps its waiting look
  if (GameObject* b = RetryButton.get()) b->SetActive(true);
  if (GameObject* w = Wait.get()) w->SetActive(false);
}

void MenuNoInternet::Reintentar() {
  if (block) return;
  if (GameObject* b = RetryButton.get()) b->SetActive(false);
  if (GameObject* w = Wait.get()) w->SetActive(true);
  StartCoroutine(Retry());
}

Routine MenuNoInternet::Retry() {
  // Stays set for the whole run: Reintentar and CloseMenu do nothing while it is true, so each way
  // out below has to clear it.
  block = true;
  int timeOut = 0;
  // The network is tested before each wait, so a working one costs no delay; otherwise there are
  // at most ten one-second waits.
  while (!NetworkReachable(engine()) && timeOut < kPruebas) {
    // The full name is needed because the member Wait hides memoria::Wait here.
    co_await ::memoria::Wait::Seconds(1);
    ++timeOut;
  }
  // Tested again so that a network that came back during the last wait still counts.
  if (NetworkReachable(engine())) {
    MenuHooks& hooks = MenuHooksOf(engine());
    // One download run at a time: join the one under way (the start-up's) instead of a second.
    std::function<bool()> ended;
    if (hooks.downloading && hooks.downloading()) {
      ended = [&hooks] { return !hooks.downloading(); };
    } else if (hooks.downloadPending) {
      // The flag is shared because this coroutine can give up and end before the callback runs; a
      // local bool would be gone by then.
      auto finished = std::make_shared<bool>(false);
      hooks.downloadPending([finished] { *finished = true; });
      ended = [finished] { return *finished; };
    }
    // A download that never answers must not trap the player: after the same ten seconds the
    // panel can be closed again (the run goes on and the screen shows it when next loaded).
    for (int waited = 0; ended && !ended() && waited < kPruebas * 10; ++waited) co_await ::memoria::Wait::Seconds(0.1f);
    // With neither hook set, `ended` is empty and the code goes straight on to the reload.
    if (ended && !ended()) {
      engine().log().Warning("La descarga de temas no terminó a tiempo; se puede cerrar el aviso");
      if (GameObject* b = RetryButton.get()) b->SetActive(true);
      if (GameObject* w = Wait.get()) w->SetActive(false);
      block = false;
      co_return;
    }
    block = false;
    engine().scenes().LoadScene(engine().scenes().activeSceneName());
    co_return;
  }
  if (GameObject* b = RetryButton.get()) b->SetActive(true);
  if (GameObject* w = Wait.get()) w->SetActive(false);
  block = false;
}

void MenuNoInternet::CloseMenu() {
  if (block) return;
  ButtonSound(engine());
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- age prompt

std::string FirstOpenMenu::Texto(int edad) {
  if (edad <= 0) return "--";
  if (edad >= 65) return "65+";
  return std::to_string(edad);
}

// Puts text, button and slider by hand into the state UpdateAgeText gives for 0, so OK waits for a
// chosen age.
void FirstOpenMenu::Start() {
  if (Button* ok = OKButton.get()) ok->interactable = false;
  if (Text* t = AgeText.get()) t->text = "--";
  if (Slider* s = AgeSlider.get()) s->SetValue(0, false);
}

// The value is cut to a whole number first, so 0.7 counts as 0: the text shows "--" and OK stays
// off. A missing slider counts as 0 too.
void FirstOpenMenu::UpdateAgeText() {
  const Slider* s = AgeSlider.get();
  const int edad = s ? static_cast<int>(s->value()) : 0;
  if (Text* t = AgeText.get()) t->text = Texto(edad);
  if (Button* ok = OKButton.get()) ok->interactable = edad != 0;
}

void FirstOpenMenu::Aceptar() {
  ButtonSound(engine());
  gameObject().SetActive(false);
}

void AgeSlider::SetTextValue(const Slider& slider) {
  if (Text* t = gameObject().GetComponent<Text>())
    t->text = slider.value() > 0 ? std::to_string(static_cast<int>(slider.value())) : "--";
}

void UIOpenPopup::OpenMenu() {
  if (GameObject* p = popup.get()) p->SetActive(true);
  ButtonSound(engine());
}

// ---------------------------------------------------------------- online invitation

void UIOnLineInvitation::Close() {
  ButtonSound(engine());
  gameObject().SetActive(false);
}

void UIOnLineInvitation::GoToOnline() {
  gameObject().SetActive(false);
  AbrirOnline(engine());
}

void AbrirOnline(Engine& engine) {
  if (engine.scenes().Has("JuegoOnline_Menu")) {
    engine.scenes().LoadScene("JuegoOnline_Menu");
    return;
  }
  if (MenuNoInternet* panel = engine.FindObjectOfType<MenuNoInternet>(true)) panel->gameObject().SetActive(true);
  else engine.log().Warning("Sin juego en línea ni aviso de conexión en esta escena");
}

}  // namespace memoria
