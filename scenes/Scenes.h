#pragma once
// Every scene of the game, by name. Each scene's file knows which objects it holds.
namespace memoria {
class Engine;
namespace scenes {
void RegisterAll(Engine& engine);

void BuildSplash(Engine& engine);
void BuildProgresivo(Engine& engine);
void BuildJuegoMultijugador(Engine& engine);
void BuildMenuProvisional(Engine& engine);
}  // namespace scenes
}  // namespace memoria
