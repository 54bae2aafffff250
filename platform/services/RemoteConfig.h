#pragma once
// Remote configuration: defaults registered in code, values fetched and then activated. The
// embedded implementation reads its "fetched" values from a bundled JSON file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace memoria {

class Logger;

using RemoteValue = std::variant<std::int64_t, std::string>;

struct FetchInfo {
  enum class Status { Success, Failure, Pending } status = Status::Pending;
  enum class Reason { None, Throttled, Error } reason = Reason::None;
  std::string throttledUntil;
  std::string lastFetchTime;
};

class IRemoteConfig {
 public:
  virtual ~IRemoteConfig() = default;
  virtual void SetDefaults(const std::map<std::string, RemoteValue>& defaults, std::function<void()> done) = 0;
  // Completion on the main thread; `ok` false when the fetch itself failed.
  virtual void Fetch(std::function<void(bool ok)> done) = 0;
  virtual FetchInfo LastFetch() const = 0;
  virtual void Activate(std::function<void(bool)> done) = 0;
  // Any thread: the background load reads a value while the main thread may be activating.
  virtual std::int64_t GetInt(const std::string& key) const = 0;
  virtual std::string GetString(const std::string& key) const = 0;
};

// Values from a JSON object file ({"partidas_rate": 10, ...}); a missing or bad file is a failed fetch.
class FileRemoteConfig : public IRemoteConfig {
 public:
  FileRemoteConfig(std::filesystem::path file, Logger& log) : file_(std::move(file)), log_(log) {}
  void SetDefaults(const std::map<std::string, RemoteValue>& defaults, std::function<void()> done) override;
  void Fetch(std::function<void(bool ok)> done) override;
  FetchInfo LastFetch() const override;
  void Activate(std::function<void(bool)> done) override;
  std::int64_t GetInt(const std::string& key) const override;
  std::string GetString(const std::string& key) const override;

 private:
  std::optional<RemoteValue> Find(const std::string& key) const;
  std::filesystem::path file_;
  Logger& log_;
  mutable std::mutex mutex_;  // the values and the fetch record
  std::map<std::string, RemoteValue> defaults_, fetched_, active_;
  FetchInfo last_;
};

}  // namespace memoria
