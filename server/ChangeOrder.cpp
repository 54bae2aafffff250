/*
 * Each offered change is handed on at once, held behind a hole, or dropped as already seen. Offer
 * decides by comparing the change's range, from its lowest version to its own, with the path's
 * last one; Release then drains what has become due. Expire has to be called from time to time,
 * since a hole that nothing fills is given up only there. Nothing here locks, so calls on one
 * object must not overlap.
 */
#include "server/ChangeOrder.h"

#include <algorithm>

namespace memoria::server {

ChangeOrder::Path* ChangeOrder::Find(const std::string& path) {
  if (auto it = recent_.find(path); it != recent_.end()) return &it->second;
  auto old = older_.find(path);
  if (old == older_.end()) return nullptr;
  // A path in use moves back to the newer generation, so the next turnover does not forget it.
  auto moved = recent_.emplace(path, std::move(old->second)).first;
  older_.erase(old);
  return &moved->second;
}

void ChangeOrder::Release(Path& p, std::vector<Change>& due) {
  // With last at 4, a held 6 standing for 5 to 6 goes on and last becomes 6; a held 8 from 8 then
  // stays, as 7 is missing.
  for (auto it = p.held.begin(); it != p.held.end() && it->second.from <= p.last + 1;) {
    if (it->first > p.last) {
      p.last = it->first;
      due.push_back(std::move(it->second.change));
    }
    it = p.held.erase(it);
  }
}

void ChangeOrder::Offer(Change change, std::int64_t from, Clock::time_point now, std::vector<Change>& due) {
  Path* p = Find(change.path);
  if (!p) {
    if (recent_.size() >= kGeneration) {
      // What is still held stays: it moves over with its path.
      older_ = std::move(recent_);
      recent_.clear();
      for (const auto& path : holding_) {
        auto it = older_.find(path);
        recent_.emplace(path, std::move(it->second));
        older_.erase(it);
      }
    }
    p = &recent_[change.path];
    if (from <= 1) {
      p->last = change.version;
      due.push_back(std::move(change));
      return;
    }
    // Held as if it had waited all but `firstSight` of the patience already.
    holding_.insert(change.path);
    const auto version = change.version;
    // With the default times the change is dated 1.75 s back, so Expire lets it go after 250 ms
    // instead of 2 s.
    p->held.try_emplace(version, Held{std::move(change), from, now - (patience_ - std::min(firstSight_, patience_))});
    return;
  }
  if (change.version <= p->last) return;  // handed on already
  if (from <= p->last + 1) {
    p->last = change.version;
    // Copied first, because the move on the next line takes the path out of change.
    const std::string path = change.path;
    due.push_back(std::move(change));
    Release(*p, due);
    if (p->held.empty()) holding_.erase(path);
    return;
  }
  holding_.insert(change.path);
  const auto version = change.version;
  p->held.try_emplace(version, Held{std::move(change), from, now});
}

void ChangeOrder::Expire(Clock::time_point now, std::vector<Change>& due) {
  for (auto it = holding_.begin(); it != holding_.end();) {
    Path& p = recent_.at(*it);
    if (now - p.held.begin()->second.since < patience_) {
      ++it;
      continue;
    }
    // The hole before the oldest held change is given up.
    p.last = p.held.begin()->second.from - 1;
    Release(p, due);
    it = p.held.empty() ? holding_.erase(it) : std::next(it);
  }
}

}  // namespace memoria::server
