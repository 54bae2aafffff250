/*
 * Ties an object's active flag and its components to the engine, which is told when the effective
 * activity flips or a component arrives.
 */
#include "engine/GameObject.h"

#include "engine/Engine.h"

namespace memoria {

GameObject::GameObject(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

GameObject::~GameObject() { EndLife(); }

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (!t->gameObject().active_) return false;
  return true;
}

void GameObject::SetActive(bool value) {
  if (value == active_) return;
  const bool wasActive = activeInHierarchy();
  active_ = value;
  const bool nowActive = activeInHierarchy();
  if (wasActive != nowActive) PropagateActivation(nowActive);
}

void GameObject::PropagateActivation(bool nowActive) {
  engine_.ActivationChanged(*this, nowActive);
  // A child whose own flag is off was inactive before and stays so, hence its subtree is skipped.
  for (Transform* child : transform_.children())
    if (child->gameObject().active_) child->gameObject().PropagateActivation(nowActive);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  // Owner and storage are set before the engine is told, so it is handed a component already in
  // place.
  component->owner_ = this;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  engine_.ComponentAdded(raw);
}

}  // namespace memoria
