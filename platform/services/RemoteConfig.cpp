/*
 * Keeps defaults, fetched values and active values in three maps, and answers lookups from the
 * active map first and the defaults second. Fetch fills only the fetched map, from a JSON file
 * with the overrides laid on top; lookups don't see the result until Activate copies it to the
 * active map, which is then written to the cache file. The constructor loads that cache back into
 * the active map. One mutex guards the maps and the fetch record, while file access and callbacks
 * happen outside it.
 */
#include "platform/services/RemoteConfig.h"

#include <charconv>
#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "platform/services/Device.h"

namespace memoria {
namespace {

// An override's text: a whole decimal number is an integer, anything else a string.
RemoteValue ValueOfText(const std::string& text) {
  // The number must reach the end of the text: "10" gives the integer 10, while "10x", "+5" and a
  // number too big for 64 bits stay strings.
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (!text.empty() && ec == std::errc() && ptr == end) return value;
  return text;
}

std::map<std::string, RemoteValue> ValuesOf(const nlohmann::json& doc) {
  std::map<std::string, RemoteValue> out;
  for (const auto& [key, value] : doc.items()) {
    // Fractions, booleans, nulls and nested values are dropped without failing the rest, so a
    // lookup of such a key goes on to the defaults.
    if (value.is_number_integer()) out[key] = value.get<std::int64_t>();
    else if (value.is_string()) out[key] = value.get<std::string>();
  }
  return out;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp;
}

}  // namespace

FileRemoteConfig::FileRemoteConfig(std::filesystem::path file, Logger& log, MainThreadQueue* mainThread, Options options)
    : file_(std::move(file)), log_(log), mainThread_(mainThread), options_(std::move(options)) {
  LoadCache();
}

void FileRemoteConfig::LoadCache() {
  if (options_.cacheFile.empty()) return;
  RemoveStaleTemporaries(options_.cacheFile);
  ReadFailure failure = ReadFailure::None;
  const auto text = ReadWholeFile(options_.cacheFile, kReadLimitBytes, &failure);
  // Nothing there, or a link that leads nowhere: no values kept yet. Anything else that cannot
  // be read (a file this user may not open, a folder, a device) is set aside, never written
  // over as if absent.
  if (!text && failure == ReadFailure::Absent) return;
  // A file that could not be read becomes a discarded document, which is also what the
  // non-throwing parse gives for malformed text, so the test below handles both.
  const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
  // The cache holds whole numbers and strings only: any other member is another file's content.
  const auto wrongMember = [](const nlohmann::json& d) {
    for (const auto& [key, value] : d.items())
      if (!value.is_number_integer() && !value.is_string()) return true;
    return false;
  };
  if (doc.is_discarded() || !doc.is_object() || wrongMember(doc)) {
    const auto aside = SetAsideBadFile(options_.cacheFile);
    log_.Warningf("Valores remotos guardados ilegibles; se usan los predeterminados (archivo apartado en {})", aside.string());
    return;
  }
  std::lock_guard lock(mutex_);
  active_ = ValuesOf(doc);
}

void FileRemoteConfig::SaveCache(const std::map<std::string, RemoteValue>& values) {
  if (options_.cacheFile.empty()) return;
  // Each value is stored under its own JSON type, so the string "10" comes back from the cache as
  // a string and not as a number.
  nlohmann::json doc = nlohmann::json::object();
  // No structured binding here: the fuzz build's clang cannot capture one in a lambda.
  for (const auto& entry : values) std::visit([&](const auto& v) { doc[entry.first] = v; }, entry.second);
  if (const std::string error = WriteFileAtomically(options_.cacheFile, doc.dump(1)); !error.empty())
    log_.Errorf("No se pudieron guardar los valores remotos: {}", error);
}

// Callers release mutex_ before they get here: without a queue the action runs at once on this
// thread, and a callback that reads a value would lock the same non-recursive mutex again.
void FileRemoteConfig::Deliver(std::function<void()> action) {
  if (mainThread_) mainThread_->Enqueue(std::move(action));
  else action();
}

void FileRemoteConfig::SetDefaults(const std::map<std::string, RemoteValue>& defaults, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    defaults_ = defaults;
  }
  Deliver([done = std::move(done)] {
    if (done) done();
  });
}

void FileRemoteConfig::Fetch(std::function<void(bool ok)> done) {
  FetchInfo info;
  std::optional<std::string> throttled;
  {
    std::lock_guard lock(mutex_);
    throttled = throttledUntil_;
  }
  std::optional<std::map<std::string, RemoteValue>> fetched;
  if (throttled) {
    info.status = FetchInfo::Status::Failure;
    info.reason = FetchInfo::Reason::Throttled;
    info.throttledUntil = *throttled;
  } else if (options_.network && !options_.network->Reachable()) {
    info.status = FetchInfo::Status::Failure;
    info.reason = FetchInfo::Reason::Error;
  } else {
    const auto text = ReadWholeFile(file_);
    const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!text || doc.is_discarded() || !doc.is_object()) {
      info.status = FetchInfo::Status::Failure;
      info.reason = FetchInfo::Reason::Error;
    } else {
      fetched = ValuesOf(doc);
      // Overrides go in after the file's values, so they win and can add keys the file lacks. When
      // the file is missing or malformed the fetch fails and they are not applied.
      for (const auto& [key, value] : options_.overrides) (*fetched)[key] = ValueOfText(value);
      info.status = FetchInfo::Status::Success;
      info.lastFetchTime = Now();
    }
  }
  const bool ok = info.status == FetchInfo::Status::Success;
  {
    std::lock_guard lock(mutex_);
    // A failed fetch leaves the values of the last good one in place, though the fetch record is
    // replaced either way.
    if (fetched) fetched_ = std::move(*fetched);
    last_ = std::move(info);
  }
  Deliver([done = std::move(done), ok] {
    if (done) done(ok);
  });
}

FetchInfo FileRemoteConfig::LastFetch() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void FileRemoteConfig::Activate(std::function<void(bool)> done) {
  std::map<std::string, RemoteValue> values;
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    // Compared before the copy, since afterwards the two maps are equal. `values` lets the cache
    // be written without holding the lock.
    changed = active_ != fetched_;
    active_ = fetched_;
    values = active_;
  }
  SaveCache(values);
  Deliver([done = std::move(done), changed] {
    if (done) done(changed);
  });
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
  const std::string& s = std::get<std::string>(*v);
  std::int64_t value = 0;
  // A string counts as a number only when all of it is one: "12" gives 12, while "12 " and "" give
  // 0, the same as a missing key.
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size() ? value : 0;
}

std::string FileRemoteConfig::GetString(const std::string& key) const {
  const auto v = Find(key);
  if (!v) return {};
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  return std::to_string(std::get<std::int64_t>(*v));
}

}  // namespace memoria
