/*
 * Builds the deck list with a starting status for each key, then moves those statuses forward as
 * downloads finish, decks are won and pictures are loaded. Awake builds the list so that lookups
 * work early; InitContent rebuilds it once and starts the download run after the content system is
 * prepared. Work that waits looks its deck up again by key afterwards, because a rebuild
 * invalidates pointers into decks_.
 */
#include "services/ContentManager.h"

#include <algorithm>

#include "data/GlobalDataManager.h"
#include "data/PrefKeys.h"
#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria {
namespace {
const std::vector<std::string> kAlwaysPlayable = {"c_musica", "c_frutas", "c_cartoon", "c_animales",
                                                  "c_logos",  "c_mobile", "c_vehiculos"};
// Built in and always playable, after the catalog: "c_formas", shapes whose pairs differ by
// outline and pattern, never by colour alone.
const std::vector<std::string> kAccesibles = {"c_formas"};
const std::vector<std::string> kDownloadable = {"c_ropa",    "c_animales_marinos", "c_banderas", "c_cocina", "c_deportes",
                                                "c_emojis",  "c_juguetes",         "c_letras",   "c_numeros", "c_retro"};
}  // namespace

const std::vector<std::string>& ContentManager::CatalogKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k = kAlwaysPlayable;
    k.push_back("c_ropa");
    k.push_back("c_lugares");
    // The first downloadable key, c_ropa, was already added above to stand before c_lugares, so
    // the copy starts at the second one. The result is 7 + 2 + 9 + 1 = 19 keys without duplicates.
    k.insert(k.end(), kDownloadable.begin() + 1, kDownloadable.end());
    k.insert(k.end(), kAccesibles.begin(), kAccesibles.end());
    return k;
  }();
  return keys;
}

bool ContentManager::IsAlwaysPlayable(const std::string& key) {
  return std::find(kAlwaysPlayable.begin(), kAlwaysPlayable.end(), key) != kAlwaysPlayable.end() ||
         std::find(kAccesibles.begin(), kAccesibles.end(), key) != kAccesibles.end();
}
bool ContentManager::IsDownloadable(const std::string& key) {
  return std::find(kDownloadable.begin(), kDownloadable.end(), key) != kDownloadable.end();
}

ContentManager& ContentManager::Instance(Engine& engine) {
  return InstanceOf<ContentManager>(engine, "ContentManagerContainer");
}

void ContentManager::Awake() {
  engine().RegisterInstance(std::type_index(typeid(ContentManager)), this);
  engine().DontDestroyOnLoad(&gameObject());
  BuildCatalog();
  // Decks won online are unlocked through the catalog.
  GlobalDataManager::Instance(engine()).EnableLocalDeck = [self = Ref<ContentManager>(this)](const std::string& key) {
    if (self) self->EnableLocalDeck(key);
  };
}

void ContentManager::BuildCatalog() {
  // Pointers handed out by Deck die here, and cached pictures go with them. Downloadable decks
  // return to pending, so a rebuild after a download run would forget its results.
  decks_.clear();
  for (const auto& key : CatalogKeys()) {
    DeckData deck{key, enmDeckStatus::Disponible, std::nullopt};
    // The saved unlock is read only for a key in neither fixed group. In this catalog that is
    // c_lugares, which starts as Disponible if its preference is 1 and as NoDisponible otherwise.
    if (IsDownloadable(key)) deck.Estado = enmDeckStatus::DescargaPendiente;
    else if (!IsAlwaysPlayable(key)) deck.Estado = IsDeckAvailable(key) ? enmDeckStatus::Disponible : enmDeckStatus::NoDisponible;
    decks_.push_back(std::move(deck));
  }
}

bool ContentManager::IsDeckAvailable(const std::string& key) const {
  // Available means allowed to be played, not present on the device: a downloadable deck gives
  // true even while its download is pending.
  if (IsAlwaysPlayable(key) || IsDownloadable(key)) return true;
  return engine().prefs().GetInt(PrefKeys::Deck(key), 0) == 1;
}

// Flushed at once: a deck won must not be lost if the process dies before the next save.
void ContentManager::AddDeck(const std::string& key) {
  engine().prefs().SetInt(PrefKeys::Deck(key), 1);
  engine().prefs().Save();
}

