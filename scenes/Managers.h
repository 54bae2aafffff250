#pragma once
namespace memoria {
class Engine;
namespace scenes {
// The process-wide managers every game screen relies on, created when missing, and the
// board's achievement record joined to the saved data.
void EnsureManagers(Engine& engine);
// The menu music, which keeps playing across scenes.
void AddMenuMusic(Engine& engine);
}  // namespace scenes
}  // namespace memoria
