#pragma once
// "After the button sound": a menu action runs at once when effects are off; otherwise the
// click plays and the action runs, by name, after the click's length in game time.
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "services/SoundManager.h"

namespace memoria {

template <class T>
void AfterButtonSound(T& self, void (T::*method)()) {
  Engine& engine = self.engine();
  if (!GlobalDataManager::Instance(engine).GameSound()) {
    (self.*method)();
    return;
  }
  SoundManager& sound = SoundManager::Instance(engine);
  sound.PlayBoton();
  self.Invoke(method, sound.BotonLength());
}

// The click (heard only when effects are on), then the action after the click's length whatever
// the effects setting.
template <class T>
void AfterButtonLength(T& self, void (T::*method)()) {
  SoundManager& sound = SoundManager::Instance(self.engine());
  sound.PlayBoton();
  self.Invoke(method, sound.BotonLength());
}

inline void ButtonSound(Engine& engine) { SoundManager::Instance(engine).PlayBoton(); }

}  // namespace memoria
