#include "engine/PanelStack.h"

#include <algorithm>

#include "engine/Engine.h"

namespace memoria {

void Panel::OnEnable() { engine().panels().Push(*this); }
void Panel::OnDisable() { engine().panels().Pop(*this); }

void Panel::Back() {
  if (onBack) onBack();
  else gameObject().SetActive(false);
}

Panel& AsPanel(GameObject& object, int layer, std::function<void()> onBack) {
  Panel* p = object.GetComponent<Panel>();
  if (!p) p = object.AddComponent<Panel>();
  p->layer = layer;
  p->onBack = std::move(onBack);
  return *p;
}

void PanelStack::SetSceneBack(Component& owner, std::function<void()> back) {
  sceneOwner_ = &owner;
  sceneBack_ = std::move(back);
}

Panel* PanelStack::top() const {
  // A panel hidden since the last end of frame no longer takes the key.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (Panel* p = it->get(); p && p->isActiveAndEnabled()) return p;
  return nullptr;
}

void PanelStack::Back() {
  if (Panel* p = top()) return p->Back();
  if (sceneOwner_ && sceneBack_) {
    auto back = sceneBack_;  // the answer may replace itself
    back();
  }
}

void PanelStack::ApplyRequests() {
  auto requests = std::move(requests_);
  requests_.clear();
  for (const Request& r : requests) {
    Panel* panel = r.panel.get();
    if (!panel) continue;
    std::erase_if(open_, [panel](const Ref<Panel>& p) { return p == panel; });
    if (!r.push) continue;
    const auto above = std::find_if(open_.begin(), open_.end(), [panel](const Ref<Panel>& p) {
      return p && p->layer > panel->layer;
    });
    open_.insert(above, panel);
  }
  std::erase_if(open_, [](const Ref<Panel>& p) { return !p; });
}

void PanelStack::Clear() {
  sceneOwner_.reset();
  sceneBack_ = nullptr;
  // The objects of the old scene are gone by now; a panel that outlives scenes stays open.
  ApplyRequests();
}

}  // namespace memoria
