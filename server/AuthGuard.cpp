#include "server/AuthGuard.h"

namespace memoria::server {

namespace {
// Addresses kept at most; a flood of addresses forgets the oldest windows first (all of them,
// which only ever lets a guesser start again at zero, never locks anyone out).
constexpr std::size_t kMaxPeers = 100000;
}  // namespace

AuthGuard::Entry& AuthGuard::Current(const std::string& peer, Clock::time_point now) {
  if (peers_.size() >= kMaxPeers && !peers_.contains(peer)) {
    for (auto it = peers_.begin(); it != peers_.end();)
      it = now - it->second.start >= window_ ? peers_.erase(it) : std::next(it);
    if (peers_.size() >= kMaxPeers) peers_.clear();
  }
  Entry& e = peers_[peer];
  if (e.failures == 0 || now - e.start >= window_) e = Entry{now, 0, false};
  return e;
}

AuthGuard::Verdict AuthGuard::Before(const std::string& peer, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Entry& e = Current(peer, now);
  if (e.failures < maxFailures_) return Verdict::Check;
  if (e.reported) return Verdict::Refuse;
  e.reported = true;
  return Verdict::RefuseAndReport;
}

void AuthGuard::Failed(const std::string& peer, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  ++Current(peer, now).failures;
}

int AuthGuard::failures(const std::string& peer) const {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(peer);
  return it == peers_.end() ? 0 : it->second.failures;
}

}  // namespace memoria::server
