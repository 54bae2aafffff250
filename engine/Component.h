#pragma once
// Behaviour attached to a scene object. The engine calls the life-cycle functions; routines and
// delayed calls started here stop when the component is destroyed.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/FramePacing.h"
#include "engine/Ref.h"
#include "engine/Routine.h"

namespace memoria {

class Engine;
class GameObject;
class Transform;

class Component : public Lifetime {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const;

  // Life cycle, in Unity's order: Awake, OnEnable, Start before the first Update.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  // When this component next needs a frame on a screen that does not move: a time-out counted in
  // Update, a label that changes with time. Routines and delayed calls are counted already.
  virtual void NextDue(Due& /*due*/) const {}

  // Routines stop when this component is destroyed or its object is deactivated.
  RoutineScheduler::Id StartCoroutine(Routine routine);
  void StopCoroutine(RoutineScheduler::Id id);
  void StopAllCoroutines();
  bool IsRunning(RoutineScheduler::Id id) const;

  // Calls a member function of this component after `delay` seconds of game time.
  template <class T>
  void Invoke(void (T::*method)(), float delay) {
    T* self = static_cast<T*>(this);
    Schedule(KeyOf(method), delay, [self, method] { (self->*method)(); });
  }
  template <class T>
  void CancelInvoke(void (T::*method)()) {
    Cancel(KeyOf(method));
  }
  template <class T>
  bool IsInvoking(void (T::*method)()) const {
    return Pending(KeyOf(method));
  }
  void CancelInvoke() { invokes_.clear(); }
  bool IsInvoking() const { return !invokes_.empty(); }
  // A delayed call of any action, cancelled with CancelInvoke().
  void InvokeAction(std::function<void()> action, float delay) { Schedule({}, delay, std::move(action)); }

 private:
  friend class GameObject;
  friend class Engine;

  template <class M>
  static std::string KeyOf(M method) {
    std::string key(sizeof(M), '\0');
    std::memcpy(key.data(), &method, sizeof(M));
    return std::string(typeid(M).name()) + ':' + key;
  }
  void Schedule(std::string key, float delay, std::function<void()> action);
  void Cancel(const std::string& key);
  bool Pending(const std::string& key) const;
  void RunDueInvokes();
  // Its delayed calls' and routines' due moments.
  void ScheduledDue(Due& due) const;
  RoutineScheduler& Routines();

  struct PendingInvoke {
    std::string key;
    double due;
    std::int64_t frame;
    std::function<void()> action;
  };

  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
  bool destroying_ = false;
  std::unique_ptr<RoutineScheduler> routines_;
  std::vector<PendingInvoke> invokes_;
};

}  // namespace memoria
