/*
 * Runs one world: it owns the objects, leads their components through the frame and removes what
 * was destroyed. New components enter components_ and are woken at once, or when the outermost
 * build scope closes. Step walks a snapshot of that list phase by phase, presents the drawing if
 * it changed, then flushes removals and applies scene switches. Destroy marks and queues, while
 * FlushDestroyed sends the last callbacks and frees the memory. Frame follows Step with a wait
 * that ends at the moment NextDue works out, or earlier on input.
 */
#include "engine/Engine.h"

#include <algorithm>

#include "engine/FrameDrawer.h"
#include "engine/ui/EventSystem.h"

namespace memoria {
namespace {
std::uint64_t SeedFrom(std::uint64_t seed) { return seed != 0 ? seed : std::random_device{}(); }
}  // namespace

Engine::Engine(Backend& backend, EngineOptions options)
    : backend_(backend),
      options_(std::move(options)),
      random_(SeedFrom(options_.seed)),
      resources_(backend_, log_),
      prefs_(options_.dataFolder / "prefs.json", log_, &saveFaults_),
      mixer_(backend_),
      scenes_(*this) {
  for (const auto& root : options_.resourceRoots) resources_.AddRoot(root);
  time_.SetRealClock([this] { return backend_.Now(); });
  mainThread_.SetWaker([this] { backend_.WakeUp(); });
  saveFaults_.SetWaker([this] { backend_.WakeUp(); });
  time_.Start(backend_.Now());
  screen_ = backend_.ScreenSize();
  std::error_code ec;
  // The error_code overload keeps a folder that cannot be created from throwing out of the
  // constructor.
  if (!options_.dataFolder.empty()) std::filesystem::create_directories(options_.dataFolder, ec);
  prefs_.Load();
  Service<EventSystem>();
}

Engine::~Engine() {
  prefs_.Save();
  // Roots are enough, since Destroy marks the whole tree below them and DestroyNow walks it.
  for (auto& obj : objects_)
    if (!obj->transform().parent()) Destroy(obj.get());
  FlushDestroyed();
}

Engine::BuildScope::BuildScope(Engine& engine) : engine_(engine) { ++engine_.buildDepth_; }

Engine::BuildScope::~BuildScope() {
  // Scopes nest: a prefab built during a scene build takes the depth from 2 to 1 here, and its
  // components keep waiting for the outer scope.
  if (--engine_.buildDepth_ > 0) return;
  // Wake in creation order; components added while waking wake at once.
  auto pending = std::move(engine_.pendingWake_);
  // A moved-from vector is valid but not guaranteed empty, hence the clear. Waking may open new
  // scopes that fill the list again.
  engine_.pendingWake_.clear();
  for (Component* c : pending) {
    if (!c->destroying_) engine_.Wake(c);
  }
}

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject* obj = objects_.back().get();
  obj->sceneId_ = currentSceneId_;
  if (parent) {
    obj->transform().SetParent(parent, false);
    obj->sceneId_ = parent->gameObject().sceneId_;
  }
  return obj;
}

GameObject* Engine::Instantiate(const std::string& prefabPath, Transform* parent) {
  const Prefab* prefab = resources_.FindPrefab(prefabPath);
  return prefab ? Instantiate(*prefab, parent) : nullptr;
}

GameObject* Engine::Instantiate(const Prefab& prefab, Transform* parent) {
  // Holds back Awake until the prefab function has finished, so components wake with their
  // siblings and children in place. Unless an outer scope is open, they are awake by the time the
  // caller gets the object.
  BuildScope scope(*this);
  return prefab(*this, parent);
}

void Engine::ComponentAdded(Component* component) {
  components_.push_back(component);
  if (buildDepth_ > 0) {
    pendingWake_.push_back(component);
    return;
  }
  Wake(component);
}

void Engine::Wake(Component* c) {
  if (c->awoken_ || !c->gameObject().activeInHierarchy()) return;  // inactive objects wake when first shown
  // Set before the call, so that SetEnabled used inside Awake already sends OnEnable or OnDisable.
  c->awoken_ = true;
  c->Awake();
  // Awake may have disabled, destroyed or deactivated its own component or object, so the state is
  // read afresh. enabledCalled_ is already true if Awake switched the component off and on again,
  // and OnEnable must not run twice.
  if (c->enabled_ && !c->destroying_ && !c->enabledCalled_ && c->gameObject().activeInHierarchy()) {
    c->enabledCalled_ = true;
    c->OnEnable();
  }
}

void Engine::ActivationChanged(GameObject& object, bool nowActive) {
  // Index loop: handlers may add components.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component* c = object.components_[i].get();
    if (c->destroying_) continue;
    if (nowActive) {
      if (!c->awoken_) {
        // A component still listed in pendingWake_ is left for the end of the build scope; waking
        // it here would run Awake on a half-built object. One that was added before the scope
        // opened is not in the list and wakes now.
        if (buildDepth_ == 0 || std::find(pendingWake_.begin(), pendingWake_.end(), c) == pendingWake_.end()) Wake(c);
      } else if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->OnEnable();
      }
    } else {
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      // Reached for disabled components too, as they can have routines. Delayed calls are kept:
      // Step runs them even while the object is inactive.
      c->StopAllCoroutines();
    }
  }
}

