#pragma once
// Developer log with three levels. Each Engine owns a Logger; code that runs without an
// engine (command-line tools, codecs) takes a Logger& or uses DefaultLogger().
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace memoria {

enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level);

class Logger {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  Logger();  // writes to standard error

  void Info(std::string_view message) { Write(LogLevel::Info, message); }
  void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  void Error(std::string_view message) { Write(LogLevel::Error, message); }

  template <class... Args>
  void Infof(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(LogLevel::Info, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  void Warningf(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(pattern, std::forward<Args>(args)...));
  }
  template <class... Args>
  void Errorf(fmt::format_string<Args...> pattern, Args&&... args) {
    Write(LogLevel::Error, fmt::format(pattern, std::forward<Args>(args)...));
  }

  // Thread-safe: services log from their worker threads.
  void Write(LogLevel level, std::string_view message);

  // Replaces the output (nullptr silences it).
  void SetSink(Sink sink);
  // Messages below this level are dropped before they reach the sink.
  void SetMinimumLevel(LogLevel level);

 private:
  std::mutex mutex_;
  Sink sink_;
  LogLevel minimum_ = LogLevel::Info;
};

Logger& DefaultLogger();

// Collects log lines; tests use it to check that an error was reported.
class LogCapture {
 public:
  explicit LogCapture(Logger& logger);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  std::vector<Line> Lines() const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  std::size_t Count(LogLevel level) const;

 private:
  Logger& logger_;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace memoria
