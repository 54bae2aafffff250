/*
 * Keeps the server's running counts and renders them as Prometheus text. The plain totals are
 * atomics, read one by one, so a scrape may catch them at slightly different moments. Refusals by
 * rule and the relay histogram share one mutex instead, which keeps the buckets, their sum and
 * their count in step with each other.
 */
#include "server/Metrics.h"

#include <fmt/format.h>

namespace memoria::server {

void Metrics::Refused(const std::string& rule) {
  std::lock_guard lock(mutex_);
  // The first refusal of a rule creates its entry at zero before counting it.
  ++refusals_[rule.empty() ? "none" : rule];
}

void Metrics::ObserveRelay(double seconds) {
  std::lock_guard lock(mutex_);
  // The first bound not below the value picks the bucket: 0.003 passes 0.0005, 0.001 and 0.002 and
  // lands at index 3, the bound 0.005. A value equal to a bound belongs to it, as "le" requires;
  // above 1.0 it falls in the extra last slot.
  std::size_t i = 0;
  while (i < kBounds.size() && seconds > kBounds[i]) ++i;
  ++buckets_[i];
  relaySum_ += seconds;
  ++relayCount_;
}

std::string Metrics::Text(std::size_t listeners) const {
  std::string out;
  auto counter = [&](const char* name, const char* help, std::uint64_t value) {
    out += fmt::format("# HELP {0} {1}\n# TYPE {0} counter\n{0} {2}\n", name, help, value);
  };
  out += fmt::format("# HELP memoria_connections Open WebSocket connections.\n# TYPE memoria_connections gauge\n"
                     "memoria_connections {}\n",
                     connections.load());
  out += fmt::format("# HELP memoria_listeners Attached document listeners.\n# TYPE memoria_listeners gauge\n"
                     "memoria_listeners {}\n",
                     listeners);
  counter("memoria_messages_total", "WebSocket messages received.", messages.load());
  counter("memoria_sent_messages_total", "WebSocket messages sent.", messagesSent.load());
  counter("memoria_sent_frames_total", "WebSocket frames sent (several messages may share one).", framesSent.load());
  counter("memoria_commits_total", "Commits written.", commits.load());
  counter("memoria_conflicts_total", "Transactions refused because a read document changed.", conflicts.load());
  counter("memoria_signins_total", "Anonymous sign-ins.", signins.load());
  counter("memoria_identities_purged_total", "Identities removed because their token was never used.",
          identitiesPurged.load());
  counter("memoria_http_requests_total", "HTTP requests answered.", httpRequests.load());
  std::lock_guard lock(mutex_);
  out += "# HELP memoria_refusals_total Requests refused, by rule.\n# TYPE memoria_refusals_total counter\n";
  for (const auto& [rule, count] : refusals_) out += fmt::format("memoria_refusals_total{{rule=\"{}\"}} {}\n", rule, count);
  out += "# HELP memoria_relay_seconds Commit to snapshot sent, per listener.\n# TYPE memoria_relay_seconds histogram\n";
  // Each observation is stored in one bucket only and summed up here, since every "le" line must
  // include the smaller ones: stored counts 2, 0, 1 are written as 2, 2, 3.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < kBounds.size(); ++i) {
    cumulative += buckets_[i];
    out += fmt::format("memoria_relay_seconds_bucket{{le=\"{}\"}} {}\n", kBounds[i], cumulative);
  }
  // With the overflow slot added, the +Inf line equals relayCount_.
  cumulative += buckets_.back();
  out += fmt::format("memoria_relay_seconds_bucket{{le=\"+Inf\"}} {}\nmemoria_relay_seconds_sum {}\n"
                     "memoria_relay_seconds_count {}\n",
                     cumulative, relaySum_, relayCount_);
  return out;
}

}  // namespace memoria::server