void Engine::Destroy(GameObject* object, float delay) {
  if (!object || object->pendingDestroy_) return;
  if (delay > 0) {
    // Nothing is marked yet, so the object lives on as usual until FlushDestroyed finds the entry
    // due.
    delayedDestroys_.push_back({object, time_.time() + delay});
    return;
  }
  // Marks the whole tree now, so searches and the remaining phases of this frame skip it. Only the
  // top object is queued, because DestroyNow collects the children itself.
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->pendingDestroy_ = true;
    for (auto& c : o->components_) c->destroying_ = true;
    for (Transform* child : o->transform().children()) stack.push_back(&child->gameObject());
  }
  destroyQueue_.push_back(object);
}

void Engine::Destroy(Component* component) {
  if (!component || component->destroying_) return;
  component->destroying_ = true;
  componentDestroyQueue_.push_back(component);
}

void Engine::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  Transform* root = &object->transform();
  while (root->parent()) root = root->parent();
  if (root != &object->transform()) log_.Warning("DontDestroyOnLoad sobre un objeto hijo: se conserva su raíz");
  std::vector<Transform*> stack{root};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    // The id goes on the whole tree, not just the root, because CreateObject copies it from the
    // direct parent.
    t->gameObject().sceneId_ = kPersistentScene;
    for (Transform* child : t->children()) stack.push_back(child);
  }
}

void Engine::DestroyComponentNow(Component* c) {
  // OnDisable goes only to a component whose OnEnable ran, and OnDestroy only to one that had
  // Awake; a component that never woke hears neither.
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->OnDisable();
  }
  if (c->awoken_) c->OnDestroy();
  c->StopAllCoroutines();
  c->CancelInvoke();
}

void Engine::DestroyNow(GameObject* object) {
  // Children first are detached with their parent; every component hears OnDisable and OnDestroy.
  std::vector<GameObject*> order;
  // The tree is collected before any callback runs, since OnDisable and OnDestroy may change the
  // hierarchy being walked.
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    order.push_back(o);
    for (Transform* child : o->transform().children()) stack.push_back(&child->gameObject());
  }
  for (GameObject* o : order)
    for (auto& c : o->components_) DestroyComponentNow(c.get());
  object->transform().SetParent(nullptr, false);
}

void Engine::FlushDestroyed() {
  const double now = time_.time();
  for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
    if (!it->object) {
      it = delayedDestroys_.erase(it);
    } else if (it->due <= now) {
      GameObject* o = it->object.get();
      it = delayedDestroys_.erase(it);
      // This puts the object in destroyQueue_, which the loop below empties in the same flush.
      Destroy(o);
    } else {
      ++it;
    }
  }
  bool removed = false;
  // OnDisable and OnDestroy may destroy more things, so the queues are taken and emptied in rounds
  // until both stay empty.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    auto comps = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (Component* c : comps) {
      if (c->gameObject().pendingDestroy_) continue;  // goes with its object
      DestroyComponentNow(c);
      auto& list = c->gameObject().components_;
      // The pointer leaves the frame list first; the erase after it deletes the component.
      std::erase(components_, c);
      std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    for (GameObject* o : objects) DestroyNow(o);
    removed = removed || !objects.empty();
  }
  if (!removed) return;
  // Must come before the objects are freed, because the test reads each component's object.
  std::erase_if(components_, [](Component* c) { return c->gameObject().pendingDestroy_; });
  std::erase_if(pendingWake_, [](Component* c) { return c->gameObject().pendingDestroy_; });
  // Children before parents so no transform outlives its parent's pointer.
  std::vector<std::unique_ptr<GameObject>> doomed;
  // Ownership moves out first, so the destructors run only after objects_ has been compacted.
  for (auto& obj : objects_)
    if (obj->pendingDestroy_) doomed.push_back(std::move(obj));
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& p) { return !p; });
  for (auto& obj : doomed) {
    obj->transform().SetParent(nullptr, false);
    while (!obj->transform().children().empty()) obj->transform().children().front()->SetParent(nullptr, false);
  }
  doomed.clear();
}

void Engine::DestroySceneObjects(int keepSceneId) {
  for (auto& obj : objects_)
    if (obj->sceneId_ != keepSceneId && !obj->transform().parent()) Destroy(obj.get());
  // Flushes at once instead of at the end of the frame, so the old objects are gone when this
  // returns.
  FlushDestroyed();
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
  // For "Menu/Panel/Title" the first part is "Menu" and "Panel/Title" goes to Transform::Find. If
  // that root lacks the path, the search goes on to the next root of the same name. Without a
  // slash the whole text is the name, and the object may sit at any depth.
  const auto slash = nameOrPath.find('/');
  const std::string_view first = nameOrPath.substr(0, slash);
  for (const auto& obj : objects_) {
    if (obj->pendingDestroy_ || !obj->activeInHierarchy() || obj->name() != first) continue;
    if (slash != std::string_view::npos && obj->transform().parent()) continue;  // paths start at a root
    if (slash == std::string_view::npos) return obj.get();
    if (Transform* t = obj->transform().Find(nameOrPath.substr(slash + 1)); t && t->gameObject().activeInHierarchy())
      return &t->gameObject();
  }
  return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (const auto& obj : objects_)
    if (!obj->pendingDestroy_ && obj->activeInHierarchy() && obj->tag() == tag) out.push_back(obj.get());
  return out;
}

