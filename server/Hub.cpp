/*
 * Fans committed changes out to the listeners of a path so that each listener sees only rising
 * versions. Offer parks changes until Activate has delivered the first state, and from then on
 * delivers them directly. The hub's mutex guards only the map and a listener's mutex guards its
 * own state; neither is taken while the other is held.
 */
#include "server/Hub.h"

#include <algorithm>

#include "protocol/Messages.h"

namespace memoria::server {

void ListenerHub::Listener::Activate(const protocol::Document& first) {
  // Encoded before locking, so a concurrent Offer never waits for the encoding.
  const auto text = std::make_shared<const std::string>(protocol::EncodeDocument(first));
  std::lock_guard lock(mutex_);
  if (removed_ || active_) return;
  active_ = true;
  lastVersion_ = first.version;
  deliver_(text, Clock::time_point{});
  // With a first state at version 5 and changes 4, 5 and 6 waiting, only 6 is delivered.
  for (const auto& change : waiting_)
    if (change.version > lastVersion_) {
      lastVersion_ = change.version;
      deliver_(change.json, change.at);
    }
  waiting_.clear();
}

void ListenerHub::Listener::Offer(const Change& change) {
  std::lock_guard lock(mutex_);
  if (removed_) return;
  if (!active_) {
    waiting_.push_back(change);
    return;
  }
  if (change.version <= lastVersion_) return;  // already in the first state
  lastVersion_ = change.version;
  deliver_(change.json, change.at);
}

std::shared_ptr<ListenerHub::Listener> ListenerHub::Add(const std::string& path, Deliver deliver) {
  auto listener = std::make_shared<Listener>();
  listener->deliver_ = std::move(deliver);
  std::lock_guard lock(mutex_);
  byPath_[path].push_back(listener);
  return listener;
}

void ListenerHub::Remove(const std::string& path, const std::shared_ptr<Listener>& listener) {
  {
    // Marked before it leaves the map: a Publish that has already copied the list still calls
    // Offer, which then drops the change.
    std::lock_guard lock(listener->mutex_);
    listener->removed_ = true;
    listener->waiting_.clear();
  }
  std::lock_guard lock(mutex_);
  auto it = byPath_.find(path);
  if (it == byPath_.end()) return;
  std::erase(it->second, listener);
  if (it->second.empty()) byPath_.erase(it);
}

void ListenerHub::Publish(const std::string& path, std::int64_t version, Text documentJson,
                          Clock::time_point committedAt) {
  // The copied shared pointers keep the listeners alive while they are called without the hub's
  // lock.
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard lock(mutex_);
    auto it = byPath_.find(path);
    if (it == byPath_.end()) return;
    listeners = it->second;
  }
  const Listener::Change change{version, std::move(documentJson), committedAt};
  for (const auto& listener : listeners) listener->Offer(change);
}

std::size_t ListenerHub::Count() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [path, listeners] : byPath_) count += listeners.size();
  return count;
}

}  // namespace memoria::server
