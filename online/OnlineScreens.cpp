/*
 * Runs the screens around an online match: the lobby, the ticket offer, the results and the reward
 * popup. The lobby checks connection and tickets, spends one and loads the match scene; when the
 * match ends, the results are filled from a ResultadoOnline, a win moves the progress bar, and a
 * full bar opens the popup. Tickets, the chosen character and reward progress live in
 * GlobalDataManager, so the labels must be redrawn after a change. Widgets are held by references
 * that may be empty, and delayed callbacks hold a Ref to test whether their screen still exists.
 */
#include "online/OnlineScreens.h"

#include <algorithm>
#include <cmath>

#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/PanelStack.h"
#include "engine/ui/Graphic.h"
#include "menus/Barra.h"
#include "platform/services/Services.h"
#include "services/AdsControl.h"
#include "services/ContentManager.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "ui/Palette.h"

namespace memoria {

// Code 2 gives "Sprites/Personaje2".
std::string RutaPersonaje(int codigo) { return "Sprites/Personaje" + std::to_string(codigo); }

// The cast is there only to reach engine() from a const method.
bool BotonPersonaje::Bloqueado() const {
  // Only what the record unlocks: a new player has two characters, the others are won online.
  return !GlobalDataManager::Instance(const_cast<BotonPersonaje*>(this)->engine()).isCharacterUnlock(codigo);
}

// Dims a locked figure and shows its padlock. It does not follow later unlocks by itself; the
// lobby calls it when it starts.
void BotonPersonaje::Refrescar() {
  const bool bloqueado = Bloqueado();
  if (Image* f = figura.get()) f->color = bloqueado ? Color::Hex(0x263238, 0.35f) : Color::White();
  if (GameObject* c = candado.get()) c->SetActive(bloqueado);
}

// Asks for the lock again instead of relying on how the button was last drawn.
void BotonPersonaje::Elegir() {
  if (Bloqueado()) return;
  if (MenuOnlineManager* m = menu.get()) m->Seleccionar(codigo);
}

// Without a localization service the key itself is shown, so a label is never left without text
// for that reason.
std::string Localizado(Engine& engine, const std::string& key) {
  const auto& textos = ServicesOf(engine).localization;
  return textos ? textos->Text(key) : key;
}

// ---------------------------------------------------------------- the ticket screen

void MenuTickets::OnEnable() {
  // Set on each opening, because RewardAnimation leaves the panel hidden. The video button and the
  // waiting sign exclude each other: the sign stays until a video has loaded.
  if (Panel) Panel->SetActive(true);
  if (AnimReward) AnimReward->SetActive(false);
  AdsControl& ads = AdsControl::Instance(engine());
  const bool listo = ads.IsRewardLoaded(enmRewardedAdsType::OnlineTicket);
  if (BotonReward) BotonReward->SetActive(listo);
  if (wait) wait->SetActive(!listo);
  if (listo) return;
  ads.LoadRewarded(enmRewardedAdsType::OnlineTicket);
  StartCoroutine(LoadRewardVideo());
}

Routine MenuTickets::LoadRewardVideo() {
  Ref<AdsControl> ads = &AdsControl::Instance(engine());
  co_await AdsControl::WaitForRewarded(ads, enmRewardedAdsType::OnlineTicket);
  // The ads object may have gone during the wait.
  if (!ads) co_return;
  if (BotonReward) BotonReward->SetActive(true);
  if (wait) wait->SetActive(false);
}

// The event is logged on the press, so it also counts videos that are cancelled later and give no
// ticket.
void MenuTickets::VerVideo() {
  StartCoroutine(MostrarVideoRecompensa());
  if (FirebaseManager::Instance(engine()).Disponible())
    GlobalDataManager::Instance(engine()).LogEvent(
        EventIds::event_recompensa,
        {{"reward", std::string("ticket")}, {EventIds::param_value, std::int64_t{kTicketsPremio}}});
}

Routine MenuTickets::MostrarVideoRecompensa() {
  SoundManager::Instance(engine()).PlayBoton();
  co_await Wait::RealSeconds(kPausaBoton);
  // The ad's callbacks may come after this screen is gone, so they hold a Ref and test it.
  Ref<MenuTickets> self = this;
  AdsControl::Instance(engine()).ShowRewardedAd(
      enmRewardedAdsType::OnlineTicket,
      [self] {
        if (self) self->giveReward();
      },
      [self] {
        if (self) self->cancelReward();
      });
}

void MenuTickets::giveReward() {
  // The count becomes three, whatever it was: a video does not pile tickets up.
  GlobalDataManager::Instance(engine()).SetTickets(kTicketsPremio);
  // Called after the tickets are stored, since the owner's callback redraws its count from the
  // stored value.
  if (rewardCallback) rewardCallback();
  StartCoroutine(RewardAnimation());
}

Routine MenuTickets::RewardAnimation() {
  if (Panel) Panel->SetActive(false);
  if (AnimReward) AnimReward->SetActive(true);
  co_await Wait::Seconds(kDuracionPremio);
  if (AnimReward) AnimReward->SetActive(false);
  Ocultar();
}

// Asks for another video, so that a new try can find one loaded.
void MenuTickets::cancelReward() { AdsControl::Instance(engine()).LoadRewarded(enmRewardedAdsType::OnlineTicket); }

void MenuTickets::Cerrar() {
  SoundManager::Instance(engine()).PlayBoton();
  Ocultar();
}

void MenuTickets::Ocultar() {
  // Hidden from outside the running routine: hiding the screen stops its routines.
  Ref<MenuTickets> self = this;
  engine().mainThread().Enqueue([self] {
    if (self) self->gameObject().SetActive(false);
  });
}

// ---------------------------------------------------------------- reward progress

void EvolucionPremioOnline::Start() {
  // On the results screen the match's end sets it; everywhere else it shows the progress now.
  if (engine().scenes().activeSceneName() != LevelManagerVsOnline::kEscena) SetCurrentValues();
}

// Reads the progress as stored now. The results screen uses SetValues with the figures from before
// the match instead, or a win would be counted before its animation.
void EvolucionPremioOnline::SetCurrentValues() {
  const auto& datos = GlobalDataManager::Instance(engine());
  SetValues(datos.GetCantNextReward(), datos.GetCantReward());
}

// Zero or less needed means there is no reward to work towards, and the bar hides. The count is
// clamped to the range: 7 out of 5 is drawn as 5 out of 5.
void EvolucionPremioOnline::SetValues(int necesarias, int cuenta) {
  if (necesarias <= 0) {
    gameObject().SetActive(false);
    return;
  }
  gameObject().SetActive(true);
  if (Barra* b = BarraProgreso.get()) {
    b->Minimo = 0;
    b->Maximo = static_cast<float>(necesarias);
    b->Valor = static_cast<float>(std::clamp(cuenta, 0, necesarias));
  }
  Escribir();
}

// Rounds down, so the number changes when the step is complete: 2.5 reads 2. The small addition
// absorbs float error, so 2.9995 reads 3.
void EvolucionPremioOnline::Escribir() {
  Barra* b = BarraProgreso.get();
  if (Text* t = txtProgreso.get(); t && b)
    t->text = std::to_string(static_cast<int>(std::floor(b->Valor + 0.001f))) + " / " + std::to_string(static_cast<int>(b->Maximo));
}

// Relies on the bar ending on a whole value, as WinAnim leaves it. Without a bar it is never full.
bool EvolucionPremioOnline::Lleno() const {
  const Barra* b = BarraProgreso.get();
  return b && b->Valor >= b->Maximo;
}

// Starts from what the bar shows, so SetValues must have run first. A bar at 3 goes to 4, and the
// callback runs after that.
void EvolucionPremioOnline::SetWinAnim(std::function<void()> finAnimCallback) {
  finAnim = std::move(finAnimCallback);
  ValorIni = BarraProgreso ? BarraProgreso->Valor : 0;
  ValorFin = ValorIni + 1;
  StartCoroutine(WinAnim());
}

Routine EvolucionPremioOnline::WinAnim() {
  float t = 0;
  while (t < kDuracionPaso) {
    t += engine().time().deltaTime();
    // Moves in proportion to the time passed: a quarter of the way from 3 to 4 is 3.25. The cap at
    // 1 keeps a long frame from overshooting.
    if (Barra* b = BarraProgreso.get()) b->Valor = ValorIni + (ValorFin - ValorIni) * std::min(t / kDuracionPaso, 1.0f);
    Escribir();
    co_await Wait::EndOfFrame();
  }
  if (Barra* b = BarraProgreso.get()) b->Valor = ValorFin;
  Escribir();
  // Run outside this routine: the callback may hide the bar, which ends its routines.
  if (finAnim) engine().mainThread().Enqueue([fin = finAnim] { fin(); });
}

// ---------------------------------------------------------------- reward popup

void UIPremioOnline::OnEnable() { SetReward(); }

// Fills the popup from the reward that ClaimReward points to. An index outside the list leaves the
// popup as it was.
void UIPremioOnline::SetReward() {
  const auto& datos = GlobalDataManager::Instance(engine());
  const auto& lista = datos.rewardDB.rewardList;
  if (datos.ClaimReward < 0 || datos.ClaimReward >= static_cast<int>(lista.size())) return;
  const RewardItem& premio = lista[static_cast<std::size_t>(datos.ClaimReward)];
  if (Text* t = txtTipoRecompensa.get())
    t->text = Localizado(engine(), premio.TipoRecompensa == enmRewardType::Skin ? "Premio02.ganado" : "Premio01.ganado");
  Image* icono = IconoRecompensa.get();
  if (!icono) return;
  // The resources log a missing picture once per path; the reward still shows one of its own.
  SpritePtr imagen = premio.Imagen.empty() ? nullptr : engine().resources().LoadSprite(premio.Imagen);
  // Set even when no picture was found, which clears the last reward's icon; the deck callback
  // below fills the icon only while it is empty.
  icono->sprite = imagen;
  if (imagen) return;
  if (premio.TipoRecompensa == enmRewardType::Skin) {
    // A character won is shown by its own figure, found from its numeric key.
    icono->sprite = engine().resources().LoadSprite(RutaPersonaje(premio.iKey));
    return;
  }
  // A deck won is shown by its own first card, built in, downloaded or still to be fetched.
  Ref<Image> destino = icono;
  // The cards may arrive after the popup has closed or shows something else, hence the Ref and the
  // test for an icon that is still empty.
  ContentManager::Instance(engine()).LoadDeckPictures(premio.sKey, [destino](std::optional<std::vector<SpritePtr>> cartas) {
    if (Image* i = destino.get(); i && cartas && !cartas->empty() && !i->sprite) i->sprite = cartas->front();
  });
}

void UIPremioOnline::CloseMenu() {
  SoundManager::Instance(engine()).PlayBoton();
  // The bar comes back with the next reward's progress, or stays hidden when none is left.
  if (EvolucionPremioOnline* e = Evolucion.get()) e->SetCurrentValues();
  gameObject().SetActive(false);
}

// ---------------------------------------------------------------- the lobby

void MenuOnlineManager::Start() {
  if (FirebaseManager::Instance(engine()).Disponible())
    GlobalDataManager::Instance(engine()).LogEvent(
        EventIds::event_screen_view, {{EventIds::param_screen_name, std::string(kEscena)},
                                      {EventIds::param_screen_class, std::string("MenuOnlineManager")}});
  // Locks are redrawn on each start, as a match played in between may have won a character.
  for (auto& p : personajes)
    if (BotonPersonaje* b = p.get()) b->Refrescar();
  // The stored character is the one selected (and the one the queue entry names); one locked
  // since it was stored gives way to the first unlocked one, stored in its place.
  auto& datos = GlobalDataManager::Instance(engine());
  int elegido = datos.CodPersonaje();
  if (!datos.isCharacterUnlock(elegido))
    for (int c = 0; c < static_cast<int>(personajes.size()); ++c)
      if (datos.isCharacterUnlock(c)) {
        elegido = c;
        datos.SetCodPersonaje(c);
        break;
      }
  // The match and results screens read this copy, so it must be set even when the stored choice
  // was valid.
  datos.CodPersonajeOnline = elegido;
  if (MenuTickets* t = TicketMenu.get()) {
    t->gameObject().SetActive(false);
    t->SetRewardCallback([self = Ref<MenuOnlineManager>(this)] {
      if (self) self->GiveRewardTicket();
    });
  }
  Mostrar();
}

void MenuOnlineManager::Awake() {
  // The no-connection panel over the tickets; with neither open the back key leaves the lobby.
  Ref<MenuOnlineManager> self = this;
  if (MenuTickets* t = TicketMenu.get()) AsPanel(t->gameObject(), 0, [self] {
      if (self) self->CerrarTickets();
    });
  if (GameObject* n = NoInternetMenu.get()) AsPanel(*n, 1, [self] {
      if (self) self->CloseNoInternetMenu();
    });
  // Handles the back key when neither panel above takes it.
  engine().panels().SetSceneBack(*this, [self] {
    if (self) self->Volver();
  });
}

// The tickets are already stored when this runs; only the label is out of date.
void MenuOnlineManager::GiveRewardTicket() { Mostrar(); }

void MenuOnlineManager::CloseNoInternetMenu() {
  SoundManager::Instance(engine()).PlayBoton();
  if (NoInternetMenu) NoInternetMenu->SetActive(false);
}

// Redraws the count and the chosen figure from the stored data, and is called after either may
// have changed.
void MenuOnlineManager::Mostrar() {
  auto& datos = GlobalDataManager::Instance(engine());
  if (Text* t = txtTickets.get()) t->text = std::to_string(datos.Tickets());
  if (Image* f = figuraElegida.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(datos.CodPersonajeOnline));
}

// Does not test the lock itself; BotonPersonaje::Elegir does so before calling. The choice is set
// both for the coming match and in the stored record.
void MenuOnlineManager::Seleccionar(int codigo) {
  auto& datos = GlobalDataManager::Instance(engine());
  SoundManager::Instance(engine()).PlayBoton();
  datos.CodPersonajeOnline = codigo;
  datos.SetCodPersonaje(codigo);
  Mostrar();
}

// Checks the connection first, then the tickets, and only then spends one, so a press while
// offline costs nothing.
void MenuOnlineManager::Jugar() {
  // A second press while the click plays must not spend a second ticket.
  if (iniciando_) return;
  auto& datos = GlobalDataManager::Instance(engine());
  SoundManager& sonido = SoundManager::Instance(engine());
  const auto& red = ServicesOf(engine()).network;
  // A missing network service does not block play here; the Firebase state then decides alone.
  if ((red && !red->Reachable()) || FirebaseManager::Instance(engine()).AuthState() != enmEstadoFirebase::Disponible) {
    sonido.PlayBoton();
    if (NoInternetMenu) NoInternetMenu->SetActive(true);
    return;
  }
  if (datos.Tickets() <= 0) {
    sonido.PlayBoton();
    if (TicketMenu) TicketMenu->gameObject().SetActive(true);
    return;
  }
  datos.SetTickets(datos.Tickets() - 1);
  // Stays set while the click plays, until the scene changes.
  iniciando_ = true;
  // With sound off there is no click to wait for, so the scene loads at once.
  if (!datos.GameSound()) {
    StartGameScene();
    return;
  }
  sonido.PlayBoton();
  if (FirebaseManager::Instance(engine()).Disponible())
    datos.LogEvent(EventIds::event_juego_online, {{EventIds::param_avatar, std::int64_t{datos.CodPersonaje()}}});
  // Waits for the length of the click, which loading the scene straight away could cut off.
  Invoke(&MenuOnlineManager::StartGameScene, sonido.BotonLength());
}

void MenuOnlineManager::StartGameScene() {
  auto& datos = GlobalDataManager::Instance(engine());
  // Set before loading, so the new scene finds the game type in place.
  datos.TipoJuegoSeleccionado = enmTipoJuego::Online;
  engine().scenes().LoadScene(LevelManagerVsOnline::kEscena);
}

// The back key's way out of the ticket screen. The count is redrawn in case a video changed it.
void MenuOnlineManager::CerrarTickets() {
  if (MenuTickets* t = TicketMenu.get()) t->Cerrar();
  Mostrar();
}

void MenuOnlineManager::Volver() {
  SoundManager::Instance(engine()).PlayBoton();
  engine().scenes().LoadScene("Menu");
}

void MenuInicioOnLine::SetPersonajeJugador(int codigo) {
  if (Image* f = figuraJugador.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(codigo));
}

void MenuInicioOnLine::SetPersonajeOponente(int codigo) {
  if (Image* f = figuraOponente.get()) {
    f->sprite = engine().resources().LoadSprite(RutaPersonaje(codigo));
    // White removes any tint the figure had while no opponent was known.
    f->color = Color::White();
  }
  if (Text* t = txtEstado.get()) t->text = "!";
}

// Closes a ticket screen left open from an earlier showing and brings the count up to date.
void UIGameOverOnLine::OnEnable() {
  if (TicketMenu) TicketMenu->gameObject().SetActive(false);
  MostrarTickets();
}

void UIGameOverOnLine::MostrarTickets() {
  if (Text* t = txtTickets.get()) t->text = std::to_string(GlobalDataManager::Instance(engine()).Tickets());
}

// Fills the whole screen from one result. It is activated first, so OnEnable runs before the rest
// is written. The bar gets the progress from before the match, which a win then moves one step on.
void UIGameOverOnLine::Mostrar(const ResultadoOnline& r) {
  gameObject().SetActive(true);
  const bool gana = r.gana;
  // A technical end is never shown as a draw, even when the points are equal.
  const bool empate = !r.tecnico && r.empate;
  // A technical win has its own title, while a technical loss shares the ordinary one.
  const char* titulo = r.tecnico ? (gana ? "Technical.Win" : "Loser.OnlineTitle")
                                 : (gana ? "Winner.OnlineTitle" : empate ? "GameOverVs.Tie" : "Loser.OnlineTitle");
  if (Text* t = txtTitulo.get()) t->text = Localizado(engine(), titulo);
  // A technical end shows the points both made, as a normal one: the title says who won.
  if (Text* t = txtPuntosJugador.get()) t->text = std::to_string(r.puntosJugador);
  if (Text* t = txtPuntosOponente.get()) t->text = std::to_string(r.puntosOponente);
  if (Image* f = fondo.get()) f->color = empate ? ui::kAmber : gana ? ui::kPlayerBlue : ui::kPlayerRed;
  auto& datos = GlobalDataManager::Instance(engine());
  if (Image* f = figuraJugador.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(datos.CodPersonajeOnline));
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get())
    if (Image* f = figuraOponente.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(lm->opponentCharacter()));
  MostrarTickets();
  // Starts without a rematch message and with the button showing, which is also what remains after
  // a match against the computer.
  MostrarRevancha(rematch::Vista::Ninguna);
  // The figures: the winner cheers and the loser cries; a draw leaves both as they are.
  for (Animator* a : {animPlayer.get(), animOpponent.get()})
    if (a) a->SetBool(kFinJuego, true);
  if (!empate) {
    if (Animator* a = animPlayer.get()) a->SetTrigger(gana ? kPersonajeFesteja : kPersonajeLlora);
    if (Animator* a = animOpponent.get()) a->SetTrigger(gana ? kPersonajeLlora : kPersonajeFesteja);
  }
  // Stays hidden until finWinAnim finds the bar full.
  if (GameObject* p = MenuPremioOnline.get()) p->SetActive(false);
  // The progress as it stood before this match, then a win's step towards the reward.
  if (EvolucionPremioOnline* e = EvolucionOnline.get()) e->SetValues(r.premioAntes, r.cuentaAntes);
  // With no reward left SetValues has hidden the bar, and WinAnim would show it again.
  if (gana && r.premioAntes > 0) WinAnim();
}

