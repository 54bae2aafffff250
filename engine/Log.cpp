/*
 * Filters messages by level and hands them to a replaceable sink, standard error at first. Write,
 * SetSink and SetMinimumLevel share one mutex, so a sink is not swapped while Write is running it.
 * LogCapture installs itself as the sink and keeps copies of the lines under its own mutex for
 * later queries.
 */
#include "engine/Log.h"

#include <cstdio>

namespace memoria {

std::string_view ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

Logger::Logger()
    : sink_([](LogLevel level, std::string_view message) {
        // A string_view need not end in a zero byte, so its length is passed as the precision.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(ToString(level).size()), ToString(level).data(),
                     static_cast<int>(message.size()), message.data());
      }) {}

void Logger::Write(LogLevel level, std::string_view message) {
  std::lock_guard lock(mutex_);
  if (level < minimum_ || !sink_) return;
  // Runs with the mutex held, so a sink must not call back into this logger.
  sink_(level, message);
}

void Logger::SetSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void Logger::SetMinimumLevel(LogLevel level) {
  std::lock_guard lock(mutex_);
  minimum_ = level;
}

Logger& DefaultLogger() {
  static Logger logger;
  return logger;
}

LogCapture::LogCapture(Logger& logger) : logger_(logger) {
  logger_.SetSink([this](LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    // The view is copied because it need not outlive the call.
    lines_.push_back({level, std::string(text)});
  });
}

// The sink holds this object's address, so it is dropped before the members go. The logger is
// silent afterwards: the earlier sink is not restored.
LogCapture::~LogCapture() { logger_.SetSink(nullptr); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& line : lines_) n += line.level == level ? 1 : 0;
  return n;
}

}  // namespace memoria
