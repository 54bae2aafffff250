/*
 * Ties each scene name to the function that builds it and to a list of paths registered with it.
 * Builders are wrapped by WithNotice, so the data notice is added after the scene's own objects.
 */
#include "scenes/Scenes.h"

#include <functional>
#include <memory>

#include "engine/Engine.h"
#include "platform/services/Services.h"
#include "ui/AvisoDatos.h"

namespace memoria::scenes {
namespace {

// Every scene holds the notice of save failures and damaged files, so whichever scene runs
// when one happens tells the player.
// The splash's holds what start-up raises for the menu.
std::function<void(Engine&)> WithNotice(void (*build)(Engine&), bool holdForNextScene = false) {
  // Runs each time the scene is built, not at registration, so the localization service is looked
  // up afresh then.
  return [build, holdForNextScene](Engine& engine) {
    build(engine);
    std::shared_ptr<ILocalization> texts = ServicesOf(engine).localization;
    // The callback keeps its own shared pointer, so the service outlives the builder call; without
    // a service the key itself is shown.
    ui::BuildAvisoDatos(engine, [texts](const std::string& key) { return texts ? texts->Text(key) : key; })
        ->holdForNextScene = holdForNextScene;
  };
}

}  // namespace

void RegisterAll(Engine& engine) {
  engine.scenes().Register("Splash", {WithNotice(BuildSplash, true), {}});
  engine.scenes().Register("Menu", {WithNotice(BuildMenu), {}});
  engine.scenes().Register("Menu_Niveles", {WithNotice(BuildMenuNiveles), {}});
  engine.scenes().Register("M_Deck", {WithNotice(BuildMDeck), {}});
  engine.scenes().Register("M_Deck_Multi", {WithNotice(BuildMDeckMulti), {}});
  engine.scenes().Register("M_Nivel", {WithNotice(BuildMNivel), {"Niveles/JuegoRapidoList"}});
  engine.scenes().Register("M_Nivel_Multi", {WithNotice(BuildMNivelMulti), {"Niveles/JuegoRapidoList"}});
  // Lists both level files because this one scene plays ladder levels and quick games alike.
  engine.scenes().Register("Progresivo", {WithNotice(BuildProgresivo), {"Niveles/LevelList", "Niveles/JuegoRapidoList"}});
  engine.scenes().Register("JuegoMultijugador", {WithNotice(BuildJuegoMultijugador), {"Niveles/JuegoRapidoList"}});
  engine.scenes().Register("JuegoOnline_Menu", {WithNotice(BuildJuegoOnlineMenu), {}});
  engine.scenes().Register("JuegoOnline", {WithNotice(BuildJuegoOnline), {"Niveles/JuegoRapidoList"}});
}

}  // namespace memoria::scenes
