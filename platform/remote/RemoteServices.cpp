/*
 * Talks to the server over HTTP on behalf of sign-in, remote configuration and analytics, which
 * share one RemoteIdentity. Requests that need a token go through RemoteIdentity::Call, which
 * obtains one through Ensure and retries once after a 401. Sign-in and configuration jobs run on a
 * Worker thread, while RemoteAnalytics has its own thread that drains two queues filled by Add. A
 * fetched configuration is written to a file and then handed to the file-based configuration.
 * Network calls block, so they are made on these threads and outside the queue locks.
 */
#include "platform/remote/RemoteServices.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "platform/remote/Http.h"

namespace memoria {

using nlohmann::json;

namespace {
// Writes to a sibling ".tmp" file and renames it over the target, so a reader finds the old text
// or the new one, not half of either. A directory that could not be created shows up as a failed
// stream, hence false.
bool WriteAtomically(const std::filesystem::path& file, const std::string& text, bool ownerOnly) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const auto tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  // The mode is set before the rename, so the file is already owner-only when it takes its final
  // name.
  if (ownerOnly) ::chmod(tmp.c_str(), 0600);
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Visiting the variant stores each value under its own JSON type instead of as text. Starting from
// an object makes empty parameters "{}" and not null.
json ParamsJson(const AnalyticsParams& params) {
  json out = json::object();
  for (const auto& [name, value] : params) std::visit([&](const auto& v) { out[name] = v; }, value);
  return out;
}
}  // namespace

RemoteIdentity::RemoteIdentity(std::string baseUrl, std::filesystem::path file)
    : baseUrl_(std::move(baseUrl)), file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  // Parsing without exceptions: a missing or corrupt file yields a discarded value, which is not
  // an object, so both fields stay empty and the first Ensure signs in.
  auto kept = json::parse(in, nullptr, false);
  // An identity is only good for the server that issued it.
  if (kept.is_object() && kept.value("server", "") == baseUrl_) {
    uid_ = kept.value("uid", "");
    token_ = kept.value("token", "");
  }
}

// The mutex is held through the request, so threads that arrive together wait and share one new
// identity instead of each creating a user. Token and UserId wait too while a sign-in is under
// way.
bool RemoteIdentity::Ensure(std::string& error) {
  std::lock_guard lock(mutex_);
  if (!uid_.empty() && !token_.empty()) return true;
  auto reply = HttpCall(baseUrl_ + "/v1/signin", "", "", std::chrono::milliseconds(10000), true);
  if (reply.status != 200) {
    error = reply.status ? "sign-in refused (HTTP " + std::to_string(reply.status) + ")" : "no answer: " + reply.error;
    return false;
  }
  auto answer = json::parse(reply.body, nullptr, false);
  if (!answer.is_object() || !answer.contains("uid") || !answer.contains("token") || !answer["uid"].is_string() ||
      !answer["token"].is_string()) {
    error = "malformed sign-in answer";
    return false;
  }
  uid_ = answer["uid"].get<std::string>();
  token_ = answer["token"].get<std::string>();
  // The result is not checked: if the write fails, the identity still serves this run from memory.
  WriteAtomically(file_, json{{"server", baseUrl_}, {"uid", uid_}, {"token", token_}}.dump(), true);
  return true;
}

// Clears the memory only; the file keeps the old identity until the next successful Ensure
// replaces it.
void RemoteIdentity::Forget(const std::string& token) {
  std::lock_guard lock(mutex_);
  if (token.empty() || token != token_) return;
  uid_.clear();
  token_.clear();
}

HttpReply RemoteIdentity::Call(const std::string& target, const std::string& body, std::chrono::milliseconds timeout) {
  HttpReply reply;
  // A first 401 drops the token, so the second pass signs in again and repeats the request. A
  // second 401 goes back to the caller as the reply.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    if (!Ensure(error)) {
      reply = HttpReply{};
      reply.error = error;
      return reply;
    }
    // A copy of the token actually sent, so that Forget can tell whether another thread has
    // replaced it since.
    const std::string token = Token();
    reply = HttpCall(baseUrl_ + target, token, body, timeout);
    if (reply.status != 401) return reply;
    Forget(token);
  }
  return reply;
}

std::string RemoteIdentity::Token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

std::string RemoteIdentity::UserId() const {
  std::lock_guard lock(mutex_);
  return uid_;
}

