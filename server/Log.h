#pragma once
// Structured log lines: one JSON object a line on standard error, with time, level and message.
// Under systemd each line also starts with its syslog priority ("<6>" for info), which journald
// takes off and keeps as the entry's priority (`journalctl -p warning` then works).
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace memoria::server {

class Log {
 public:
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
  void SetPriorityPrefix(bool on) { priorityPrefix_ = on; }
  // True when `fd` is the stream systemd connected to the journal (JOURNAL_STREAM names it).
  static bool IsJournalStream(int fd);

 private:
  std::ostream& out_;
  Level min_;
  bool priorityPrefix_ = false;
  std::mutex mutex_;
};

// A libpq connection string (key=value or URI) with its password replaced by ***, for the log.
std::string HidePassword(const std::string& conninfo);

}  // namespace memoria::server
