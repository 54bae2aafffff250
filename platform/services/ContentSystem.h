#pragma once
// The downloadable-content system: picture sets published under a deck key. The embedded one
// serves the decks found under the resource roots ("Temas/<key>"), answering in a later frame.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Resources.h"

namespace memoria {

class Engine;

class IContentSystem {
 public:
  using Pictures = std::vector<SpritePtr>;
  virtual ~IContentSystem() = default;
  // nullopt when the key has no pictures (or they could not be fetched).
  virtual void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) = 0;
};

class ResourceContentSystem : public IContentSystem {
 public:
  explicit ResourceContentSystem(Engine& engine) : engine_(engine) {}
  void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) override;

 private:
  Engine& engine_;
};

}  // namespace memoria