// The thread member is declared last in the class, so the mutex, the queue and the stop flag exist
// before this loop first touches them.
Worker::Worker()
    : thread_([this] {
        std::unique_lock lock(mutex_);
        for (;;) {
          cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
          // Reached with an empty queue only when stopping, so jobs posted before destruction
          // still run before the join returns.
          if (jobs_.empty()) return;
          auto job = std::move(jobs_.front());
          jobs_.pop_front();
          // Released while the job runs, so Post does not wait for it and a job may itself post
          // another.
          lock.unlock();
          job();
          lock.lock();
        }
      }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Worker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void RemoteAuth::SignInAnonymously(Done done) {
  // The job holds its own reference to the identity and does not touch this object.
  worker_.Post([identity = identity_, done = std::move(done)] {
    std::string error;
    SignInResult result;
    if (identity->Ensure(error)) {
      result.outcome = SignInResult::Outcome::Success;
      result.userId = identity->UserId();
    } else {
      result.outcome = SignInResult::Outcome::Faulted;
      result.error = error;
    }
    if (done) done(std::move(result));
  });
}

// The path is copied into downloadFile_ before inner_ takes it by move, so both name the same
// file: what Fetch writes is what inner_ is configured with. The worker is declared last and so
// destroyed first, finishing its jobs while the members they use still exist.
RemoteConfigClient::RemoteConfigClient(std::shared_ptr<RemoteIdentity> identity, std::filesystem::path downloadFile,
                                       Logger& log, MainThreadQueue* mainThread, FileRemoteConfig::Options options)
    : identity_(std::move(identity)), downloadFile_(downloadFile), log_(log), mainThread_(mainThread),
      inner_(std::move(downloadFile), log, mainThread, std::move(options)) {}

void RemoteConfigClient::Fetch(std::function<void(bool ok)> done) {
  worker_.Post([this, done = std::move(done)]() mutable {
    const HttpReply reply = identity_->Call("/v1/config");
    const auto values = json::parse(reply.body, nullptr, false);
    // A download counts only if the status is 200, the body is a JSON object and it reached the
    // disk; otherwise the previous file stays in place.
    if (reply.status == 200 && values.is_object() && WriteAtomically(downloadFile_, reply.body, false)) {
      {
        std::lock_guard lock(mutex_);
        // Cleared before delegating, so LastFetch answers from inner_ again.
        failed_.reset();
      }
      return inner_.Fetch(std::move(done));
    }
    log_.Warning("No se pudo obtener la configuración remota del servidor");
    {
      std::lock_guard lock(mutex_);
      FetchInfo info;
      info.status = FetchInfo::Status::Failure;
      info.reason = FetchInfo::Reason::Error;
      failed_ = info;
    }
    auto fail = [done = std::move(done)] {
      if (done) done(false);
    };
    // With a queue the failure callback is handed to it; without one it runs here, on the worker
    // thread.
    if (mainThread_)
      mainThread_->Enqueue(std::move(fail));
    else
      fail();
  });
}

FetchInfo RemoteConfigClient::LastFetch() const {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return *failed_;
  }
  return inner_.LastFetch();
}

RemoteAnalytics::RemoteAnalytics(std::shared_ptr<RemoteIdentity> identity)
    : identity_(std::move(identity)), thread_([this] { Run(); }) {}

RemoteAnalytics::~RemoteAnalytics() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

// Past 1,000 entries the oldest are dropped. The sender is woken from 20 entries on; fewer wait
// for its five-second timeout.
void RemoteAnalytics::Add(bool crash, json entry) {
  entry["time"] = NowMicros();
  std::lock_guard lock(mutex_);
  auto& queue = crash ? crashes_ : events_;
  queue.push_back(std::move(entry));
  while (queue.size() > 1000) queue.pop_front();
  if (queue.size() >= 20) cv_.notify_one();
}

void RemoteAnalytics::LogEvent(const std::string& name, const AnalyticsParams& params) {
  Add(false, {{"type", "event"}, {"name", name}, {"params", ParamsJson(params)}});
}
void RemoteAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
  Add(false, {{"type", "user_property"}, {"name", name}, {"value", value}});
}
void RemoteAnalytics::LogNonFatal(const std::string& message) { Add(true, {{"type", "non_fatal"}, {"message", message}}); }
void RemoteAnalytics::Log(const std::string& breadcrumb) { Add(true, {{"type", "log"}, {"message", breadcrumb}}); }
void RemoteAnalytics::SetCustomKey(const std::string& key, const std::string& value) {
  Add(true, {{"type", "custom_key"}, {"key", key}, {"value", value}});
}

void RemoteAnalytics::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return stop_ || events_.size() >= 20 || crashes_.size() >= 20; });
    // Read before unlocking: if the stop arrives during Send, this is still false, and the next
    // turn makes one more pass for what was added meanwhile.
    const bool last = stop_;  // what was logged before the end still goes, once
    // Send locks the same mutex, so it must be free here.
    lock.unlock();
    Send();
    lock.lock();
    if (last) return;
  }
}

// Takes up to 500 entries from each queue per pass, events first. With 700 waiting, 500 go now and
// the other 200 satisfy the next wait at once.
void RemoteAnalytics::Send() {
  for (bool crash : {false, true}) {
    json batch = json::array();
    {
      std::lock_guard lock(mutex_);
      auto& queue = crash ? crashes_ : events_;
      while (!queue.empty() && batch.size() < 500) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    if (batch.empty()) continue;
    // No lock is held during the upload, so logging calls do not wait for the network.
    const HttpReply reply =
        identity_->Call(crash ? "/v1/crashes" : "/v1/analytics", batch.dump(), std::chrono::milliseconds(5000));
    if (reply.status == 200) continue;
    // Not sent: back in front, for the next batch.
    std::lock_guard lock(mutex_);
    // Pushing to the front in reverse restores the order: 1, 2, 3 go back as 3, 2, 1. Entries
    // added during the upload stay behind them and are the first cut by the limit: 500 returned
    // plus 700 new loses the last 200.
    auto& queue = crash ? crashes_ : events_;
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue.push_front(std::move(*it));
    while (queue.size() > 1000) queue.pop_back();
  }
}

}  // namespace memoria