void UIGameOverOnLine::WinAnim() {
  EvolucionPremioOnline* e = EvolucionOnline.get();
  if (!e) return;
  e->gameObject().SetActive(true);
  e->SetWinAnim([self = Ref<UIGameOverOnLine>(this)] {
    if (self) self->finWinAnim();
  });
}

// Opens the reward popup when the win filled the bar. With 5 needed, going from 4 to 5 opens it,
// and from 3 to 4 does not. The bar hides behind the popup until CloseMenu refreshes it.
void UIGameOverOnLine::finWinAnim() {
  EvolucionPremioOnline* e = EvolucionOnline.get();
  if (!e || !e->Lleno()) return;
  if (GameObject* p = MenuPremioOnline.get()) p->SetActive(true);
  e->gameObject().SetActive(false);
}

void UIGameOverOnLine::Rematch() {
  LevelManagerVsOnline* lm = ObjetoLevelManager.get();
  if (!lm) return;
  const bool conPersona = lm->RematchWithPerson();
  // A private rematch with a person needs no ticket; the others need at least one. A person's
  // rematch takes no ticket here: LeerRevancha spends it when the new match starts.
  if ((conPersona && lm->privateMatch()) || GlobalDataManager::Instance(engine()).Tickets() > 0) {
    if (!conPersona) {
      // Against the computer there is nobody to ask, so a new game starts directly.
      lm->Reintentar(true);
      return;
    }
    SoundManager::Instance(engine()).PlayBoton();
    lm->AskRematch();
    return;
  }
  SoundManager::Instance(engine()).PlayBoton();
  if (MenuTickets* t = TicketMenu.get()) {
    // Set before the screen opens, so a ticket won there updates this screen's count. The rematch
    // does not start by itself; the button has to be pressed again.
    t->SetRewardCallback([self = Ref<UIGameOverOnLine>(this)] {
      if (self) self->GiveTicketsReward();
    });
    t->gameObject().SetActive(true);
  }
}

// Turns the rematch state into a message and shows or hides the button. Empieza has neither, as
// the next match is about to load.
void UIGameOverOnLine::MostrarRevancha(rematch::Vista vista) {
  using rematch::Vista;
  const char* clave = vista == Vista::Esperando    ? "Online.RevanchaEsperando"
                      : vista == Vista::RivalPide  ? "Online.RevanchaPide"
                      : vista == Vista::RivalSeFue ? "Online.RivalSeFue"
                                                   : nullptr;
  if (Text* t = txtRevancha.get()) t->text = clave ? Localizado(engine(), clave) : "";
  // Once asked, gone or starting, there is nothing left to press.
  const bool pulsable = vista == Vista::Ofrece || vista == Vista::RivalPide || vista == Vista::Ninguna;
  if (GameObject* b = btnRematch.get()) b->SetActive(pulsable);
}

void UIGameOverOnLine::GiveTicketsReward() { MostrarTickets(); }

void UIGameOverOnLine::Home() {
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get()) lm->MenuPrincipal(true);
}

void UIGameOverOnLine::Volver() {
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get()) lm->VolverMenuOnline(true);
}

}  // namespace memoria
