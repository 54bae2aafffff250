/*
 * Keeps scene definitions by name and switches in two steps: a request only stores a name in
 * pending_, and ApplyPendingSwitch opens it later, so scene code can ask for a switch without its
 * objects vanishing under it. A background load takes one preload path per AdvanceBackgroundLoads
 * call, then claims pending_ when activation is allowed and no other switch is waiting.
 */
#include "engine/Scene.h"

#include "engine/FramePacing.h"

#include "engine/Engine.h"

namespace memoria {

void SceneManager::Register(const std::string& name, SceneDefinition definition) {
  definitions_[name] = std::move(definition);
}

std::vector<std::string> SceneManager::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, def] : definitions_) out.push_back(name);
  return out;
}

bool SceneManager::LoadScene(const std::string& name) {
  if (!Has(name)) {
    engine_.log().Errorf("Escena desconocida: '{}'", name);
    return false;
  }
  pending_ = name;
  // Replaces a switch queued by a background load, whose handle must not be marked done for a
  // different scene.
  pendingOperation_.reset();
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!Has(name)) {
    engine_.log().Errorf("Escena desconocida: '{}'", name);
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = name;
  loads_.push_back(op);
  return op;
}

void SceneManager::AdvanceBackgroundLoads() {
  for (auto it = loads_.begin(); it != loads_.end();) {
    auto& op = **it;
    const auto& preload = definitions_[op.scene_].preload;
    if (op.loaded_ < preload.size()) {
      // The result is not checked: a path that is not found still counts, so it cannot hold the
      // scene back.
      engine_.resources().Preload(preload[op.loaded_]);
      ++op.loaded_;
    }
    // With 2 of 4 paths loaded this gives 0.45.
    op.progress_ = preload.empty() ? 0.9f : 0.9f * static_cast<float>(op.loaded_) / static_cast<float>(preload.size());
    if (op.loaded_ >= preload.size() && op.allowSceneActivation && pending_.empty()) {
      pending_ = op.scene_;
      pendingOperation_ = *it;
      it = loads_.erase(it);
    } else {
      ++it;
    }
  }
}

void SceneManager::NextDue(Due& due, double realNow) const {
  for (const auto& load : loads_) {
    auto it = definitions_.find(load->scene_);
    if (it != definitions_.end() && load->loaded_ < it->second.preload.size()) due.AtReal(realNow);
    else due.Poll(realNow);
  }
  if (!pending_.empty()) due.AtReal(realNow);
}

void SceneManager::ApplyPendingSwitch() {
  if (pending_.empty()) return;
  const std::string name = std::move(pending_);
  pending_.clear();
  // Request and handle are taken out before Open, so a scene that asks for another one while being
  // built leaves a fresh request for the next call.
  auto op = std::move(pendingOperation_);
  Open(name);
  if (op) {
    op->progress_ = 1;
    op->done_ = true;
  }
}

void SceneManager::Open(const std::string& name) {
  auto it = definitions_.find(name);
  if (it == definitions_.end()) {
    engine_.log().Errorf("Escena desconocida: '{}'", name);
    return;
  }
  engine_.DestroySceneObjects(Engine::kPersistentScene);
  engine_.panels().Clear();
  // A scene starts with its clock running, whatever the last one left it at (left while paused).
  engine_.time().SetTimeScale(1);
  active_ = name;
  activeId_ = ++lastId_;
  engine_.BeginScene(activeId_);
  engine_.log().Infof("Escena '{}'", name);
  Engine::BuildScope scope(engine_);
  if (it->second.build) it->second.build(engine_);
}

}  // namespace memoria
