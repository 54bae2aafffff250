/*
 * Serves both reporting interfaces from one object, so a single instance can fill both roles and
 * its events and crash records share one lock.
 */
#pragma once
// Analytics events and crash reports appended as JSON lines to files in the data folder.
#include <filesystem>
#include <mutex>

#include "platform/services/Analytics.h"

namespace memoria {

class JsonLinesAnalytics : public IAnalytics, public ICrashReports {
 public:
  // Only stores the paths: a file is created by the first line appended to it, and its folder must
  // exist by then.
  JsonLinesAnalytics(std::filesystem::path eventsFile, std::filesystem::path crashFile)
      : eventsFile_(std::move(eventsFile)), crashFile_(std::move(crashFile)) {}

  void LogEvent(const std::string& name, const AnalyticsParams& params) override;
  void SetUserProperty(const std::string& name, const std::string& value) override;
  void LogNonFatal(const std::string& message) override;
  void Log(const std::string& breadcrumb) override;
  void SetCustomKey(const std::string& key, const std::string& value) override;

 private:
  // Takes the lock itself, so a caller must not already hold `mutex_`.
  void Append(const std::filesystem::path& file, const std::string& line);
  std::filesystem::path eventsFile_, crashFile_;
  std::mutex mutex_;
};

}  // namespace memoria