Component* Engine::RegisteredInstance(std::type_index type) const {
  auto it = instances_.find(type);
  if (it == instances_.end()) return nullptr;
  Component* c = it->second.get();
  // An instance marked for destruction counts as none, so InstanceOf looks for another or creates
  // one.
  return c && !c->destroying_ ? c : nullptr;
}

void Engine::SetApplicationPaused(bool paused) {
  // A copy, because a handler that adds a component would invalidate iterators into components_.
  const auto snapshot = components_;
  for (Component* c : snapshot)
    if (c->isActiveAndEnabled()) c->OnApplicationPause(paused);
}

void Engine::Frame() {
  Step(true);
  const double due = NextDue();
  // The due moment may be infinity, when only input could change anything; the cap keeps the
  // allowance finite.
  if (backend_.RestsWhenStill()) time_.AllowRest(std::min(due - backend_.Now(), kLongestRest));
  // Input ended a rest: a frame without it first counts the time rested (clocks, time-outs), so
  // the input's own frame is as short as at the frame rate and what it starts is not skipped ahead.
  if (backend_.WaitForNextFrame(due)) Step(false);
}

double Engine::NextDue() const {
  Due due;
  const double realNow = time_.realtimeSinceStartup();
  for (const Component* c : components_) {
    if (c->destroying_) continue;
    // Counted before the activity test, because delayed calls also run on disabled components and
    // inactive objects.
    c->ScheduledDue(due);
    if (!c->isActiveAndEnabled()) continue;
    if (!c->started_ && c->awoken_) due.AtReal(realNow);  // its Start runs next frame
    else if (c->started_) c->NextDue(due);
  }
  for (const auto& d : delayedDestroys_) due.AtGame(d.due);
  // Work already queued makes the next frame due immediately.
  if (mainThread_.Pending() > 0 || !destroyQueue_.empty() || !pendingWake_.empty()) due.AtReal(realNow);
  scenes_.NextDue(due, realNow);
  return due.OnBackendClock(time_.time(), realNow, time_.timeScale(), backend_.Now());
}

void Engine::Step(bool pump) {
  if (pump) backend_.PumpEvents(input_);
  screen_ = backend_.ScreenSize();
  time_.BeginFrame(backend_.Now());
  input_.BeginFrame();
  if (input_.QuitRequested()) quitRequested_ = true;
  mainThread_.Drain();

  // Each phase walks the components that existed when it began; destruction waits for the end
  // of the frame, so these pointers stay valid.
  const auto snapshot = components_;
  // All Start calls finish before the first Update below. A component added from here on is not in
  // the snapshot, so its Start comes in the next frame at the earliest.
  for (Component* c : snapshot) {
    if (!c->started_ && c->awoken_ && c->isActiveAndEnabled()) {
      c->started_ = true;
      c->Start();
    }
  }
  // Interface events and the back key are handled before Update, so Update sees their effects in
  // the same frame.
  Service<EventSystem>().Process(*this);
  if (input_.BackPressed()) panels_.Back();
  for (Component* c : snapshot)
    if (c->started_ && c->isActiveAndEnabled()) c->Update();
  for (Component* c : snapshot)
    if (!c->destroying_) c->RunDueInvokes();
  // Routines need an active object but not an enabled component, matching the test in
  // StartCoroutine.
  for (Component* c : snapshot)
    if (c->routines_ && !c->destroying_ && c->gameObject().activeInHierarchy()) c->routines_->Tick(RoutinePhase::Update);
  for (Component* c : snapshot)
    if (c->started_ && c->isActiveAndEnabled()) c->LateUpdate();
  scenes_.AdvanceBackgroundLoads();

  DrawList frame;
  memoria::BuildDrawList(*this, frame);
  // The count test matters for the first frame: lastFrame_ starts out empty, so an empty first
  // drawing would compare equal and never be presented.
  if (presentedFrames_ == 0 || !(frame == lastFrame_)) {
    backend_.Present(frame);
    lastFrame_ = std::move(frame);
    ++presentedFrames_;
  }

  // Runs after drawing, so what a routine changes here shows in the next frame's drawing.
  for (Component* c : snapshot)
    if (c->routines_ && !c->destroying_ && c->gameObject().activeInHierarchy())
      c->routines_->Tick(RoutinePhase::EndOfFrame);
  FlushDestroyed();
  panels_.ApplyRequests();
  // Last, when the snapshot's pointers are no longer used in this step.
  scenes_.ApplyPendingSwitch();
}

// The quit flag is tested between frames, so a frame in which Quit is called still runs to its
// end.
void Engine::Run() {
  while (!quitRequested_) Frame();
  prefs_.Save();
}

}  // namespace memoria
