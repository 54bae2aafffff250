/*
 * Serves decks from a local cache filled from the hosted folder, and falls back to the built-in
 * resources for keys outside the catalog. The catalog is loaded on first need and decides which
 * files, sizes and hashes a deck must have. Download has StoreVerified build a checked copy in a
 * partial folder and rename it into place, finished by a marker file that Cached later compares
 * with the catalog. Answers reach the callers through the main-thread queue.
 */
#include "platform/services/DeckCache.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Engine.h"
#include "platform/services/Device.h"

namespace memoria {
namespace fs = std::filesystem;

namespace {
constexpr const char* kMarker = "deck.sha256";
constexpr const char* kPartial = ".partial-";
}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first, so the byte 0xAF becomes "af"; the 32 bytes of a digest give 64
    // characters.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

DeckCache::DeckCache(Engine& engine, fs::path hosted, fs::path cache, std::shared_ptr<const INetwork> network)
    : ResourceContentSystem(engine), hosted_(std::move(hosted)), cache_(std::move(cache)), network_(std::move(network)) {}

bool DeckCache::LoadCatalog() {
  if (catalogLoaded_) return true;
  const auto text = ReadWholeFile(hosted_ / "catalog.json");
  std::vector<std::string> refused;
  auto catalog = text ? ParseCatalog(*text, &refused) : std::nullopt;
  if (!catalog) {
    engine_.log().Errorf("Catálogo de contenido ausente o ilegible en {}", (hosted_ / "catalog.json").string());
    // catalogLoaded_ stays false, so the next call tries the file again.
    return false;
  }
  for (const auto& key : refused) engine_.log().Warningf("Entrada de catálogo inválida: '{}'", key);
  catalog_ = std::move(*catalog);
  catalogLoaded_ = true;
  return true;
}

void DeckCache::UseCatalog(std::map<std::string, Deck> catalog) {
  catalog_ = std::move(catalog);
  // Keeps LoadCatalog from reading the hosted folder later and overwriting this catalog.
  catalogLoaded_ = true;
}

const DeckCache::Deck* DeckCache::Find(const std::string& key) const {
  auto it = catalog_.find(key);
  return it == catalog_.end() ? nullptr : &it->second;
}

bool DeckCache::Cached(const std::string& key) const {
  const Deck* deck = Find(key);
  if (!deck) return false;
  const fs::path folder = cache_ / key;
  const auto marker = ReadWholeFile(folder / kMarker);
  // The marker holds the deck hash from the time of the download, so a catalog with a new hash
  // makes the old copy count as not cached. File contents are not hashed again here; only their
  // sizes are compared.
  if (!marker || *marker != deck->sha256) return false;
  std::error_code ec;
  for (const auto& f : deck->files)
    if (fs::file_size(folder / f.name, ec) != static_cast<std::uintmax_t>(f.size) || ec) return false;
  return true;
}

void DeckCache::Prepare(const std::vector<std::string>&, std::function<void()> done) {
  LoadCatalog();
  // Copies left by a process that died mid-download.
  std::error_code ec;
  if (fs::is_directory(cache_, ec)) {
    for (const auto& entry : fs::directory_iterator(cache_, ec))
      if (entry.path().filename().string().find(kPartial) != std::string::npos) fs::remove_all(entry.path(), ec);
  }
  engine_.mainThread().Enqueue([done = std::move(done)] {
    if (done) done();
  });
}

void DeckCache::DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done) {
  std::optional<std::int64_t> size;
  if (LoadCatalog()) {
    if (const Deck* deck = Find(key)) {
      // A cached deck answers 0 even before the hosted services are ready. Otherwise the sizes are
      // added up, so files of 300 and 200 bytes give 500; an unknown key or services not yet ready
      // leave nullopt.
      if (Cached(key)) {
        size = 0;
      } else if (hostedReady_) {
        std::int64_t total = 0;
        for (const auto& f : deck->files) total += f.size;
        size = total;
      }
    }
  }
  engine_.mainThread().Enqueue([done = std::move(done), size] {
    if (done) done(size);
  });
}

