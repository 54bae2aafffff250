#pragma once
// The pause screen of every game mode: resume, replay or leave, and switch music and sound
// effects on or off while the game stays paused.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"

namespace memoria {

class Engine;
class Toggle;
class Transform;

class UIPauseGame : public Component {
 public:
  // The controller; it must implement ILevelManager.
  Ref<Component> ObjetoLevelManager;
  Ref<Toggle> BotonMusica, BotonSonido;

  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

  void Continuar();
  void Reintentar();
  void MenuPrincipal();
  void ToggleMusica();
  void ToggleSonido();

 private:
  // A tap on a toggle flips it itself; these apply the value it flipped to.
  void Conectar();
  void Desconectar();
  void AplicarMusica(bool on);
  void AplicarSonido(bool on);

  Ref<Toggle> musicaConectada_, sonidoConectado_;
  SubscriptionId musicaSub_ = 0, sonidoSub_ = 0;
};

// The screen laid out hidden under `canvas`, its fields and buttons wired.
UIPauseGame* BuildPauseScreen(Engine& engine, Transform& canvas);

}  // namespace memoria
