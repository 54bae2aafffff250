#include "platform/services/ContentSystem.h"

#include "engine/Engine.h"

namespace memoria {

void ResourceContentSystem::LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) {
  // Keys are deck names, never paths.
  const bool plainKey = !key.empty() && key.find('/') == std::string::npos && key.find("..") == std::string::npos;
  std::optional<Pictures> result;
  if (plainKey) {
    // Built-in decks live with the resources, downloaded ones in the content folder.
    for (const char* folder : {"Temas/", "decks/"}) {
      if (!engine_.resources().Resolve(folder + key + "/0", {".png"})) continue;
      auto pictures = engine_.resources().LoadAllSprites(folder + key);
      if (!pictures.empty()) {
        result = std::move(pictures);
        break;
      }
    }
  } else {
    engine_.log().Errorf("Clave de contenido inválida: '{}'", key);
  }
  engine_.mainThread().Enqueue([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

}  // namespace memoria
