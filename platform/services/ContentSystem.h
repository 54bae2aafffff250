#pragma once
// The downloadable-content system: picture sets published under a deck key. Built-in decks are
// served from the resources ("Temas/<key>"); downloadable ones are sized, downloaded into the
// device's cache and loaded from there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Resources.h"

namespace memoria {

class Engine;
class INetwork;

class IContentSystem {
 public:
  using Pictures = std::vector<SpritePtr>;
  virtual ~IContentSystem() = default;
  // nullopt when the key has no pictures (or they could not be fetched).
  virtual void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) = 0;

  // The hosted services are set up: downloads may start.
  virtual void SetHostedServicesReady() {}
  // Storage locations of the keys are known; completion in a later frame.
  virtual void Prepare(const std::vector<std::string>& keys, std::function<void()> done);
  // Bytes still to download for a key (0 or less: everything is here); nullopt: the size
  // could not be had.
  virtual void DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done);
  // Downloads a key's pictures into the cache; false when it failed (nothing half-written stays).
  virtual void Download(const std::string& key, std::function<void(bool ok)> done);
};

// Keys are deck names, never paths.
bool IsPlainContentKey(const std::string& key);

// Built-in decks from the resources only; nothing can be downloaded.
class ResourceContentSystem : public IContentSystem {
 public:
  explicit ResourceContentSystem(Engine& engine) : engine_(engine) {}
  void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) override;

 protected:
  Engine& engine_;
};

}  // namespace memoria
