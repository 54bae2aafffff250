#pragma once
// Deck downloads from memoria-server into the device's cache. The catalog comes from the
// server once a run (kept in the cache, so decks downloaded before still play offline); each
// picture is fetched over HTTP and checked against the catalog's size and SHA-256 before the
// deck is moved into the cache in one step. A file that differs fails the download and leaves
// nothing behind.
#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/remote/RemoteServices.h"
#include "platform/services/DeckCache.h"

namespace memoria {

class RemoteContentSystem : public DeckCache {
 public:
  RemoteContentSystem(Engine& engine, std::shared_ptr<RemoteIdentity> identity, std::filesystem::path cache,
                      std::shared_ptr<const INetwork> network);

  void Prepare(const std::vector<std::string>& keys, std::function<void()> done) override;
  void DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done) override;
  void Download(const std::string& key, std::function<void(bool ok)> done) override;

  // Files fetched from the server so far (the catalog included).
  int fetches() const { return fetches_; }

 private:
  // Fetches the catalog once a run, then `then` on the main thread; offline, `then` at once.
  void EnsureCatalog(std::function<void()> then);
  // Worker thread only.
  std::optional<std::string> Fetch(const std::string& path, std::string& error);

  std::shared_ptr<RemoteIdentity> identity_;
  std::filesystem::path cache_;
  bool fetched_ = false;
  std::atomic<int> fetches_{0};
  // Main-thread completions check it: the system may be gone when they run.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Last: its thread is joined before the members above go.
  Worker worker_;
};

}  // namespace memoria
