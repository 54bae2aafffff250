#pragma once
// What the voice says for a control, where the texts it shows would say too little or say it
// badly: an achievement row shows its state as a lock and "3/10", and is said "Locked, 3 of 10";
// a round icon button has no words at all.
#include <string>
#include <utility>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace memoria::ui {

class Locucion : public Component {
 public:
  std::string texto;  // said as it stands
  // Or a text key, said in the language of the moment, followed by the first text the control
  // shows (the hint button's count).
  std::string clave;
};

// The control `o` is said by the key's text.
inline void DichoComo(GameObject& o, std::string clave) { o.AddComponent<Locucion>()->clave = std::move(clave); }

}  // namespace memoria::ui
