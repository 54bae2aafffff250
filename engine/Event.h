#pragma once
// Multicast event: subscribers are called in the order they subscribed. A dispatch works on a
// snapshot, so handlers may subscribe or unsubscribe (themselves or others) while it runs; a
// handler removed during a dispatch is not called for the rest of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace memoria {

using SubscriptionId = std::uint64_t;

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  SubscriptionId Subscribe(Handler handler) {
    auto entry = std::make_shared<Entry>(Entry{++lastId_, std::move(handler), true});
    entries_.push_back(entry);
    return entry->id;
  }

  bool Unsubscribe(SubscriptionId id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->live = false;
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  void Clear() {
    for (auto& e : entries_) e->live = false;
    entries_.clear();
  }

  bool Empty() const { return entries_.empty(); }
  std::size_t Count() const { return entries_.size(); }

  void Invoke(Args... args) const {
    if (entries_.empty()) return;
    const auto snapshot = entries_;
    for (const auto& entry : snapshot)
      if (entry->live) entry->handler(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }

 private:
  struct Entry {
    SubscriptionId id;
    Handler handler;
    bool live;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  SubscriptionId lastId_ = 0;
};

}  // namespace memoria
