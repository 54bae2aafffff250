/*
 * Offers one shorthand per level from Info up, all ending in Write, which drops entries below the
 * minimum level and adds the extra fields to the line.
 */
#pragma once
// Structured log lines: one JSON object a line on standard error, with time, level and message.
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace memoria::server {

class Log {
 public:
  // Ordered by severity: Write compares levels with < and uses their numbers to look up the names.
  enum class Level { Debug, Info, Warning, Error };
  explicit Log(std::ostream& out, Level min = Level::Info) : out_(out), min_(min) {}
  void Write(Level level, const std::string& message, nlohmann::json fields = nlohmann::json::object());
  void Info(const std::string& message, nlohmann::json fields = nlohmann::json::object()) {
    Write(Level::Info, message, std::move(fields));
  }
  void Warning(const std::string& message, nlohmann::json fields = nlohmann::json::object()) {
    Write(Level::Warning, message, std::move(fields));
  }
  void Error(const std::string& message, nlohmann::json fields = nlohmann::json::object()) {
    Write(Level::Error, message, std::move(fields));
  }
  void SetMinimum(Level level) { min_ = level; }

 private:
  // Held by reference, so the stream must outlive the log.
  std::ostream& out_;
  Level min_;
  std::mutex mutex_;
};

}  // namespace memoria::server
