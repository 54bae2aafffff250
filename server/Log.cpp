/*
 * Turns each log call into one line of JSON and writes it to the stream. The line is built before
 * the mutex is taken, so threads wait only for the prefix, the text and the flush, and their lines
 * do not mix. Two helpers stand apart: one masks passwords in connection strings by pattern, the
 * other compares a descriptor's device and inode with the pair in JOURNAL_STREAM.
 */
#include "server/Log.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace memoria::server {

void Log::Write(Level level, const std::string& message, nlohmann::json fields) {
  if (level < min_) return;
  static constexpr const char* kNames[] = {"debug", "info", "warning", "error"};
  static constexpr const char* kPriorities[] = {"<7>", "<6>", "<4>", "<3>"};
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
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  // Invalid UTF-8 becomes the replacement character, where the default handler would throw out of
  // the log call. Newlines inside strings are escaped, so an entry stays on one line.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  if (priorityPrefix_) out_ << kPriorities[int(level)];
  out_ << text << '\n';
  out_.flush();
}

std::string HidePassword(const std::string& conninfo) {
  // The quoted form is tried before the bare one, so a value with spaces goes whole: password='a
  // b' host=db becomes password=*** host=db.
  static const std::regex kKeyValue(R"((password\s*=\s*)('(\\.|[^'\\])*'|\S+))", std::regex::icase);
  static const std::regex kUri(R"((://[^:/@]*:)[^@]*@)");
  return std::regex_replace(std::regex_replace(conninfo, kKeyValue, "$1***"), kUri, "$1***@");
}

bool Log::IsJournalStream(int fd) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device && static_cast<unsigned long long>(st.st_ino) == inode;
}

}  // namespace memoria::server
