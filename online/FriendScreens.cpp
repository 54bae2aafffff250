/*
 * Runs the lobby's panels for a match by code. Buttons, the keyboard and a scene parameter act on
 * one FriendMatch, whose onChange redraws the open panel through Refrescar. Match() builds that
 * object when first needed, so code that may run earlier tests match_ for null. Mostrar switches
 * panels and turns text entry on for the join panel, where Update passes what is typed to Tecla,
 * Borrar and Aceptar. Once the state is Joined, Refrescar calls Empezar, which loads the online
 * scene with the game as parameters.
 */
#include "online/FriendScreens.h"

#include <algorithm>
#include <cmath>

#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/PanelStack.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"

namespace memoria {

std::string FriendCodeForReading(const std::string& code) {
  // Any other length comes back unchanged, which also keeps substr(3) from starting past the end
  // of a short string.
  if (code.size() != kFriendCodeLength) return code;
  return code.substr(0, 3) + " " + code.substr(3);
}

std::string HouseServerNote(const HouseServer& house, const std::string& reachable, const std::string& thisComputerOnly) {
  if (house.url.empty()) return "";
  if (house.thisComputerOnly) return thisComputerOnly + "\n./play.sh --host 0.0.0.0";
  return reachable + "\n./play.sh --server " + house.url;
}

std::string MinutesSeconds(double seconds) {
  // Rounding up keeps 0:01 on show until the time is really gone: 0.2 gives 1 and 61.3 gives 62,
  // shown as 1:02. A negative time counts as 0.
  const int s = std::max(0, static_cast<int>(std::ceil(seconds)));
  const int rest = s % 60;
  return std::to_string(s / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

namespace {

void Escribir(const Ref<Text>& text, const std::string& value) {
  if (Text* t = text.get()) t->text = value;
}

}  // namespace

std::string MenuAmigo::T(const std::string& key) {
  // Without a localization service the key itself is shown.
  const auto& textos = ServicesOf(engine()).localization;
  return textos ? textos->Text(key) : key;
}

FriendMatch& MenuAmigo::Match() {
  if (!match_) {
    // The callback holds a Ref instead of `this`, so it does nothing once the component is gone.
    match_ = std::make_unique<FriendMatch>(DatabaseAPI::Store(), DatabaseAPI::MainThread());
    match_->onChange = [self = Ref<MenuAmigo>(this)] {
      MenuAmigo* m = self.get();
      if (!m) return;
      // The line a script reads the code from.
      if (m->match_->state() == FriendMatch::State::Waiting) m->engine().log().Info(kLogCode + m->match_->code());
      m->Refrescar();
    };
  }
  return *match_;
}

void MenuAmigo::Awake() {
  // Each panel answers the back key as its own close does.
  Ref<MenuAmigo> self = this;
  auto back = [self](void (MenuAmigo::*method)()) {
    return [self, method] {
      if (MenuAmigo* m = self.get()) (m->*method)();
    };
  };
  if (GameObject* g = Eleccion.get()) AsPanel(*g, 2, back(&MenuAmigo::CerrarEleccion));
  if (GameObject* g = Crear.get()) AsPanel(*g, 3, back(&MenuAmigo::CancelarCrear));
  if (GameObject* g = Unirse.get()) AsPanel(*g, 3, back(&MenuAmigo::CerrarUnirse));
  if (GameObject* g = SinServidor.get()) AsPanel(*g, 3, back(&MenuAmigo::CerrarSinServidor));
}

void MenuAmigo::Start() {
  for (const Ref<GameObject>* p : {&Eleccion, &Crear, &Unirse, &SinServidor})
    if (GameObject* g = p->get()) g->SetActive(false);
  // A script's way in: taken in Update, once the player is signed in.
  pedido_ = SceneParam::Get(engine(), kParam);
  // Taken once: the lobby reached again later opens as usual.
  if (!pedido_.empty()) SceneParam::Set(engine(), kParam, "");
}

void MenuAmigo::Pedido() {
  // Started on the lobby itself (no splash before it), the services and the sign-in are
  // brought up here; after 20 s the request goes ahead and shows what stands in its way.
  auto& fb = FirebaseManager::Instance(engine());
  esperaPedido_ += engine().time().unscaledDeltaTime();
  // This runs every frame and the state can stay NoInicializado for several of them, so the two
  // flags make sure each step is asked for once.
  if (fb.Estado == enmEstadoFirebase::NoInicializado && !serviciosPedidos_) {
    serviciosPedidos_ = true;
    fb.InitFirebase();
  } else if (fb.Disponible() && fb.AuthState() == enmEstadoFirebase::NoInicializado && !firmaPedida_) {
    firmaPedida_ = true;
    fb.SignInAnonymously();
  }
  if (fb.AuthState() != enmEstadoFirebase::Disponible && esperaPedido_ < 20) return;
  // Emptied before anything is done with it: Update calls this method as long as pedido_ holds
  // text, and the returns below would otherwise repeat the request every frame.
  const std::string pedido = std::move(pedido_);
  pedido_.clear();
  Abrir();
  // Abrir opens the choice only when Posible allows it. Otherwise a notice is already showing and
  // the request ends here.
  if (!Eleccion || !Eleccion->activeSelf()) return;
  if (pedido == kParamCreate) return CrearPartida();
  AbrirUnirse();
  // A request that is no valid code leaves the join panel open and empty for typing.
  if (auto code = NormalizeFriendCode(pedido)) {
    entrada_ = *code;
    Aceptar();
  }
}

void MenuAmigo::OnDestroy() {
  // Text entry is a setting of the engine's input, so it would stay on after this component is
  // gone.
  if (Crear) engine().input().SetTextEntry(false);
  // A waiting match is cancelled with it.
  match_.reset();
}

// Not a plain test: on false it has already shown the reason. Lacking private matches switches to
// the SinServidor panel, while a missing network or sign-in raises the lobby's own notice, which
// Mostrar does not hide. Without a network service the network counts as reachable.
bool MenuAmigo::Posible() {
  auto store = DatabaseAPI::Store();
  if (!store || !store->PrivateMatches()) {
    Mostrar(SinServidor);
    return false;
  }
  const auto& red = ServicesOf(engine()).network;
  if ((red && !red->Reachable()) || FirebaseManager::Instance(engine()).AuthState() != enmEstadoFirebase::Disponible) {
    if (GameObject* g = SinInternet.get()) g->SetActive(true);
    return false;
  }
  return true;
}

void MenuAmigo::Mostrar(const Ref<GameObject>& panel) {
  // Panels are compared by address, so the argument must be one of these four members. A copy of
  // the Ref would hide them all.
  for (const Ref<GameObject>* p : {&Eleccion, &Crear, &Unirse, &SinServidor})
    if (GameObject* g = p->get()) g->SetActive(p == &panel);
  engine().input().SetTextEntry(panel == Unirse);
  // Has to follow the SetActive calls, because Refrescar fills in only panels that are active.
  Refrescar();
}

void MenuAmigo::Abrir() {
  SoundManager::Instance(engine()).PlayBoton();
  if (Posible()) Mostrar(Eleccion);
}

void MenuAmigo::CerrarEleccion() {
  SoundManager::Instance(engine()).PlayBoton();
  // Without this a match could go on waiting with no panel left to show its code.
  if (match_ && match_->Busy()) match_->Cancel();
  for (const Ref<GameObject>* p : {&Eleccion, &Crear, &Unirse})
    if (GameObject* g = p->get()) g->SetActive(false);
  engine().input().SetTextEntry(false);
}

void MenuAmigo::CrearPartida() {
  SoundManager::Instance(engine()).PlayBoton();
  FriendMatch& m = Match();
  if (m.Busy()) return;
  segundosMostrados_ = -1;
  // Shown before Create, so that the state changes Create brings about find the panel active and
  // are written to it.
  Mostrar(Crear);
  m.Create(GlobalDataManager::Instance(engine()).CodPersonajeOnline);
}

void MenuAmigo::CancelarCrear() {
  SoundManager::Instance(engine()).PlayBoton();
  if (match_ && match_->Busy()) match_->Cancel();
  Mostrar(Eleccion);
}

void MenuAmigo::AbrirUnirse() {
  SoundManager::Instance(engine()).PlayBoton();
  FriendMatch& m = Match();
  if (m.Busy()) return;
  entrada_.clear();
  // Drops the result of an earlier try, so the panel opens with its prompt and not with, say, the
  // message for a code that was refused.
  m.Reset();
  Mostrar(Unirse);
}

void MenuAmigo::Tecla(char c) {
  FriendMatch& m = Match();
  // While joining, the code shown must stay the one that was sent; once joined, the match is
  // already starting.
  if (m.state() == FriendMatch::State::Joining || m.state() == FriendMatch::State::Joined) return;
  auto k = FriendCodeChar(c);
  // Characters with no place in a code and a seventh character are ignored without a message.
  if (!k || entrada_.size() >= kFriendCodeLength) return;
  entrada_ += *k;
  // A new try: the last one's answer no longer stands.
  m.Reset();
  Refrescar();
}

void MenuAmigo::Borrar() {
  FriendMatch& m = Match();
  if (m.state() == FriendMatch::State::Joining || m.state() == FriendMatch::State::Joined || entrada_.empty()) return;
  entrada_.pop_back();
  m.Reset();
  Refrescar();
}

void MenuAmigo::Aceptar() {
  FriendMatch& m = Match();
  if (m.Busy()) return;
  // Join refuses an incomplete code and sends nothing, so Enter on "K7M" makes no sound and
  // changes nothing.
  if (!m.Join(entrada_, GlobalDataManager::Instance(engine()).CodPersonajeOnline)) return;
  SoundManager::Instance(engine()).PlayBoton();
  Refrescar();
}

// A join under way is not stopped: its answer still reaches Refrescar, which starts the match
// whichever panel is open.
void MenuAmigo::CerrarUnirse() {
  SoundManager::Instance(engine()).PlayBoton();
  Mostrar(Eleccion);
}

void MenuAmigo::CerrarSinServidor() {
  SoundManager::Instance(engine()).PlayBoton();
  // The other three panels need no hiding, as both Mostrar and Refrescar hide them when they show
  // this one.
  if (GameObject* g = SinServidor.get()) g->SetActive(false);
}

void MenuAmigo::NextDue(Due& due) const {
  const double now = engine().time().realtimeSinceStartup();
  // Pedido counts its wait frame by frame, so a pending request asks for an update at once.
  if (!pedido_.empty()) due.AtReal(now);
  if (!match_ || match_->state() != FriendMatch::State::Waiting) return;
  // The time left shows whole seconds; the code expires when it reaches none.
  const double left = std::max(0.0, match_->secondsLeft());
  // Due when the shown number next changes. With 12.4 s left the label says 13 and becomes 12 in
  // 0.4 s; with exactly 12 left it is a full second. The extra millisecond lands just past the
  // boundary, where ceil gives the new number.
  due.AtReal(now + (left - std::max(0.0, std::ceil(left) - 1)) + 1e-3);
}

void MenuAmigo::Update() {
  if (!pedido_.empty()) Pedido();
  if (!match_) return;
  // Comes before the countdown: an expiry redraws the panel through onChange, and the check below
  // then sees a state other than Waiting and leaves the emptied label alone.
  match_->Update();
  if (Crear && Crear->activeSelf() && match_->state() == FriendMatch::State::Waiting) {
    const int left = static_cast<int>(std::ceil(match_->secondsLeft()));
    // Writes the label once a second and not every frame: 59.9 and 59.1 both round up to 60.
    if (left != segundosMostrados_) {
      segundosMostrados_ = left;
      Escribir(txtTiempo, T("Amigo.Tiempo") + " " + MinutesSeconds(left));
    }
  }
  if (!Unirse || !Unirse->activeSelf()) return;
  // The keyboard types the code: Enter sends it, so it presses no key of the pad.
  Input& input = engine().input();
  input.SetTextEntry(true);
  engine().Service<EventSystem>().TakeArrowsNextFrame();
  // Characters go in before Enter is looked at, so a last one typed in the same frame is part of
  // the code sent.
  for (char c : input.typed()) Tecla(c);
  if (input.KeyPressed(Key::Backspace)) Borrar();
  if (input.KeyPressed(Key::Enter)) Aceptar();
}

void MenuAmigo::Refrescar() {
  using S = FriendMatch::State;
  using F = FriendMatch::Failure;
  const S state = match_ ? match_->state() : S::Idle;
  const F failure = match_ ? match_->failure() : F::None;
  // Tested before any panel, so the match starts even if the join panel has been closed meanwhile.
  if (state == S::Joined) return Empezar();
  if (state == S::Failed && failure == F::NeedsServer) {
    // Mostrar cannot be used here: it ends by calling Refrescar, which would find the same failure
    // and call it again without end.
    for (const Ref<GameObject>* p : {&Eleccion, &Crear, &Unirse})
      if (GameObject* g = p->get()) g->SetActive(false);
    if (GameObject* g = SinServidor.get()) g->SetActive(true);
    return;
  }
  auto fallo = [&]() -> std::string {
    switch (failure) {
      case F::Lost: return T("Amigo.Perdido");
      case F::Refused: return T("Amigo.Rechazado");
      default: return T("Amigo.SinRed");
    }
  };
  // Create.
  const bool creando = Crear && Crear->activeSelf();
  if (creando) {
    const bool vivo = state == S::Creating || state == S::Waiting;
    Escribir(txtBotonCrear, T(vivo ? "Amigo.Cancelar" : "Amigo.Volver"));
    Escribir(txtCasa, HouseServerNote(ServicesOf(engine()).house, T("Amigo.Casa"), T("Amigo.CasaLocal")));
    // Empty until the code is there: a script reads the code from this text.
    Escribir(txtCodigo, state == S::Waiting ? FriendCodeForReading(match_->code()) : "");
    if (state != S::Waiting) Escribir(txtTiempo, "");
    segundosMostrados_ = -1;
    if (state == S::Waiting) {
      // Remembered so that Update does not write the same second again.
      segundosMostrados_ = static_cast<int>(std::ceil(match_->secondsLeft()));
      Escribir(txtTiempo, T("Amigo.Tiempo") + " " + MinutesSeconds(segundosMostrados_));
    }
    Escribir(txtEstadoCrear, state == S::Creating  ? T("Amigo.Creando")
                             : state == S::Waiting ? T("Amigo.Esperando")
                             : state == S::Expired ? T("Amigo.Caducado")
                             : state == S::Failed  ? fallo()
                                                   : "");
  }
  // Join.
  if (Unirse && Unirse->activeSelf()) {
    // Padding to six characters shows the places still to fill and lets the code be split in two:
    // "K7" becomes "K7_ ___".
    std::string shown = entrada_;
    while (shown.size() < kFriendCodeLength) shown += '_';
    Escribir(txtEntrada, FriendCodeForReading(shown));
    Escribir(txtEstadoUnirse, state == S::Joining       ? T("Amigo.Uniendo")
                              : state == S::NoSuchMatch ? T("Amigo.NoExiste")
                              : state == S::Failed      ? fallo()
                                                        : T("Amigo.EscribeCodigo"));
  }
}

void MenuAmigo::Empezar() {
  // Refrescar can run again while the state is still Joined, and the scene must be loaded only
  // once.
  if (empezando_ || !match_) return;
  empezando_ = true;
  const FriendMatch::Game& game = match_->game();
  engine().log().Info("friend match joined: " + game.gameId);
  engine().input().SetTextEntry(false);
  auto& datos = GlobalDataManager::Instance(engine());
  datos.TipoJuegoSeleccionado = enmTipoJuego::Online;
  // Parameters travel as text, numbers included. LevelManagerVsOnline::Start recognises a friend's
  // match by kGame not being empty.
  SceneParam::LoadScene(engine(), LevelManagerVsOnline::kEscena,
                        {{FriendMatchParams::kGame, game.gameId},
                         {FriendMatchParams::kOpponent, game.opponentId},
                         {FriendMatchParams::kNumber, std::to_string(game.playerNumber)},
                         {FriendMatchParams::kCharacter, std::to_string(game.opponentCharacter)}});
}

}  // namespace memoria
