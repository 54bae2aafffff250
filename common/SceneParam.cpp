/*
 * Carries text parameters into the next scene through the engine's Storage service. Each LoadScene
 * overload replaces or clears the map before it asks for the scene, so entries from an earlier
 * load do not linger.
 */
#include "common/SceneParam.h"

#include "engine/Engine.h"

namespace memoria {

void SceneParam::LoadScene(Engine& engine, const std::string& scene, Map parameters) {
  engine.Service<Storage>().current = std::move(parameters);
  engine.scenes().LoadScene(scene);
}

void SceneParam::LoadScene(Engine& engine, const std::string& scene, const std::string& key, const std::string& value) {
  LoadScene(engine, scene, Map{{key, value}});
}

void SceneParam::LoadScene(Engine& engine, const std::string& scene) {
  // Leaves no map at all, so HasMap turns false, whereas passing an empty Map would leave it true.
  engine.Service<Storage>().current.reset();
  engine.scenes().LoadScene(scene);
}

std::string SceneParam::Get(Engine& engine, const std::string& key) {
  const auto& current = engine.Service<Storage>().current;
  if (!current) return {};
  auto it = current->find(key);
  // An entry holding empty text reads the same as a missing one.
  return it == current->end() ? std::string{} : it->second;
}

void SceneParam::Set(Engine& engine, const std::string& key, const std::string& value) {
  auto& current = engine.Service<Storage>().current;
  if (!current) current.emplace();
  (*current)[key] = value;
}

bool SceneParam::HasMap(Engine& engine) { return engine.Service<Storage>().current.has_value(); }

}  // namespace memoria
