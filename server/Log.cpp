/*
 * Formats each log entry as one JSON line with a UTC time stamp and writes it under a lock, so
 * lines from several threads do not mix.
 */
#include "server/Log.h"

#include <chrono>
#include <ctime>

namespace memoria::server {

void Log::Write(Level level, const std::string& message, nlohmann::json fields) {
  if (level < min_) return;
  // Indexed by the level's number, so the order must match Level.
  static constexpr const char* kNames[] = {"debug", "info", "warning", "error"};
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(millis));
  nlohmann::json line = nlohmann::json::object();
  line["time"] = stamp;
  line["level"] = kNames[int(level)];
  line["msg"] = message;
  // Copied last: a field called time, level or msg replaces the built-in value.
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  // Invalid UTF-8 is replaced; the default handler would throw here.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  out_ << text << '\n';
  out_.flush();
}

}  // namespace memoria::server
