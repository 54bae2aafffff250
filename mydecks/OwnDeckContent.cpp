/*
 * Routes requests by key: own-deck keys are answered from the store on disk, other keys pass to
 * the wrapped content system along with their callback. Answers for own decks go out through the
 * main thread's queue, but the reading and hashing behind a picture load happen first, in the
 * calling thread. ImageCodecOf finds a library only after InstallOwnDeckContent has put this class
 * in the engine's services.
 */
#include "mydecks/OwnDeckContent.h"

#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria::mydecks {

OwnDeckContent::OwnDeckContent(Engine& engine, std::filesystem::path folder, std::shared_ptr<IContentSystem> inner,
                               std::shared_ptr<IImageCodec> codec)
    : engine_(engine), store_(std::move(folder)), inner_(std::move(inner)), codec_(std::move(codec)) {
  store_.Tidy();
}

void OwnDeckContent::LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) {
  if (!IsOwnDeckKey(key)) return inner_->LoadPictures(key, std::move(done));
  std::optional<Pictures> result;
  if (const auto files = store_.VerifiedFiles(key)) {
    Pictures pictures;
    for (const auto& f : *files)
      if (auto sprite = engine_.resources().LoadSpriteFile(f)) pictures.push_back(std::move(sprite));
    // A sprite that fails to load leaves the list short, so 9 sprites from 10 files give nullopt,
    // not a partial deck.
    if (pictures.size() == files->size()) result = std::move(pictures);
  } else {
    engine_.log().Warningf("El mazo propio '{}' falta o no coincide con su catálogo", key);
  }
  engine_.mainThread().Enqueue([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

// An own deck is always here: nothing to download.
void OwnDeckContent::DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done) {
  if (!IsOwnDeckKey(key)) return inner_->DownloadSize(key, std::move(done));
  engine_.mainThread().Enqueue([done = std::move(done)] { done(std::int64_t{0}); });
}

void OwnDeckContent::Download(const std::string& key, std::function<void(bool)> done) {
  if (!IsOwnDeckKey(key)) return inner_->Download(key, std::move(done));
  // The queued task reads this object's store, so the object must still exist when it runs.
  engine_.mainThread().Enqueue([this, key, done = std::move(done)] { done(store_.Find(key).has_value()); });
}

void InstallOwnDeckContent(Engine& engine, std::shared_ptr<IImageCodec> codec) {
  Services& services = ServicesOf(engine);
  // A second call changes nothing, and the codec it brings is dropped.
  if (std::dynamic_pointer_cast<OwnDeckContent>(services.content)) return;
  std::shared_ptr<IContentSystem> inner = services.content;
  if (!inner) inner = std::make_shared<ResourceContentSystem>(engine);
  services.content = std::make_shared<OwnDeckContent>(engine, engine.dataFolder() / "mydecks", std::move(inner), std::move(codec));
}

IImageCodec* ImageCodecOf(Engine& engine) {
  auto own = std::dynamic_pointer_cast<OwnDeckContent>(ServicesOf(engine).content);
  return own ? own->codec() : nullptr;
}

// A store holds just the folder path and rereads the catalog on each call, so separate stores see
// each other's changes.
OwnDeckStore OwnDecksOf(Engine& engine) { return OwnDeckStore(engine.dataFolder() / "mydecks"); }

}  // namespace memoria::mydecks
