/*
 * Checks content keys and loads built-in picture sets from the resources. The base class defaults
 * answer inside the call and offer no downloads, while LoadPictures answers through the
 * main-thread queue.
 */
#include "platform/services/ContentSystem.h"

#include <cctype>

#include "engine/Engine.h"

namespace memoria {

bool IsPlainContentKey(const std::string& key) {
  // Dots and slashes are refused below, so a key joined to a folder stays inside it: "fruit-2"
  // passes, "../x" does not.
  if (key.empty() || key.size() > 64) return false;
  for (char c : key)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

void IContentSystem::Prepare(const std::vector<std::string>&, std::function<void()> done) {
  if (done) done();
}

void IContentSystem::DownloadSize(const std::string&, std::function<void(std::optional<std::int64_t>)> done) {
  if (done) done(std::nullopt);
}

void IContentSystem::Download(const std::string&, std::function<void(bool)> done) {
  if (done) done(false);
}

void ResourceContentSystem::LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) {
  std::optional<Pictures> result;
  if (IsPlainContentKey(key)) {
    // Picture 0 must exist before the whole folder is loaded; a missing or empty set gives
    // nullopt.
    if (engine_.resources().Resolve("Temas/" + key + "/0", {".png"})) {
      auto pictures = engine_.resources().LoadAllSprites("Temas/" + key);
      if (!pictures.empty()) result = std::move(pictures);
    }
  } else {
    engine_.log().Errorf("Clave de contenido inválida: '{}'", key);
  }
  engine_.mainThread().Enqueue([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

}  // namespace memoria
