#pragma once
// Remote configuration: defaults registered in code, values fetched and then activated. The
// embedded implementation reads its "fetched" values from a bundled JSON file and keeps the
// last activated values in the data folder, so a later run starts from them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace memoria {

class INetwork;
class Logger;
class MainThreadQueue;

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

// Values from a JSON object file ({"partidas_rate": 10, ...}); a missing or bad file is a
// failed fetch, and so is a fetch without network. Completions come in a later frame.
class FileRemoteConfig : public IRemoteConfig {
 public:
  struct Options {
    std::filesystem::path cacheFile;                  // activated values kept across runs; empty: none
    std::map<std::string, std::string> overrides;     // the player's --remote-value, over the file
    std::shared_ptr<const INetwork> network;          // none: always reachable
  };
  FileRemoteConfig(std::filesystem::path file, Logger& log, MainThreadQueue* mainThread = nullptr, Options options = {});

  void SetDefaults(const std::map<std::string, RemoteValue>& defaults, std::function<void()> done) override;
  void Fetch(std::function<void(bool ok)> done) override;
  FetchInfo LastFetch() const override;
  void Activate(std::function<void(bool)> done) override;
  std::int64_t GetInt(const std::string& key) const override;
  std::string GetString(const std::string& key) const override;

  // Tests: fetches are refused as throttled (until the given text) while set.
  void SetThrottledUntil(std::optional<std::string> until) {
    std::lock_guard lock(mutex_);
    throttledUntil_ = std::move(until);
  }

 private:
  void Deliver(std::function<void()> action);
  void LoadCache();
  void SaveCache(const std::map<std::string, RemoteValue>& values);
  std::optional<RemoteValue> Find(const std::string& key) const;
  std::filesystem::path file_;
  Logger& log_;
  mutable std::mutex mutex_;  // the values and the fetch record: a background load reads them
  MainThreadQueue* mainThread_;
  Options options_;
  std::map<std::string, RemoteValue> defaults_, fetched_, active_;
  FetchInfo last_;
  std::optional<std::string> throttledUntil_;
};

}  // namespace memoria
