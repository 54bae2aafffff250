// "Menu" until the real main menu exists: the game's name and a way into each local mode.
#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Selectable.h"
#include "scenes/GameSceneParts.h"
#include "scenes/Managers.h"
#include "scenes/Scenes.h"
#include "ui/Kit.h"

namespace memoria::scenes {

// The managers are ensured first because the click actions below reach for
// GlobalDataManager::Instance. Each action stores the game type there, then loads the scene with
// the same choice repeated as string parameters.
void BuildMenuProvisional(Engine& engine) {
  EnsureManagers(engine);
  AddMenuMusic(engine);
  const ui::Kit kit = ScreenKit(engine);
  kit.MainCamera(ui::kBackgroundTop);
  Transform& root = kit.MainCanvas()->transform();
  kit.Label(root, "Titulo", kit.T("Menu.Titulo"), {140, true, ui::kTextOnBackground}, ui::At({0.5f, 0.8f}, {960, 220}));
  Engine* e = &engine;
  // This helper captures by reference because it is only called while the menu is being built. The
  // click actions handed to it run after this function has returned, so they copy the engine
  // pointer and touch none of its locals.
  auto boton = [&](const std::string& name, const std::string& key, float y, Color colour, std::function<void()> go) {
    kit.Pill(root, name, kit.T(key), {colour, ui::kTextOnBackground}, ui::At({0.5f, y}, {720, 160}), std::move(go));
  };
  boton("btnNiveles", "Menu.Niveles", 0.56f, ui::kGreen, [e] {
    GlobalDataManager& datos = GlobalDataManager::Instance(*e);
    datos.TipoJuegoSeleccionado = enmTipoJuego::Normal;
    // One past UltimoNivel(), held at 80: 12 gives 13, while 80 gives 81 and is brought back to
    // 80.
    const int siguiente = std::min(datos.UltimoNivel() + 1, 80);
    SceneParam::LoadScene(*e, "Progresivo", {{"nivel", std::to_string(siguiente)}, {"t_juego", "normal"}});
  });
  boton("btnJuegoRapido", "Menu.JuegoRapido", 0.44f, ui::kCoral, [e] {
    GlobalDataManager::Instance(*e).TipoJuegoSeleccionado = enmTipoJuego::JuegoRapido;
    SceneParam::LoadScene(*e, "Progresivo", {{"nivel", "2"}, {"t_juego", "rapido"}, {"tema", "c_animales"}});
  });
  boton("btnDosJugadores", "Menu.DosJugadores", 0.32f, ui::kViolet, [e] {
    GlobalDataManager::Instance(*e).TipoJuegoSeleccionado = enmTipoJuego::Multiplayer;
    SceneParam::LoadScene(*e, "JuegoMultijugador", {{"nivel", "2"}, {"t_juego", "vs"}, {"tema", "c_frutas"}});
  });
}

}  // namespace memoria::scenes
