#pragma once
// Every scene of the game, by name. Each scene's file knows which objects it holds.
namespace memoria {
class Engine;
namespace scenes {
void RegisterAll(Engine& engine);
}  // namespace scenes
}  // namespace memoria
