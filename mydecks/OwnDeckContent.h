#pragma once
// The content system with the player's own decks in front: their keys are served from the
// data folder (every file checked against the catalog first), every other key by the content
// system it wraps.
#include <memory>

#include "mydecks/OwnDecks.h"
#include "platform/services/ContentSystem.h"

namespace memoria::mydecks {

class OwnDeckContent : public IContentSystem {
 public:
  OwnDeckContent(Engine& engine, std::filesystem::path folder, std::shared_ptr<IContentSystem> inner,
                 std::shared_ptr<IImageCodec> codec = nullptr);

  void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) override;
  void SetHostedServicesReady() override { inner_->SetHostedServicesReady(); }
  void Prepare(const std::vector<std::string>& keys, std::function<void()> done) override { inner_->Prepare(keys, std::move(done)); }
  void DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done) override;
  void Download(const std::string& key, std::function<void(bool ok)> done) override;

  const std::shared_ptr<IContentSystem>& inner() const { return inner_; }
  // The image library new decks are imported with; null when the build has none.
  IImageCodec* codec() const { return codec_.get(); }

 private:
  Engine& engine_;
  OwnDeckStore store_;
  std::shared_ptr<IContentSystem> inner_;
  std::shared_ptr<IImageCodec> codec_;
};

// Puts own decks in front of the engine's content system (once).
void InstallOwnDeckContent(Engine& engine, std::shared_ptr<IImageCodec> codec = nullptr);
// The installed image library, or null (no own-deck content, or no library).
IImageCodec* ImageCodecOf(Engine& engine);

// The data folder's own decks.
OwnDeckStore OwnDecksOf(Engine& engine);

}  // namespace memoria::mydecks
