/*
 * Fetches the catalog and deck files through the identity's HTTP call and hands them to DeckCache,
 * which parses, verifies and stores them. Blocking fetches run on the worker; their outcomes
 * return through the engine's main-thread queue, where the catalog is adopted and callbacks run.
 * Prepare and DownloadSize pass through EnsureCatalog first, while Download works with whatever
 * catalog LoadCatalog gives it.
 */
#include "platform/remote/RemoteContent.h"

#include "engine/AtomicFile.h"
#include "engine/Engine.h"
#include "platform/remote/Http.h"
#include "platform/services/Device.h"

namespace memoria {
namespace fs = std::filesystem;

namespace {
// What the server serves: plain names joined by '/', nothing a URL would read otherwise.
bool PlainContentPath(const std::string& path) {
  // The ".." test looks at the whole string, so "a/../b" is refused and so is a plain name such as
  // "a..b".
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("..") != std::string::npos) return false;
  for (char c : path)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
          c == '/'))
      return false;
  return true;
}
}  // namespace

// The catalog last fetched is kept in the cache folder, where the embedded system reads its
// hosted one.
RemoteContentSystem::RemoteContentSystem(Engine& engine, std::shared_ptr<RemoteIdentity> identity, fs::path cache,
                                         std::shared_ptr<const INetwork> network)
    : DeckCache(engine, cache, cache, std::move(network)), identity_(std::move(identity)), cache_(std::move(cache)) {}

std::optional<std::string> RemoteContentSystem::Fetch(const std::string& path, std::string& error) {
  if (!PlainContentPath(path)) {
    error = "ruta de contenido inválida";
    return std::nullopt;
  }
  // Counted before the call, so a request that fails counts too, while a refused path does not.
  // The counter is atomic because the worker adds to it and other threads may read it.
  ++fetches_;
  const auto reply = identity_->Call("/v1/content/" + path, "", std::chrono::milliseconds(60000));
  if (reply.status != 200) {
    // Status 0 carries no HTTP answer, so the call's own error text is used; a 404 becomes "HTTP
    // 404".
    error = reply.status == 0 ? reply.error : "HTTP " + std::to_string(reply.status);
    return std::nullopt;
  }
  return reply.body;
}

void RemoteContentSystem::EnsureCatalog(std::function<void()> then) {
  // Here `then` runs inside the caller's own call. When offline, fetched_ stays false, so a later
  // call tries the server again.
  if (fetched_ || (network() && !network()->Reachable())) return then();
  worker_.Post([this, alive = std::weak_ptr<bool>(alive_), then = std::move(then)]() mutable {
    std::string error;
    auto text = Fetch("catalog.json", error);
    auto catalog = text ? ParseCatalog(*text) : std::nullopt;
    if (text && !catalog) error = "no es un catálogo";
    if (catalog) {
      std::error_code ec;
      fs::create_directories(cache_, ec);
      if (std::string e = WriteFileAtomically(cache_ / "catalog.json", *text); !e.empty()) error = e;
    }
    engine_.mainThread().Enqueue([this, alive, then = std::move(then), catalog = std::move(catalog), error]() mutable {
      // Checked before any member is touched, since `this` may already be destroyed.
      if (!alive.lock()) return;
      if (catalog) {
        UseCatalog(std::move(*catalog));
        fetched_ = true;
      } else {
        engine_.log().Warningf("Catálogo de contenido no disponible en el servidor: {}", error);
      }
      // Runs after a failed fetch as well, so the caller goes on with whatever catalog DeckCache
      // can still find.
      then();
    });
  });
}

void RemoteContentSystem::Prepare(const std::vector<std::string>& keys, std::function<void()> done) {
  EnsureCatalog([this, keys, done = std::move(done)]() mutable { DeckCache::Prepare(keys, std::move(done)); });
}

void RemoteContentSystem::DownloadSize(const std::string& key, std::function<void(std::optional<std::int64_t>)> done) {
  EnsureCatalog([this, key, done = std::move(done)]() mutable { DeckCache::DownloadSize(key, std::move(done)); });
}

void RemoteContentSystem::Download(const std::string& key, std::function<void(bool)> done) {
  auto fail = [this, key](std::function<void(bool)>& d, const std::string& error) {
    engine_.log().Warningf("Descarga de '{}' fallida: {}", key, error);
    engine_.mainThread().Enqueue([d = std::move(d)] {
      if (d) d(false);
    });
  };
  const Deck* deck = LoadCatalog() ? Find(key) : nullptr;
  if (!deck) return fail(done, "no está en el catálogo");
  if (!hostedReady()) return fail(done, "los servicios no están listos");
  if (network() && !network()->Reachable()) return fail(done, "sin conexión");
  // The job takes a copy of the deck, so it does not depend on Find's pointer while the main
  // thread may adopt another catalog.
  worker_.Post([this, alive = std::weak_ptr<bool>(alive_), key, deck = *deck, done = std::move(done)]() mutable {
    std::string error;
    const bool ok = StoreVerified(cache_, key, deck, [this](const std::string& path, std::string& e) { return Fetch(path, e); },
                                  error);
    engine_.mainThread().Enqueue([this, alive, key, ok, error, done = std::move(done)] {
      if (!alive.lock()) return;
      if (ok) CountDownload();
      else engine_.log().Warningf("Descarga de '{}' fallida: {}", key, error);
      if (done) done(ok);
    });
  });
}

}  // namespace memoria
