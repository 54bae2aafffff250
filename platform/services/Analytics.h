#pragma once
// Analytics events with parameters, a user property, and crash reports (non-fatal errors,
// breadcrumbs, custom keys). Fire and forget: callers never depend on the outcome.
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace memoria {

using AnalyticsValue = std::variant<std::int64_t, double, std::string>;
using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  virtual void LogEvent(const std::string& name, const AnalyticsParams& params = {}) = 0;
  virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

class ICrashReports {
 public:
  virtual ~ICrashReports() = default;
  virtual void LogNonFatal(const std::string& message) = 0;
  virtual void Log(const std::string& breadcrumb) = 0;
  virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
};

}  // namespace memoria
