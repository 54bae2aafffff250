#pragma once
// The open panels of the running scene, top last. A panel is an object with a Panel component:
// showing it pushes it, hiding it (or destroying it) pops it, whoever does the showing. The back
// key goes to the top panel, or to the scene when none is open. Pushes and pops wait for the end
// of the frame, so a panel that opens or closes another while it handles the key never changes
// the stack under its own feet.
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class Panel : public Component {
 public:
  // A panel opens above the open panels of its layer and the lower ones, below the higher ones:
  // a popup that comes by itself stays over a screen the player opened after it.
  int layer = 0;
  // What the back key does while this is the top panel; without one it hides the panel.
  std::function<void()> onBack;

  void OnEnable() override;
  void OnDisable() override;
  void Back();
};

// Makes an object a panel (once; a second call sets its layer and answer anew).
Panel& AsPanel(GameObject& object, int layer, std::function<void()> onBack = nullptr);

class PanelStack {
 public:
  // The scene's own answer to the back key when no panel is open; it goes with its owner.
  void SetSceneBack(Component& owner, std::function<void()> back);

  // One press of the back key.
  void Back();

  // The open panels, bottom first, as of the last end of frame.
  const std::vector<Ref<Panel>>& open() const { return open_; }
  Panel* top() const;

  void Push(Panel& panel) { requests_.push_back({&panel, true}); }
  void Pop(Panel& panel) { requests_.push_back({&panel, false}); }
  // Called by the engine at the end of every frame.
  void ApplyRequests();
  // A new scene starts with no panel and no answer of its own.
  void Clear();

 private:
  struct Request {
    Ref<Panel> panel;
    bool push;
  };
  std::vector<Ref<Panel>> open_;
  std::vector<Request> requests_;
  Ref<Component> sceneOwner_;
  std::function<void()> sceneBack_;
};

}  // namespace memoria
