#pragma once
// Counters for the Prometheus text endpoint.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace memoria::server {

class Metrics {
 public:
  std::atomic<std::int64_t> connections{0};
  std::atomic<std::uint64_t> messages{0}, commits{0}, conflicts{0}, signins{0}, httpRequests{0}, identitiesPurged{0};
  // One WebSocket frame written, holding `count` messages.
  void Sent(std::size_t count) {
    framesSent.fetch_add(1, std::memory_order_relaxed);
    messagesSent.fetch_add(count, std::memory_order_relaxed);
  }
  std::atomic<std::uint64_t> framesSent{0}, messagesSent{0};
  void Refused(const std::string& rule);
  // Commit to snapshot handed to the socket, in seconds.
  void ObserveRelay(double seconds);
  std::string Text(std::size_t listeners) const;

 private:
  static constexpr std::array<double, 10> kBounds{0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.5, 1.0};
  mutable std::mutex mutex_;
  std::map<std::string, std::uint64_t> refusals_;
  std::array<std::uint64_t, kBounds.size() + 1> buckets_{};
  double relaySum_ = 0;
  std::uint64_t relayCount_ = 0;
};

}  // namespace memoria::server
