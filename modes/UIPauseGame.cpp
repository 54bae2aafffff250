/*
 * Runs the pause menu: three buttons go to the level controller, and two toggles drive the sound
 * settings. The toggles are followed through subscriptions that Conectar makes and Desconectar
 * removes, with the connected toggles remembered apart from the public fields. A tap reaches
 * AplicarMusica or AplicarSonido through the subscription, while ToggleMusica and ToggleSonido
 * call them directly after moving the toggle silently.
 */
#include "modes/UIPauseGame.h"

#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Selectable.h"
#include "modes/ILevelManager.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "ui/GameScreens.h"

namespace memoria {

void UIPauseGame::Start() {
  Conectar();
  auto& datos = GlobalDataManager::Instance(engine());
  // Without notifying: showing the saved state must not write it back or click.
  if (Toggle* t = BotonSonido.get()) t->SetIsOn(datos.GameSound(), false);
  if (Toggle* t = BotonMusica.get()) t->SetIsOn(datos.GameMusic(), false);
}

void UIPauseGame::OnEnable() {
  // Each showing: toggles handed over since the last one are listened to as well.
  Conectar();
  if (FirebaseManager::Instance(engine()).Disponible())
    ServicesOf(engine()).analytics->LogEvent(EventIds::event_open_pause);
}

// The handlers capture `this`, so they must be removed before the component goes, as a toggle
// could still call them.
void UIPauseGame::OnDestroy() { Desconectar(); }

// Can be called repeatedly: with the same toggles nothing happens. If either field has changed,
// both subscriptions are dropped and made anew. Without the check for an existing connection, a
// second call would subscribe twice, and one tap would click twice.
void UIPauseGame::Conectar() {
  if (musicaConectada_ != BotonMusica.get() || sonidoConectado_ != BotonSonido.get()) Desconectar();
  if (Toggle* t = BotonMusica.get(); t && !musicaConectada_) {
    musicaSub_ = t->onValueChanged.Subscribe([this](bool on) { AplicarMusica(on); });
    musicaConectada_ = t;
  }
  if (Toggle* t = BotonSonido.get(); t && !sonidoConectado_) {
    sonidoSub_ = t->onValueChanged.Subscribe([this](bool on) { AplicarSonido(on); });
    sonidoConectado_ = t;
  }
}

// Unsubscribes through the remembered toggles, because the public fields may already point to
// others. Clearing them afterwards lets Conectar subscribe again and makes a repeated call do
// nothing.
void UIPauseGame::Desconectar() {
  if (Toggle* t = musicaConectada_.get()) t->onValueChanged.Unsubscribe(musicaSub_);
  if (Toggle* t = sonidoConectado_.get()) t->onValueChanged.Unsubscribe(sonidoSub_);
  musicaConectada_.reset();
  sonidoConectado_.reset();
}

void UIPauseGame::Continuar() {
  SoundManager::Instance(engine()).PlayBoton();
  if (auto* c = dynamic_cast<ILevelManager*>(ObjetoLevelManager.get())) c->Continuar();
  else engine().log().Error("UIPauseGame.Continuar: no hay controlador del nivel (falta o ya no existe)");
}

void UIPauseGame::Reintentar() {
  SoundManager::Instance(engine()).PlayBoton();
  // The pause screen passes false here and in MenuPrincipal, where the end screens pass true.
  if (auto* c = dynamic_cast<ILevelManager*>(ObjetoLevelManager.get())) c->Reintentar(false);
  else engine().log().Error("UIPauseGame.Reintentar: no hay controlador del nivel (falta o ya no existe)");
}

void UIPauseGame::MenuPrincipal() {
  SoundManager::Instance(engine()).PlayBoton();
  if (auto* c = dynamic_cast<ILevelManager*>(ObjetoLevelManager.get())) c->MenuPrincipal(false);
  else engine().log().Error("UIPauseGame.MenuPrincipal: no hay controlador del nivel (falta o ya no existe)");
}

// Switches music from code rather than by a tap. Without a toggle, the state to flip is read from
// SoundManager.
void UIPauseGame::ToggleMusica() {
  Toggle* t = BotonMusica.get();
  const bool on = t ? !t->isOn() : !SoundManager::Instance(engine()).GameMusic();
  // Silent, because a notification would run AplicarMusica through the subscription and the call
  // below would run it again.
  if (t) t->SetIsOn(on, false);
  AplicarMusica(on);
}

void UIPauseGame::ToggleSonido() {
  Toggle* t = BotonSonido.get();
  const bool on = t ? !t->isOn() : !SoundManager::Instance(engine()).GameSound();
  if (t) t->SetIsOn(on, false);
  AplicarSonido(on);
}

void UIPauseGame::AplicarMusica(bool on) {
  auto& sonido = SoundManager::Instance(engine());
  sonido.SetGameMusic(on);
  sonido.PlayBoton();
}

void UIPauseGame::AplicarSonido(bool on) {
  auto& sonido = SoundManager::Instance(engine());
  sonido.SetGameSound(on);
  // After the switch: the click is heard only when effects are now on.
  sonido.PlayBoton();
}

UIPauseGame* BuildPauseScreen(Engine& engine, Transform& canvas) {
  const ui::PauseLayout l = ui::BuildPauseLayout(ui::Kit(engine, *ServicesOf(engine).localization), canvas);
  auto* screen = l.screen.root->AddComponent<UIPauseGame>();
  // The toggles report their own taps to the screen (UIPauseGame listens to them).
  screen->BotonMusica = l.musica;
  // Conectar accepts empty fields, so toggles assigned after AddComponent are picked up the next
  // time it runs.
  screen->BotonSonido = l.sonido;
  l.btnContinuar->onClick.Subscribe(ui::Calls(screen, &UIPauseGame::Continuar));
  l.btnReintentar->onClick.Subscribe(ui::Calls(screen, &UIPauseGame::Reintentar));
  l.btnMenu->onClick.Subscribe(ui::Calls(screen, &UIPauseGame::MenuPrincipal));
  return screen;
}

}  // namespace memoria
