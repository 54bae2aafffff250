#pragma once
// The embedded downloadable-content system: the published content folder (catalog.json with
// each deck's files, sizes and SHA-256) stands for the hosted storage, a folder in the data
// folder for the device's cache. A download copies a deck in a later frame, checks every file
// against its hash, and moves the deck into the cache in one step, so a deck is either all
// there or not there at all.
#include <filesystem>
#include <map>
#include <memory>

#include "platform/services/ContentSystem.h"

namespace memoria {

class DeckCache : public ResourceContentSystem {
 public:
  struct File {
    std::string name;
    std::int64_t size = 0;
    std::string sha256;
  };
  struct Deck {
    std::string folder;  // relative to the hosted folder
    std::string sha256;  // over the file list
    std::vector<File> files;
  };

  // The decks of a catalog.json: nullopt when it is not a catalog; entries that are not plain
  // (a key or file name that could leave the cache, a folder that climbs) are left out and
  // their keys added to `refused`.
  static std::optional<std::map<std::string, Deck>> ParseCatalog(std::string_view text,
                                                                 std::vector<std::string>* refused = nullptr);

  DeckCache(Engine& engine, std::filesystem::path hosted, std::filesystem::path cache, std::shared_ptr<const INetwork> network);

  void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) override;
  void SetHostedServicesReady() override { hostedReady_ = true; }
  void Prepare(const std::vector<std::string>& keys, std::function<void()> done) override;
  void DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done) override;
  void Download(const std::string& key, std::function<void(bool ok)> done) override;

  // The deck's files are all in the cache, as the catalog lists them.
  bool Cached(const std::string& key) const;
  const std::filesystem::path& cacheFolder() const { return cache_; }
  int downloads() const { return downloads_; }

  // One file of the hosted storage, by its path there; nullopt with `error` set when it
  // cannot be had.
  using Fetch = std::function<std::optional<std::string>(const std::string& path, std::string& error)>;
  // Fetches a deck file by file into a partial folder of `cache`, checks each file against
  // the catalog's size and SHA-256, and moves the deck in place in one step; on any failure
  // nothing of it is left. Touches only `cache`: safe on any thread.
  static bool StoreVerified(const std::filesystem::path& cache, const std::string& key, const Deck& deck,
                            const Fetch& fetch, std::string& error);

 protected:
  // The catalog, read once from the hosted folder.
  bool LoadCatalog();
  // A catalog had another way replaces the one in use.
  void UseCatalog(std::map<std::string, Deck> catalog);
  const Deck* Find(const std::string& key) const;
  bool hostedReady() const { return hostedReady_; }
  const std::shared_ptr<const INetwork>& network() const { return network_; }
  void CountDownload() { ++downloads_; }

 private:
  std::filesystem::path hosted_, cache_;
  std::shared_ptr<const INetwork> network_;
  std::map<std::string, Deck> catalog_;
  bool catalogLoaded_ = false;
  bool hostedReady_ = false;
  int downloads_ = 0;
};

// SHA-256 of bytes, in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

}  // namespace memoria
