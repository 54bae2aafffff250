#include "scenes/Scenes.h"

#include "engine/Engine.h"

namespace memoria::scenes {

void RegisterAll(Engine& engine) {
  engine.scenes().Register("Splash", {BuildSplash, {}});
  engine.scenes().Register("Menu", {BuildMenu, {}});
  engine.scenes().Register("Menu_Niveles", {BuildMenuNiveles, {}});
  engine.scenes().Register("M_Deck", {BuildMDeck, {}});
  engine.scenes().Register("M_Deck_Multi", {BuildMDeckMulti, {}});
  engine.scenes().Register("M_Nivel", {BuildMNivel, {"Niveles/JuegoRapidoList"}});
  engine.scenes().Register("M_Nivel_Multi", {BuildMNivelMulti, {"Niveles/JuegoRapidoList"}});
  engine.scenes().Register("Progresivo", {BuildProgresivo, {"Niveles/LevelList", "Niveles/JuegoRapidoList"}});
  engine.scenes().Register("JuegoMultijugador", {BuildJuegoMultijugador, {"Niveles/JuegoRapidoList"}});
  engine.scenes().Register("JuegoOnline_Menu", {BuildJuegoOnlineMenu, {}});
  engine.scenes().Register("JuegoOnline", {BuildJuegoOnline, {"Niveles/JuegoRapidoList"}});
}

}  // namespace memoria::scenes
