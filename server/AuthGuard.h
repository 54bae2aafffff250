#pragma once
// Bounds token guessing: failed token checks are counted per peer address over a short window;
// past the limit, that address's requests that need a token are refused without looking the
// token up (the guesser learns nothing from them) until the window ends. The first refusal of
// each window is reported so it can be logged once, not once per guess.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace memoria::server {

class AuthGuard {
 public:
  using Clock = std::chrono::steady_clock;
  AuthGuard(int maxFailures, std::chrono::seconds window) : maxFailures_(maxFailures), window_(window) {}

  enum class Verdict { Check, Refuse, RefuseAndReport };
  // Before a token is looked up for `peer`.
  Verdict Before(const std::string& peer, Clock::time_point now = Clock::now());
  // After a lookup: a failure counts toward the limit.
  void Failed(const std::string& peer, Clock::time_point now = Clock::now());
  int failures(const std::string& peer) const;

 private:
  struct Entry {
    Clock::time_point start;
    int failures = 0;
    bool reported = false;
  };
  Entry& Current(const std::string& peer, Clock::time_point now);

  const int maxFailures_;
  const std::chrono::seconds window_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> peers_;
};

}  // namespace memoria::server
