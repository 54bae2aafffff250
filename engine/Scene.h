#pragma once
// Scenes registered by name and built in code. Loading replaces every object except those marked
// to survive; a background load reports progress and holds activation until it is allowed.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace memoria {

class Engine;

struct SceneDefinition {
  // Creates the scene's objects. Their Awake and OnEnable run after it returns, so references
  // set up here are in place when components wake.
  std::function<void(Engine&)> build;
  // Resource paths loaded during a background load, one per frame, before the scene is built.
  std::vector<std::string> preload;
};

// The handle of a background load.
class AsyncOperation {
 public:
  float progress() const { return progress_; }  // 0..0.9 while loading, 0.9 while held, 1 when done
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  const std::string& sceneName() const { return scene_; }

 private:
  friend class SceneManager;
  std::string scene_;
  std::size_t loaded_ = 0;
  float progress_ = 0;
  bool done_ = false;
};

struct Due;

class SceneManager {
 public:
  explicit SceneManager(Engine& engine) : engine_(engine) {}

  void Register(const std::string& name, SceneDefinition definition);
  bool Has(const std::string& name) const { return definitions_.contains(name); }
  std::vector<std::string> Names() const;

  // Switches at the end of the current frame. Unknown names log an error and do nothing.
  bool LoadScene(const std::string& name);
  // Loads over the following frames; the switch waits for allowSceneActivation.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);

  const std::string& activeSceneName() const { return active_; }
  int activeSceneId() const { return activeId_; }
  bool switchPending() const { return !pending_.empty(); }

  // Called by the engine: advances background loads, and performs a pending switch.
  void AdvanceBackgroundLoads();
  void ApplyPendingSwitch();
  // A load still preloading needs the next frame; one held for its activation is looked at now and then.
  void NextDue(Due& due, double realNow) const;
  // Builds a scene right away (used at start-up and by tests).
  void Open(const std::string& name);

 private:
  Engine& engine_;
  std::map<std::string, SceneDefinition> definitions_;
  std::vector<std::shared_ptr<AsyncOperation>> loads_;
  std::string pending_;
  std::shared_ptr<AsyncOperation> pendingOperation_;
  std::string active_;
  int activeId_ = 0;
  int lastId_ = 0;
};

}  // namespace memoria
