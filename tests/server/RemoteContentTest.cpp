// The game's deck downloads from a real memoria-server: the catalog's decks into the cache in
// order, kept across starts (and playable with the server gone), and every way a served file
// can differ from its catalog entry refused, reported as a failed download, and not cached.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "Support.h"
#include "platform/remote/RemoteContent.h"
#include "platform/services/Device.h"
#include "engine/AtomicFile.h"
#include "platform/services/Services.h"
#include "server/SqliteStorage.h"
#include "services/ContentManager.h"
#include "support/World.h"

namespace memoria::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Downloadable() {
  std::vector<std::string> keys;
  for (const auto& k : ContentManager::CatalogKeys())
    if (ContentManager::IsDownloadable(k)) keys.push_back(k);
  return keys;
}

// A published content folder: each downloadable deck with three small pictures.
void Publish(const fs::path& root) {
  nlohmann::json decks = nlohmann::json::array();
  for (const auto& key : Downloadable()) {
    nlohmann::json files = nlohmann::json::array();
    std::string listing;
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::to_string(i) + ".png";
      std::string bytes = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 64};
      bytes += key + " picture " + std::to_string(i);
      fs::create_directories(root / "decks" / key);
      std::ofstream(root / "decks" / key / name, std::ios::binary) << bytes;
      files.push_back({{"name", name}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
      listing += name + " " + Sha256Hex(bytes) + "\n";
    }
    decks.push_back({{"key", key}, {"folder", "decks/" + key}, {"sha256", Sha256Hex(listing)}, {"files", files}});
  }
  std::ofstream(root / "catalog.json") << nlohmann::json{{"format", 1}, {"decks", decks}}.dump(1);
}

class ContentServer {
 public:
  ContentServer() : dir_(MakeTempDir()) {
    Publish(dir_ / "content");
    auto config = TestServer::Defaults();
    config.contentDir = (dir_ / "content").string();
    config.port = PortNobodyTakesByItself();
    server_ = std::make_unique<TestServer>(std::make_shared<server::SqliteStorage>((dir_ / "db").string(), false), config);
  }
  fs::path content() const { return dir_ / "content"; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  // The server gone: its port is then held by a socket that is bound but not listening, so a
  // connection there is refused, as it is to a machine with no server, rather than reaching
  // whatever other test's listener the system hands that freed port to next.
  void Stop() {
    const auto port = server_->port();
    server_->Stop();
    gone_ = BoundSocket(port);
    ASSERT_GE(gone_, 0) << "port " << port;
  }
  ~ContentServer() {
    if (gone_ >= 0) ::close(gone_);
  }

 private:
  // A loopback socket bound to `port` and not listening, or -1 when the port is taken.
  static int BoundSocket(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
  }
  // A free port below the range the system gives out to sockets that bind or connect without
  // one: once the server lets it go, no other test's connection can pick it up before Stop
  // holds it again.
  static std::uint16_t PortNobodyTakesByItself() {
    std::minstd_rand pick(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto port = static_cast<std::uint16_t>(20000 + pick() % 12000);
      if (const int fd = BoundSocket(port); fd >= 0) {
        ::close(fd);
        return port;
      }
    }
    return 0;
  }

  fs::path dir_;
  std::unique_ptr<TestServer> server_;
  int gone_ = -1;
};

// One start of the game against the server: its data folder may come from an earlier start.
struct GameStart {
  World world;
  std::unique_ptr<LogCapture> log = std::make_unique<LogCapture>(world.engine.log());
  std::shared_ptr<SwitchNetwork> network = std::make_shared<SwitchNetwork>(true);
  std::shared_ptr<RemoteContentSystem> content;

