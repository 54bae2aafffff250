#pragma once
// Puts changes that come by two ways (this instance's own writers, and the other instances'
// commits through NOTIFY) back in each path's commit order. A commit bumps each path it writes
// by exactly one version, so a path's versions have no holes: a change is due when it follows
// the last one handed on, earlier ones are dropped (seen already), and later ones wait for the
// one between. A hole that stays open (a notification lost with its connection) is given up
// after `patience`, and what waited goes on. A path seen first at a later version may have its
// version before still on the other way (a notification overtaken by this instance's own commit,
// or the reverse): it waits `firstSight` for it, then goes on as it is.
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/Storage.h"

namespace memoria::server {

class ChangeOrder {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ChangeOrder(Clock::duration patience = std::chrono::seconds(2),
                       Clock::duration firstSight = std::chrono::milliseconds(250))
      : patience_(patience), firstSight_(firstSight) {}

  // Appends to `due` what may go on now, in order. `from` is the lowest version the change
  // stands for (a document read back after a notification may be newer than the one announced).
  void Offer(Change change, std::int64_t from, Clock::time_point now, std::vector<Change>& due);
  void Offer(Change change, Clock::time_point now, std::vector<Change>& due) {
    const auto from = change.version;
    Offer(std::move(change), from, now, due);
  }
  // Gives up holes older than the patience: appends what waited behind them.
  void Expire(Clock::time_point now, std::vector<Change>& due);

  // Paths remembered: two generations of this many, the older forgotten when the newer fills
  // (a forgotten path's next change goes on as it comes).
  static constexpr std::size_t kGeneration = 32768;

 private:
  struct Held {
    Change change;
    std::int64_t from;
    Clock::time_point since;
  };
  struct Path {
    std::int64_t last = 0;
    std::map<std::int64_t, Held> held;  // by version
  };
  Path* Find(const std::string& path);
  // Hands on what follows `last` among the held changes.
  static void Release(Path& p, std::vector<Change>& due);

  Clock::duration patience_, firstSight_;
  std::unordered_map<std::string, Path> recent_, older_;
  std::set<std::string> holding_;  // paths with held changes (kept in recent_)
};

}  // namespace memoria::server
