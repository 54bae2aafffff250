// "Menu" until the real main menu exists: the game's name and a way into each local mode.
#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Selectable.h"
#include "scenes/Managers.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace memoria::scenes {

void BuildMenuProvisional(Engine& engine) {
  EnsureManagers(engine);
  kit::MainCamera(engine, Color::Hex(0x2D3A8C));
  GameObject* canvas = kit::MainCanvas(engine);
  Transform& root = canvas->transform();
  kit::Label(engine, root, "Titulo", kit::T(engine, "Menu.Titulo"), 140, true, kit::kTextOnBackground, {0.5f, 0.8f},
             {960, 220});
  Engine* e = &engine;
  auto boton = [&](const std::string& name, const std::string& key, float y, Color colour, std::function<void()> go) {
    kit::PillButton(engine, root, name, kit::T(engine, key), {0.5f, y}, {720, 160}, {}, colour, std::move(go));
  };
  boton("btnNiveles", "Menu.Niveles", 0.56f, Color::Hex(0x43A047), [e] {
    GlobalDataManager& datos = GlobalDataManager::Instance(*e);
    datos.TipoJuegoSeleccionado = enmTipoJuego::Normal;
    const int siguiente = std::min(datos.UltimoNivel() + 1, 80);
    SceneParam::LoadScene(*e, "Progresivo", {{"nivel", std::to_string(siguiente)}, {"t_juego", "normal"}});
  });
  boton("btnJuegoRapido", "Menu.JuegoRapido", 0.44f, Color::Hex(0xFF8A65), [e] {
    GlobalDataManager::Instance(*e).TipoJuegoSeleccionado = enmTipoJuego::JuegoRapido;
    SceneParam::LoadScene(*e, "Progresivo", {{"nivel", "2"}, {"t_juego", "rapido"}, {"tema", "c_animales"}});
  });
  boton("btnDosJugadores", "Menu.DosJugadores", 0.32f, Color::Hex(0x9575CD), [e] {
    GlobalDataManager::Instance(*e).TipoJuegoSeleccionado = enmTipoJuego::Multiplayer;
    SceneParam::LoadScene(*e, "JuegoMultijugador", {{"nivel", "2"}, {"t_juego", "vs"}, {"tema", "c_frutas"}});
  });
}

}  // namespace memoria::scenes
