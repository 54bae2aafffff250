#include "platform/services/RemoteConfig.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Log.h"

namespace memoria {

void FileRemoteConfig::SetDefaults(const std::map<std::string, RemoteValue>& defaults, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    defaults_ = defaults;
  }
  if (done) done();
}

void FileRemoteConfig::Fetch(std::function<void(bool ok)> done) {
  const auto text = ReadWholeFile(file_);
  const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!text || doc.is_discarded() || !doc.is_object()) {
    {
      std::lock_guard lock(mutex_);
      last_ = {};
      last_.status = FetchInfo::Status::Failure;
      last_.reason = FetchInfo::Reason::Error;
    }
    if (done) done(false);
    return;
  }
  std::map<std::string, RemoteValue> fetched;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_number_integer()) fetched[key] = value.get<std::int64_t>();
    else if (value.is_string()) fetched[key] = value.get<std::string>();
  }
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  {
    std::lock_guard lock(mutex_);
    fetched_ = std::move(fetched);
    last_ = {};
    last_.status = FetchInfo::Status::Success;
    last_.lastFetchTime = stamp;
  }
  if (done) done(true);
}

FetchInfo FileRemoteConfig::LastFetch() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void FileRemoteConfig::Activate(std::function<void(bool)> done) {
  {
    std::lock_guard lock(mutex_);
    active_ = fetched_;
  }
  if (done) done(true);
}

std::optional<RemoteValue> FileRemoteConfig::Find(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto it = active_.find(key); it != active_.end()) return it->second;
  if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
  return std::nullopt;
}

std::int64_t FileRemoteConfig::GetInt(const std::string& key) const {
  const auto v = Find(key);
  if (!v) return 0;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return *i;
  try {
    return std::stoll(std::get<std::string>(*v));
  } catch (...) {
    return 0;
  }
}

std::string FileRemoteConfig::GetString(const std::string& key) const {
  const auto v = Find(key);
  if (!v) return {};
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  return std::to_string(std::get<std::int64_t>(*v));
}

}  // namespace memoria
