#pragma once
// What the voice says for a control, where the texts it shows would say too little or say it
// badly: an achievement row shows its state as a lock and "3/10", and is said "Locked, 3 of 10".
#include <string>

#include "engine/Component.h"

namespace memoria::ui {

class Locucion : public Component {
 public:
  std::string texto;
};

}  // namespace memoria::ui