  GameStart(const std::string& url, const fs::path& data = {}) {
    if (!data.empty())
      fs::copy(data, world.engine.dataFolder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto identity = std::make_shared<RemoteIdentity>(url, world.engine.dataFolder() / "server_identity.json");
    content = std::make_shared<RemoteContentSystem>(world.engine, identity, world.engine.dataFolder() / "decks", network);
    content->SetHostedServicesReady();
    ServicesOf(world.engine).content = content;
    ServicesOf(world.engine).network = network;
    world.OpenEmptyScene();
  }
  ContentManager& Catalog() { return ContentManager::Instance(world.engine); }
  // Frames in real time: the transfers run on their own thread.
  bool RunUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      world.run.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The start-up downloads: the catalog is fetched first, then the run goes deck by deck.
  void RunDownloads() {
    Catalog().InitContent();
    ASSERT_TRUE(RunUntil([&] { return Catalog().Descargando(); }));
    ASSERT_TRUE(RunUntil([&] { return !Catalog().Descargando(); }));
    world.run.Frames(2);
  }
  enmDeckStatus Status(const std::string& key) { return Catalog().Deck(key)->Estado; }
  std::optional<std::size_t> Pictures(const std::string& key) {
    bool answered = false;
    std::optional<std::size_t> count;
    Catalog().LoadDeckPictures(key, [&](auto pictures) {
      answered = true;
      if (pictures) count = pictures->size();
    });
    EXPECT_TRUE(RunUntil([&] { return answered; }));
    return count;
  }
  fs::path cache() { return world.engine.dataFolder() / "decks"; }
};

TEST(RemoteContentTest, DecksDownloadFromTheServerOnceAndPlayLaterWithTheServerGone) {
  ContentServer server;
  fs::path data;
  {
    GameStart first(server.url());
    for (const auto& key : Downloadable()) EXPECT_EQ(first.Status(key), enmDeckStatus::DescargaPendiente);
    first.RunDownloads();
    EXPECT_EQ(first.content->downloads(), 10);
    for (const auto& key : Downloadable()) {
      EXPECT_EQ(first.Status(key), enmDeckStatus::Disponible) << key;
      for (int i = 0; i < 3; ++i) {
        const auto name = std::to_string(i) + ".png";
        EXPECT_EQ(ReadWholeFile(first.cache() / key / name), ReadWholeFile(server.content() / "decks" / key / name));
      }
    }
    EXPECT_EQ(first.Pictures("c_retro"), 3u);
    data = first.world.engine.dataFolder();
  }
  {
    GameStart second(server.url(), data);
    second.RunDownloads();
    EXPECT_EQ(second.content->downloads(), 0);
    EXPECT_EQ(second.content->fetches(), 1) << "the catalog only";
    for (const auto& key : Downloadable()) EXPECT_EQ(second.Status(key), enmDeckStatus::Disponible) << key;
  }
  const auto url = server.url();
  server.Stop();
  GameStart offline(url, data);
  offline.RunDownloads();
  for (const auto& key : Downloadable()) EXPECT_EQ(offline.Status(key), enmDeckStatus::Disponible) << key;
  EXPECT_EQ(offline.Pictures("c_banderas"), 3u) << "the kept catalog still vouches for the cached deck";
}

TEST(RemoteContentTest, AServedFileThatDiffersFromTheCatalogIsRefusedAndNothingOfItsDeckIsCached) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& picture)> damage;
  };
  const std::vector<Case> cases = {
      {"same size, another byte",
       [](const fs::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(-1, std::ios::end);
         f << 'X';
       }},
      {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 1); }},
      {"longer", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "extra"; }},
      {"missing on the server", [](const fs::path& p) { fs::remove(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContentServer server;
    c.damage(server.content() / "decks/c_cocina/1.png");
    GameStart start(server.url());
    start.RunDownloads();
    EXPECT_EQ(start.Status("c_cocina"), enmDeckStatus::DescargaPendiente);
    EXPECT_TRUE(start.log->Contains(LogLevel::Warning, "No se puede descargar el tema 'c_cocina'"));
    EXPECT_TRUE(start.log->Contains(LogLevel::Warning, "Descarga de 'c_cocina' fallida"));
    EXPECT_FALSE(fs::exists(start.cache() / "c_cocina"));
    for (const auto& entry : fs::directory_iterator(start.cache()))
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    EXPECT_EQ(start.Pictures("c_cocina"), std::nullopt);
    for (const auto& key : Downloadable()) {
      if (key == "c_cocina") continue;
      EXPECT_EQ(start.Status(key), enmDeckStatus::Disponible) << key;
    }
  }
}

TEST(RemoteContentTest, OfflineAtStartTheRetryFetchesTheCatalogAndTheDecks) {
  ContentServer server;
  GameStart start(server.url());
  start.network->SetReachable(false);
  start.RunDownloads();
  for (const auto& key : Downloadable()) EXPECT_EQ(start.Status(key), enmDeckStatus::DescargaPendiente) << key;
  EXPECT_EQ(start.content->fetches(), 0);
  start.network->SetReachable(true);
  bool ended = false;
  start.Catalog().StartCoroutine([](ContentManager* c, bool* done) -> Routine {
    co_await c->DescargaDecksPendientes();
    *done = true;
  }(&start.Catalog(), &ended));
  ASSERT_TRUE(start.RunUntil([&] { return ended; }));
  EXPECT_EQ(start.content->downloads(), 10);
  for (const auto& key : Downloadable()) EXPECT_EQ(start.Status(key), enmDeckStatus::Disponible) << key;
}

}  // namespace
}  // namespace memoria::testing
