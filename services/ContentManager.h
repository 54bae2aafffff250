#pragma once
// The catalog of decks: which may be played, whether their pictures are here, and the pictures
// of decks already loaded, kept for the rest of the process.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Resources.h"

namespace memoria {

struct DeckData {
  std::string key;
  enmDeckStatus Estado = enmDeckStatus::NoDisponible;
  std::optional<std::vector<SpritePtr>> cacheCartas;
};

class ContentManager : public Component {
 public:
  static ContentManager& Instance(Engine& engine);

  // Catalog order: downloads run in it.
  static const std::vector<std::string>& CatalogKeys();
  static bool IsAlwaysPlayable(const std::string& key);
  static bool IsDownloadable(const std::string& key);

  void Awake() override;
  // Builds the catalog and starts the start-up downloads (once, from the start-up sequence).
  void InitContent();
  // Builds the catalog with each deck's starting status.
  void BuildCatalog();
  // Downloads, one at a time in catalog order, every deck still pending. A call while a run is
  // going joins that run (it ends when the run ends) instead of starting another.
  Routine DescargaDecksPendientes();
  bool Descargando() const { return descargando_; }
  bool IsDeckAvailable(const std::string& key) const;
  void AddDeck(const std::string& key);
  void EnableLocalDeck(const std::string& key);
  DeckData* Deck(const std::string& key);
  const std::vector<DeckData>& Decks() const { return decks_; }

  // The pictures for a game: the cache, else the content system (then cached), else nullopt.
  void LoadDeckPictures(const std::string& key, std::function<void(std::optional<std::vector<SpritePtr>>)> done);

 private:
  Routine Descargar();
  std::vector<DeckData> decks_;
  bool descargando_ = false;
  bool iniciado_ = false;
};

}  // namespace memoria
