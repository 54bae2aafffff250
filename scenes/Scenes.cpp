#include "scenes/Scenes.h"

#include "engine/Engine.h"

namespace memoria::scenes {

void RegisterAll(Engine& engine) {
  engine.scenes().Register("Splash", {BuildSplash, {}});
  engine.scenes().Register("Menu", {BuildMenuProvisional, {}});
  engine.scenes().Register("Progresivo", {BuildProgresivo, {"Niveles/LevelList", "Niveles/JuegoRapidoList"}});
  engine.scenes().Register("JuegoMultijugador", {BuildJuegoMultijugador, {"Niveles/JuegoRapidoList"}});
}

}  // namespace memoria::scenes
