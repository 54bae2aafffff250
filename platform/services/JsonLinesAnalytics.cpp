/*
 * Turns each report into one JSON object stamped with wall-clock milliseconds and appends it as a
 * line to one of two files. Events and user properties go to the events file. Non-fatal messages,
 * breadcrumbs and custom keys share the crash file, where the second field's name tells them
 * apart.
 */
#include "platform/services/JsonLinesAnalytics.h"

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

namespace memoria {
namespace {

std::int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The compact dump escapes newlines inside strings, so a record stays on one line; invalid UTF-8
// is replaced instead of throwing. The ordered type keeps "time" first.
std::string Line(nlohmann::ordered_json j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

void JsonLinesAnalytics::Append(const std::filesystem::path& file, const std::string& line) {
  // One lock covers both files, so lines from different threads cannot mix.
  std::lock_guard lock(mutex_);
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

void JsonLinesAnalytics::LogEvent(const std::string& name, const AnalyticsParams& params) {
  nlohmann::ordered_json p = nlohmann::ordered_json::object();
  for (const auto& [key, value] : params) std::visit([&](const auto& v) { p[key] = v; }, value);
  Append(eventsFile_, Line({{"time", NowMillis()}, {"event", name}, {"params", p}}));
}

void JsonLinesAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
  Append(eventsFile_, Line({{"time", NowMillis()}, {"user_property", name}, {"value", value}}));
}

void JsonLinesAnalytics::LogNonFatal(const std::string& message) {
  Append(crashFile_, Line({{"time", NowMillis()}, {"non_fatal", message}}));
}

void JsonLinesAnalytics::Log(const std::string& breadcrumb) {
  Append(crashFile_, Line({{"time", NowMillis()}, {"log", breadcrumb}}));
}

void JsonLinesAnalytics::SetCustomKey(const std::string& key, const std::string& value) {
  Append(crashFile_, Line({{"time", NowMillis()}, {"key", key}, {"value", value}}));
}

}  // namespace memoria
