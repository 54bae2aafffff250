#pragma once
// The game's clients of memoria-server besides the document store: the identity it issues
// (user id and bearer token, kept in the data folder), anonymous sign-in, remote values (HTTP
// fetch, activated values kept across runs) and batched analytics and crash-report uploads.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/remote/Http.h"
#include "platform/services/Analytics.h"
#include "platform/services/Auth.h"
#include "platform/services/RemoteConfig.h"

namespace memoria {

class Logger;
class MainThreadQueue;

class RemoteIdentity {
 public:
  // `baseUrl`: "http://host:port". The file keeps the identity between runs (owner-only).
  RemoteIdentity(std::string baseUrl, std::filesystem::path file);
  // The kept identity, or a new one from the server; blocking. False with `error` set when the
  // server could not be reached.
  bool Ensure(std::string& error);
  // The server no longer knows `token` (its users were lost): when it is still the kept one it
  // is dropped, so the next Ensure signs in anew. A token renewed meanwhile stays.
  void Forget(const std::string& token);
  // An authenticated call (`target` like "/v1/config"): signs in first when needed, and once
  // more when the server refuses the token as unknown. Status 0 with `error` set when no
  // identity could be had.
  HttpReply Call(const std::string& target, const std::string& body = "",
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  std::string Token() const;
  std::string UserId() const;
  const std::string& baseUrl() const { return baseUrl_; }

 private:
  std::string baseUrl_;
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::string uid_, token_;
};

// One worker thread running queued jobs in order; joined when destroyed.
class Worker {
 public:
  Worker();
  ~Worker();
  void Post(std::function<void()> job);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

class RemoteAuth : public IAuth {
 public:
  explicit RemoteAuth(std::shared_ptr<RemoteIdentity> identity) : identity_(std::move(identity)) {}
  // Completes on the worker thread, as the embedded sign-in does.
  void SignInAnonymously(Done done) override;
  // A token the server no longer knew is replaced with a new identity by whichever client met
  // the refusal first; this is the one in use.
  std::string CurrentUserId() const override { return identity_->UserId(); }

 private:
  std::shared_ptr<RemoteIdentity> identity_;
  Worker worker_;
};

// Remote values fetched from the server into a file of the data folder; everything else (the
// defaults, activation, the values kept across runs) is the file-based configuration's.
class RemoteConfigClient : public IRemoteConfig {
 public:
  RemoteConfigClient(std::shared_ptr<RemoteIdentity> identity, std::filesystem::path downloadFile, Logger& log,
                     MainThreadQueue* mainThread, FileRemoteConfig::Options options);
  void SetDefaults(const std::map<std::string, RemoteValue>& defaults, std::function<void()> done) override {
    inner_.SetDefaults(defaults, std::move(done));
  }
  void Fetch(std::function<void(bool ok)> done) override;
  FetchInfo LastFetch() const override;
  void Activate(std::function<void(bool)> done) override { inner_.Activate(std::move(done)); }
  std::int64_t GetInt(const std::string& key) const override { return inner_.GetInt(key); }
  std::string GetString(const std::string& key) const override { return inner_.GetString(key); }

 private:
  std::shared_ptr<RemoteIdentity> identity_;
  std::filesystem::path downloadFile_;
  Logger& log_;
  MainThreadQueue* mainThread_;
  FileRemoteConfig inner_;
  mutable std::mutex mutex_;
  std::optional<FetchInfo> failed_;  // the last download's failure, until one succeeds
  Worker worker_;
};

// Events and crash reports sent in batches (every 20 entries or 5 seconds); what cannot be
// sent waits for the next batch, up to 1,000 entries.
class RemoteAnalytics : public IAnalytics, public ICrashReports {
 public:
  explicit RemoteAnalytics(std::shared_ptr<RemoteIdentity> identity);
  ~RemoteAnalytics() override;  // sends what is left, once
  void LogEvent(const std::string& name, const AnalyticsParams& params) override;
  void SetUserProperty(const std::string& name, const std::string& value) override;
  void LogNonFatal(const std::string& message) override;
  void Log(const std::string& breadcrumb) override;
  void SetCustomKey(const std::string& key, const std::string& value) override;

 private:
  void Add(bool crash, nlohmann::json entry);
  void Run();
  void Send();
  std::shared_ptr<RemoteIdentity> identity_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<nlohmann::json> events_, crashes_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace memoria
