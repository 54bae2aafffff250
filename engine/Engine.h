#pragma once
// One world: its objects, scenes, clocks, input, random source, data folder, resources,
// preferences, audio, main-thread queue and log. Nothing lives in C++ statics, so tests start
// from a fresh world and two engines can run side by side.
#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/Audio.h"
#include "engine/Backend.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/PanelStack.h"
#include "engine/Preferences.h"
#include "engine/Random.h"
#include "engine/Render.h"
#include "engine/Resources.h"
#include "engine/SaveFaults.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace memoria {

struct EngineOptions {
  std::filesystem::path dataFolder;               // preferences and saved files
  std::vector<std::filesystem::path> resourceRoots;
  std::uint64_t seed = 0;                         // 0: a random seed
};

class Engine {
 public:
  Engine(Backend& backend, EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Backend& backend() const { return backend_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Calendar& calendar() { return calendar_; }
  Input& input() { return input_; }
  Logger& log() { return log_; }
  Random& random() { return random_; }
  Resources& resources() { return resources_; }
  Preferences& prefs() { return prefs_; }
  // Save failures and damaged files, for the notice the running scene shows (any thread).
  SaveFaults& saveFaults() { return saveFaults_; }
  AudioMixer& mixer() { return mixer_; }
  MainThreadQueue& mainThread() { return mainThread_; }
  SceneManager& scenes() { return scenes_; }
  // The running scene's open panels and its answer to the back key.
  PanelStack& panels() { return panels_; }
  const std::filesystem::path& dataFolder() const { return options_.dataFolder; }
  Vec2 screenSize() const { return screen_; }

  // --- objects ---
  // New objects join the active scene. Inside a build scope (scene builds, prefabs), Awake and
  // OnEnable wait until the scope ends.
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  GameObject* Instantiate(const std::string& prefabPath, Transform* parent = nullptr);
  GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
  // Removal happens at the end of the frame (or after `delay` seconds of game time).
  void Destroy(GameObject* object, float delay = 0);
  void Destroy(Component* component);
  void DontDestroyOnLoad(GameObject* object);

  GameObject* Find(std::string_view nameOrPath) const;  // active objects only; "a/b" walks children
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (const auto& obj : objects_) {
      if (obj->pendingDestroy_ || (!includeInactive && !obj->activeInHierarchy())) continue;
      if (T* t = obj->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const auto& obj : objects_) {
      if (obj->pendingDestroy_ || (!includeInactive && !obj->activeInHierarchy())) continue;
      for (const auto& c : obj->components())
        if (T* t = c->destroying_ ? nullptr : ComponentAs<T>(c.get()); t && (includeInactive || t->enabled())) out.push_back(t);
    }
    return out;
  }
  std::size_t objectCount() const { return objects_.size(); }

  // Per-world singletons that are not scene objects (scene parameters, registries).
  template <class T>
  T& Service() {
    auto& slot = services_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

  // The Instance pattern's registry: one component per type.
  void RegisterInstance(std::type_index type, Component* component) { instances_[type] = component; }
  Component* RegisteredInstance(std::type_index type) const;

  // --- the loop ---
  void Frame();
  // When the world next needs a frame on a still screen, on the backend's clock (infinity: only
  // input would change anything).
  double NextDue() const;
  // Runs frames until the backend reports quit or Quit() is called.
  void Run();
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // Application pause/resume, as a phone sends them.
  void SetApplicationPaused(bool paused);
  // Called after the scene is drawn; frames in which nothing changed are not presented again.
  const DrawList& lastFrame() const { return lastFrame_; }
  std::int64_t presentedFrames() const { return presentedFrames_; }

  class BuildScope {
   public:
    explicit BuildScope(Engine& engine);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Engine& engine_;
  };

 private:
  friend class GameObject;
  friend class Component;
  friend class SceneManager;

  void Wake(Component* component);          // Awake + OnEnable if active
  void ComponentAdded(Component* component);
  void ActivationChanged(GameObject& object, bool nowActive);
  void DestroyNow(GameObject* object);
  void DestroyComponentNow(Component* component);
  void FlushDestroyed();
  void DestroySceneObjects(int keepSceneId);
  void BeginScene(int sceneId) { currentSceneId_ = sceneId; }
  // One frame; `pump`: take the platform's events first.
  void Step(bool pump);

  Backend& backend_;
  EngineOptions options_;
  Logger log_;
  Time time_;
  Calendar calendar_;
  Input input_;
  Random random_;
  Resources resources_;
  SaveFaults saveFaults_;
  Preferences prefs_;
  AudioMixer mixer_;
  MainThreadQueue mainThread_;
  SceneManager scenes_;
  PanelStack panels_;
  Vec2 screen_;

  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
  std::vector<Component*> components_;                 // creation order, for the frame calls
  std::vector<Component*> pendingWake_;
  int buildDepth_ = 0;
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  struct DelayedDestroy {
    Ref<GameObject> object;
    double due;
  };
  std::vector<DelayedDestroy> delayedDestroys_;
  std::map<std::type_index, Ref<Component>> instances_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  int currentSceneId_ = 0;
  static constexpr int kPersistentScene = -1;
  bool quitRequested_ = false;
  DrawList lastFrame_;
  std::int64_t presentedFrames_ = 0;
};

// The Instance pattern: the registered object, else one found in the loaded scenes, else a new
// object with that name holding a new T.
template <class T>
T& InstanceOf(Engine& engine, const std::string& objectName) {
  if (auto* registered = dynamic_cast<T*>(engine.RegisteredInstance(std::type_index(typeid(T))))) return *registered;
  T* found = engine.FindObjectOfType<T>(true);
  if (!found) found = engine.CreateObject(objectName)->template AddComponent<T>();
  engine.RegisterInstance(std::type_index(typeid(T)), found);
  return *found;
}

}  // namespace memoria