void ContentManager::InitContent() {
  if (iniciado_) return;
  iniciado_ = true;
  BuildCatalog();
  struct Listo {
    bool listo = false;
  };
  // The flag is shared because the answer may come at once, before the coroutine starts, or after
  // it has gone.
  auto preparado = std::make_shared<Listo>();
  ServicesOf(engine()).content->Prepare(CatalogKeys(), [preparado] { preparado->listo = true; });
  // The manager and the flag are passed as parameters, which are copied into the coroutine frame.
  // Captures would live in the lambda object, which is destroyed at the end of this statement
  // while the routine is still waiting.
  StartCoroutine([](Ref<ContentManager> self, std::shared_ptr<Listo> listoYa) -> Routine {
    Wait::Until listo([listoYa] { return listoYa->listo; });
    co_await listo;
    if (self) co_await self->DescargaDecksPendientes();
  }(this, preparado));
}

Routine ContentManager::DescargaDecksPendientes() {
  if (descargando_) {
    Ref<ContentManager> self = this;
    // Also ends when the manager is gone, so a joined caller is not left waiting on a flag nobody
    // will clear.
    Wait::Until fin([self] { return !self || !self->descargando_; });
    co_await fin;
    co_return;
  }
  descargando_ = true;
  co_await Descargar();
  descargando_ = false;
}

Routine ContentManager::Descargar() {
  IContentSystem& content = *ServicesOf(engine()).content;
  for (const std::string& key : CatalogKeys()) {
    DeckData* deck = Deck(key);
    if (!deck || deck->Estado != enmDeckStatus::DescargaPendiente) continue;
    struct Respuesta {
      bool lista = false;
      std::optional<std::int64_t> valor;
      bool ok = false;
    };
    auto size = std::make_shared<Respuesta>();
    content.DownloadSize(key, [size](std::optional<std::int64_t> bytes) {
      size->valor = bytes;
      size->lista = true;
    });
    Wait::Until tamano([size] { return size->lista; });
    co_await tamano;
    // Looked up again because the catalog may have been rebuilt during the wait, leaving the old
    // pointer dangling. The same holds after the download below.
    deck = Deck(key);
    if (!deck) continue;
    if (!size->valor) {
      // Not knowing the size is not knowing that the pictures are here: the deck stays pending.
      engine().log().Warningf("No se pudo saber el tamaño del tema '{}'; queda pendiente", key);
      continue;
    }
    // No size leaves the deck pending, 0 bytes marks it Disponible without a download, and 5000
    // bytes goes on to the network check. A deck that fails is skipped, and the run continues with
    // the next.
    if (*size->valor <= 0) {
      deck->Estado = enmDeckStatus::Disponible;
      continue;
    }
    if (!ServicesOf(engine()).network->Reachable()) {
      engine().log().Warningf("No se puede descargar el tema '{}' - no hay internet", key);
      continue;
    }
    engine().log().Infof("Descargando tema '{}' tamaño: {}", key, *size->valor);
    auto bajada = std::make_shared<Respuesta>();
    content.Download(key, [bajada](bool ok) {
      bajada->ok = ok;
      bajada->lista = true;
    });
    Wait::Until fin([bajada] { return bajada->lista; });
    co_await fin;
    deck = Deck(key);
    if (!deck) continue;
    if (bajada->ok) deck->Estado = enmDeckStatus::Disponible;
    else engine().log().Warningf("No se puede descargar el tema '{}': error del servicio de almacenamiento", key);
  }
}

void ContentManager::EnableLocalDeck(const std::string& key) {
  // The saved unlock comes first and is what counts after a rebuild; the status below only updates
  // the list in memory.
  AddDeck(key);
  if (DeckData* deck = Deck(key)) deck->Estado = enmDeckStatus::Disponible;
}

DeckData* ContentManager::Deck(const std::string& key) {
  for (auto& d : decks_)
    if (d.key == key) return &d;
  return nullptr;
}

void ContentManager::LoadDeckPictures(const std::string& key,
                                      std::function<void(std::optional<std::vector<SpritePtr>>)> done) {
  if (DeckData* deck = Deck(key); deck && deck->Estado == enmDeckStatus::EnCache && deck->cacheCartas) {
    done(deck->cacheCartas);
    return;
  }
  Ref<ContentManager> self = this;
  ServicesOf(engine()).content->LoadPictures(key, [self, key, done = std::move(done)](auto pictures) {
    if (pictures && self) {
      if (DeckData* deck = self->Deck(key)) {
        // The cache takes a copy because the same pictures are moved to the caller below. A failed
        // load leaves the status alone, and the caller still gets its answer, even if the manager
        // is gone.
        deck->cacheCartas = pictures;
        deck->Estado = enmDeckStatus::EnCache;
      }
    }
    done(std::move(pictures));
  });
}

}  // namespace memoria