bool DeckCache::StoreVerified(const fs::path& cache, const std::string& key, const Deck& deck, const Fetch& fetch,
                              std::string& error) {
  std::error_code ec;
  fs::create_directories(cache, ec);
  // Placed inside the cache folder so that the final rename stays within one directory; the
  // process id keeps two processes from writing to the same partial folder.
  const fs::path partial = cache / (key + kPartial + std::to_string(::getpid()));
  fs::remove_all(partial, ec);
  fs::create_directories(partial, ec);
  // Each call overwrites ec, so this tests the creation of the partial folder, which also fails
  // when the cache folder could not be made.
  if (ec) {
    error = ec.message();
    return false;
  }
  auto fail = [&](std::string why) {
    error = std::move(why);
    fs::remove_all(partial, ec);
    return false;
  };
  for (const auto& f : deck.files) {
    std::string why;
    const auto bytes = fetch(deck.folder + "/" + f.name, why);
    if (!bytes) return fail("no se pudo leer " + f.name + (why.empty() ? "" : ": " + why));
    // The size is compared first, so a file of the wrong length is refused without being hashed.
    if (static_cast<std::int64_t>(bytes->size()) != f.size || Sha256Hex(*bytes) != f.sha256)
      return fail("el contenido de " + f.name + " no coincide con su hash");
    if (std::string e = WriteFileAtomically(partial / f.name, *bytes); !e.empty()) return fail(e);
  }
  // Written last, after every file has passed its check, because Cached takes the marker as proof
  // of a complete deck.
  if (std::string e = WriteFileAtomically(partial / kMarker, deck.sha256); !e.empty()) return fail(e);
  const fs::path target = cache / key;
  // A rename cannot replace a folder that has files in it, so the old copy is removed first, and
  // only once the new one is complete.
  fs::remove_all(target, ec);
  fs::rename(partial, target, ec);
  if (ec) return fail(ec.message());
  return true;
}

void DeckCache::Download(const std::string& key, std::function<void(bool)> done) {
  // The copy happens in a later frame, as a transfer would end.
  engine_.mainThread().Enqueue([this, key, done = std::move(done)] {
    bool ok = false;
    std::string error = "sin conexión";
    // Catalog, services and network are checked when the queued job runs, not when Download was
    // called, so the answer reflects the state in that later frame.
    const Deck* deck = LoadCatalog() ? Find(key) : nullptr;
    if (!deck) error = "no está en el catálogo";
    else if (!hostedReady_) error = "los servicios no están listos";
    else if (!network_ || network_->Reachable()) {
      const Fetch fromFolder = [this](const std::string& path, std::string&) { return ReadWholeFile(hosted_ / path); };
      ok = StoreVerified(cache_, key, *deck, fromFolder, error);
    }
    if (ok) ++downloads_;
    else engine_.log().Warningf("Descarga de '{}' fallida: {}", key, error);
    if (done) done(ok);
  });
}

void DeckCache::LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) {
  LoadCatalog();
  const Deck* deck = IsPlainContentKey(key) ? Find(key) : nullptr;
  // An invalid key also takes this path, and the base class logs it and answers nullopt.
  if (!deck) return ResourceContentSystem::LoadPictures(key, std::move(done));
  std::optional<Pictures> result;
  if (Cached(key)) {
    Pictures pictures;
    for (const auto& f : deck->files)
      if (auto sprite = engine_.resources().LoadSpriteFile(cache_ / key / f.name)) pictures.push_back(std::move(sprite));
    // All or nothing: if one of five pictures fails to load, the answer is nullopt and not a deck
    // of four.
    if (pictures.size() == deck->files.size()) result = std::move(pictures);
  }
  engine_.mainThread().Enqueue([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

}  // namespace memoria
