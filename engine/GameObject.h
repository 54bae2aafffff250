#pragma once
// A named scene object with a tag, an active flag, a transform and components it owns.
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"

namespace memoria {

class Engine;
class Scene;

// dynamic_cast<T*> of a component, remembered per most-derived type. The cast compares type
// names with strcmp at every base it walks, and a frame asks it thousands of times; the place of
// a T inside a given most-derived type never changes, so the answer for that type is kept.
template <class T>
T* ComponentAs(Component* c) {
  struct Known {
    const std::type_info* type;
    std::ptrdiff_t offset;
    bool isT;
  };
  static thread_local std::vector<Known> known;
  const std::type_info* type = &typeid(*c);
  char* base = reinterpret_cast<char*>(c);
  for (const Known& k : known)
    if (k.type == type) return k.isT ? reinterpret_cast<T*>(base + k.offset) : nullptr;
  T* t = dynamic_cast<T*>(c);
  known.push_back({type, t ? reinterpret_cast<char*>(t) - base : 0, t != nullptr});
  return t;
}

class GameObject : public Lifetime {
 public:
  GameObject(Engine& engine, std::string name);
  ~GameObject() override;

  Engine& engine() const { return engine_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  int sceneId() const { return sceneId_; }
  bool destroyed() const { return pendingDestroy_; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool value);

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = c->destroying_ ? nullptr : ComponentAs<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = c->destroying_ ? nullptr : ComponentAs<T>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (T* t = child->gameObject().template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() {
    for (Transform* t = &transform_; t; t = t->parent())
      if (T* c = t->gameObject().template GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Component;
  void Attach(std::unique_ptr<Component> component);
  void PropagateActivation(bool nowActive);

  Engine& engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_ = true;
  bool pendingDestroy_ = false;
  int sceneId_ = 0;
  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace memoria
