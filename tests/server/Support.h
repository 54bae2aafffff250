#pragma once
// A real memoria-server in the test process, signed-in clients of it, and waits with time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/DocumentStore.h"
#include "server/Log.h"
#include "server/Server.h"
#include "server/Storage.h"

namespace memoria::testing {

inline constexpr auto kWait = std::chrono::seconds(20);

struct HttpAnswer {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;
};
// One HTTP request to 127.0.0.1:port; `token` empty sends no Authorization header.
HttpAnswer Http(std::uint16_t port, const std::string& method, const std::string& target, const std::string& token = "",
                const std::string& body = "");
// The same from the loopback address `source` (127.0.0.2, say): another client as the server sees it.
HttpAnswer HttpFrom(const std::string& source, std::uint16_t port, const std::string& method, const std::string& target,
                    const std::string& token = "", const std::string& body = "",
                    const std::map<std::string, std::string>& headers = {});

struct Identity {
  std::string uid, token;
};
Identity SignIn(std::uint16_t port);

// A server on a free loopback port over the given storage.
class TestServer {
 public:
  explicit TestServer(std::shared_ptr<server::IStorage> storage, server::ServerConfig config = Defaults());
  ~TestServer();
  static server::ServerConfig Defaults();
  std::uint16_t port() const { return server_->Port(); }
  server::Server& get() { return *server_; }
  server::IStorage& storage() { return *storage_; }
  void Stop() { server_->Stop(); }

 private:
  std::ostringstream logText_;
  server::Log log_{logText_};
  std::shared_ptr<server::IStorage> storage_;
  std::unique_ptr<server::Server> server_;
};

// Snapshots collected from a listener, waited for by count.
class Collector {
 public:
  std::function<void(const DocSnapshot&)> Callback() {
    return [this](const DocSnapshot& s) {
      std::lock_guard lock(mutex_);
      seen_.push_back(s);
      cv_.notify_all();
    };
  }
  // The first `count` snapshots, once they have come (fails the test on a time-out).
  std::vector<DocSnapshot> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    const bool ok = cv_.wait_for(lock, kWait, [&] { return seen_.size() >= count; });
    EXPECT_TRUE(ok) << "waited for " << count << " snapshots, got " << seen_.size();
    return seen_;
  }
  std::vector<DocSnapshot> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<DocSnapshot> seen_;
};

// Blocking forms of the store's operations.
DocResult SetNow(IDocumentStore& store, const std::string& path, DocFields fields);
DocResult UpdateNow(IDocumentStore& store, const std::string& path, DocFields fields);
DocResult DeleteNow(IDocumentStore& store, const std::string& path);
std::pair<DocResult, DocSnapshot> GetNow(IDocumentStore& store, const std::string& path);
std::pair<DocResult, std::vector<DocSnapshot>> QueryNow(IDocumentStore& store, const std::string& collection,
                                                        const std::string& field, DocValue value, int limit);
DocResult TransactNow(IDocumentStore& store, std::function<bool(IDocTransaction&)> body);

// The documents of one online match, as honest clients write them.
DocFields QueueEntry(const std::string& uid, int avatar);
// A 5x4 board whose pairs are (0,0)-(1,0), (2,0)-(3,0), (4,0)-(0,1)...: cells k and k+1 of the
// column-by-column order hold the same motif for even k.
std::string PairedBoard();
// The join transaction: claims `entry` for `uid` with a new game `key`; `claimed` tells whether
// the committed attempt wrote.
std::function<bool(IDocTransaction&)> JoinBody(const std::string& entry, const std::string& uid, const std::string& key,
                                               std::shared_ptr<std::atomic<bool>> claimed);
std::string NewGameKey();

}  // namespace memoria::testing
