#pragma once
// A message from one component to whoever listens: who sent it, its name and optional data.
#include <any>
#include <string>
#include <utility>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

struct Notification {
  Notification(Component* sender_, std::string name_) : sender(sender_), name(std::move(name_)) {}
  Notification(Component* sender_, std::string name_, std::any data_)
      : sender(sender_), name(std::move(name_)), data(std::move(data_)) {}

  Ref<Component> sender;
  std::string name;
  std::any data;  // empty unless given
};

}  // namespace memoria
