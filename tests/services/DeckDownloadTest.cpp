// Deck downloads from the published content folder into the data folder: order, the cache
// across starts, no network, a corrupted file, leftovers of a process that died, the deck
// buttons' badges.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/DeckCache.h"
#include "platform/services/Services.h"
#include "services/BotonDeck.h"
#include "services/ContentManager.h"
#include "support/World.h"

namespace memoria {
namespace {

namespace fs = std::filesystem;
using testing::World;

std::vector<std::string> Downloadable() {
  std::vector<std::string> keys;
  for (const auto& k : ContentManager::CatalogKeys())
    if (ContentManager::IsDownloadable(k)) keys.push_back(k);
  return keys;
}

// A published content folder: every downloadable deck with three small pictures.
fs::path Publish(const fs::path& root) {
  nlohmann::json decks = nlohmann::json::array();
  for (const auto& key : Downloadable()) {
    nlohmann::json files = nlohmann::json::array();
    std::string listing;
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::to_string(i) + ".png";
      // A PNG header the test backend reads the size from, then bytes of this picture only.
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
  return root;
}

struct DeckStart {
  World world;
  std::shared_ptr<SwitchNetwork> network = std::make_shared<SwitchNetwork>(true);
  std::shared_ptr<DeckCache> cache;
  std::unique_ptr<LogCapture> log = std::make_unique<LogCapture>(world.engine.log());

  // `data`: a data folder from an earlier start, copied in.
  DeckStart(const fs::path& hosted, const fs::path& data = {}, bool online = true, bool servicesReady = true) {
    if (!data.empty())
      fs::copy(data, world.engine.dataFolder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    network->SetReachable(online);
    cache = std::make_shared<DeckCache>(world.engine, hosted, world.engine.dataFolder() / "decks", network);
    if (servicesReady) cache->SetHostedServicesReady();
    Services& services = ServicesOf(world.engine);
    services.content = cache;
    services.network = network;
    world.OpenEmptyScene();
  }
  ContentManager& Catalog() { return ContentManager::Instance(world.engine); }
  void RunDownloads() {
    Catalog().InitContent();
    world.run.Frame();
    ASSERT_TRUE(world.run.Until([&] { return !Catalog().Descargando(); }, 30));
    world.run.Frames(2);
  }
  std::vector<std::string> Logged(const std::string& prefix) {
    std::vector<std::string> keys;
    for (const auto& line : log->Lines())
      if (line.text.rfind(prefix, 0) == 0) keys.push_back(line.text.substr(prefix.size(), line.text.find('\'', prefix.size()) - prefix.size()));
    return keys;
  }
  enmDeckStatus Status(const std::string& key) { return Catalog().Deck(key)->Estado; }
};

TEST(DeckDownloadTest, FirstStartDownloadsInCatalogOrderAndTheSecondDownloadsNothing) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  fs::path data;
  {
    DeckStart first(hosted);
    for (const auto& key : Downloadable()) EXPECT_EQ(first.Status(key), enmDeckStatus::DescargaPendiente);
    first.RunDownloads();
    EXPECT_EQ(first.Logged("Descargando tema '"), Downloadable()) << "one at a time, c_ropa first";
    EXPECT_EQ(first.cache->downloads(), 10);
    for (const auto& key : Downloadable()) EXPECT_EQ(first.Status(key), enmDeckStatus::Disponible) << key;
    bool loaded = false;
    first.Catalog().LoadDeckPictures("c_retro", [&](auto pictures) { loaded = pictures && pictures->size() == 3; });
    first.world.run.Frame();
    EXPECT_TRUE(loaded) << "pictures come from the cache";
    data = first.world.engine.dataFolder();
    DeckStart second(hosted, data);
    second.RunDownloads();
    EXPECT_EQ(second.cache->downloads(), 0);
    EXPECT_TRUE(second.Logged("Descargando tema '").empty());
    for (const auto& key : Downloadable()) EXPECT_EQ(second.Status(key), enmDeckStatus::Disponible) << key;
  }
}

TEST(DeckDownloadTest, OfflineEveryDownloadableDeckWaitsWithItsBadge) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  DeckStart start(hosted, {}, /*online=*/false);
  start.RunDownloads();
  EXPECT_EQ(start.Logged("No se puede descargar el tema '"), Downloadable());
  for (const auto& key : Downloadable()) EXPECT_EQ(start.Status(key), enmDeckStatus::DescargaPendiente);

  // Deck buttons, as a deck selection screen would hold them.
  GameObject* canvas = start.world.engine.CreateObject("MainCanvas");
  GameObject* popup = start.world.engine.CreateObject("No_Internet_Master", &canvas->transform());
  popup->SetActive(false);
  auto boton = [&](const std::string& key) {
    GameObject* o = start.world.engine.CreateObject("Deck_" + key, &canvas->transform());
    auto* b = o->AddComponent<BotonDeck>();
    b->DeckKey = key;
    b->Download = start.world.engine.CreateObject("Download", &o->transform());
    b->NO_Panel = start.world.engine.CreateObject("NO_Panel", &o->transform());
    return b;
  };
  BotonDeck* ropa = boton("c_ropa");
  BotonDeck* frutas = boton("c_frutas");
  BotonDeck* lugares = boton("c_lugares");
  std::string chosen;
  ropa->Seleccionar = frutas->Seleccionar = [&](const std::string& key) { chosen = key; };
  start.world.run.Frame();
  EXPECT_TRUE(ropa->LevelEnable);
  EXPECT_FALSE(ropa->LevelDownloaded);
  EXPECT_TRUE(ropa->Download->activeSelf()) << "the download badge";
  EXPECT_FALSE(frutas->Download->activeSelf());
  EXPECT_FALSE(lugares->LevelEnable);
  EXPECT_TRUE(lugares->NO_Panel->activeSelf());
  ropa->DeckSelect();
  EXPECT_TRUE(popup->activeSelf()) << "the no-connection popup";
  EXPECT_TRUE(chosen.empty());
  frutas->DeckSelect();
  EXPECT_EQ(chosen, "c_frutas");
}

TEST(DeckDownloadTest, ACorruptedFileLeavesOnlyThatDeckPendingAndNothingHalfWritten) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  {
    std::fstream f(hosted / "decks/c_banderas/1.png", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(-1, std::ios::end);
    f << 'X';  // same size, another last byte
  }
  DeckStart start(hosted);
  start.RunDownloads();
  EXPECT_EQ(start.Status("c_banderas"), enmDeckStatus::DescargaPendiente);
  for (const auto& key : Downloadable()) {
    if (key == "c_banderas") continue;
    EXPECT_EQ(start.Status(key), enmDeckStatus::Disponible) << key;
  }
  EXPECT_TRUE(start.log->Contains(LogLevel::Warning, "No se puede descargar el tema 'c_banderas'"));
  const fs::path cache = start.world.engine.dataFolder() / "decks";
  EXPECT_FALSE(fs::exists(cache / "c_banderas"));
  for (const auto& entry : fs::directory_iterator(cache))
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
}

TEST(DeckDownloadTest, WhatADeadProcessLeftIsNeverTakenForADeck) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  fs::path data;
  {
    DeckStart first(hosted);
    first.RunDownloads();
    data = first.world.engine.dataFolder();
  }
  // A copy cut short by a kill, a deck with a picture gone, one with a picture cut short.
  fs::create_directories(data / "decks/c_ropa.partial-999999");
  std::ofstream(data / "decks/c_ropa.partial-999999/0.png") << "half";
  fs::remove(data / "decks/c_cocina/2.png");
  fs::resize_file(data / "decks/c_emojis/0.png", 3);
  DeckStart again(hosted, data);
  for (const char* key : {"c_cocina", "c_emojis"}) {
    bool answered = false, pictures = true;
    again.Catalog().LoadDeckPictures(key, [&](auto p) {
      answered = true;
      pictures = p.has_value();
    });
    again.world.run.Frame();
    EXPECT_TRUE(answered && !pictures) << key << ": no pictures from an incomplete deck";
  }
  again.RunDownloads();
  EXPECT_EQ(again.Logged("Descargando tema '"), (std::vector<std::string>{"c_cocina", "c_emojis"}));
  for (const auto& key : Downloadable()) EXPECT_EQ(again.Status(key), enmDeckStatus::Disponible) << key;
  EXPECT_FALSE(fs::exists(again.world.engine.dataFolder() / "decks/c_ropa.partial-999999")) << "cleared at start";
}

TEST(DeckDownloadTest, ASecondRunJoinsTheFirstAndAnUnknownSizeLeavesTheDeckPending) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  {
    DeckStart start(hosted);
    start.Catalog().InitContent();
    start.world.run.Frame();
    ASSERT_TRUE(start.Catalog().Descargando());
    bool joinedEnded = false;
    start.Catalog().StartCoroutine([](ContentManager* c, bool* ended) -> Routine {
      co_await c->DescargaDecksPendientes();
      *ended = true;
    }(&start.Catalog(), &joinedEnded));
    ASSERT_TRUE(start.world.run.Until([&] { return joinedEnded; }, 30));
    EXPECT_FALSE(start.Catalog().Descargando()) << "the joined call ends with the run";
    EXPECT_EQ(start.cache->downloads(), 10) << "each deck once";
  }
  DeckStart unready(hosted, {}, true, /*servicesReady=*/false);
  unready.RunDownloads();
  for (const auto& key : Downloadable())
    EXPECT_EQ(unready.Status(key), enmDeckStatus::DescargaPendiente) << key << ": not playable without pictures";
}

TEST(DeckDownloadTest, ADamagedOrHostileCatalogKeepsOnlyItsPlainDecks) {
  const std::string good = R"({"key": "c_ok", "folder": "c_ok", "sha256": "ab", "files": [{"name": "0.png", "size": 3}]})";
  struct Case {
    std::string deck;
    std::vector<std::string> refused;
  } cases[] = {
      {R"({"key": 5, "folder": "x", "files": []})", {}},
      {R"({"key": "bad_file", "folder": "x", "files": [1]})", {"bad_file"}},
      {R"({"key": "bad_name", "folder": "x", "files": [{"name": 7}]})", {"bad_name"}},
      {R"({"key": "bad_size", "folder": ["x"], "files": [{"name": "0.png", "size": "big"}]})", {"bad_size"}},
      {R"({"key": "climbs", "folder": "../up", "files": [{"name": "0.png"}]})", {"climbs"}},
      {R"({"key": "leaves", "folder": "x", "files": [{"name": "../0.png"}]})", {"leaves"}},
      {R"("not a deck")", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> refused;
    const auto catalog = DeckCache::ParseCatalog(R"({"decks": [)" + c.deck + "," + good + "]}", &refused);
    ASSERT_TRUE(catalog) << c.deck;
    ASSERT_EQ(catalog->size(), 1u) << c.deck;
    EXPECT_EQ(catalog->at("c_ok").files.at(0).size, 3) << c.deck;
    EXPECT_EQ(refused, c.refused) << c.deck;
  }
  for (const char* notCatalog : {"", "[]", R"({"decks": 3})", "{\"decks\": ["})
    EXPECT_FALSE(DeckCache::ParseCatalog(notCatalog)) << notCatalog;
}

}  // namespace
}  // namespace memoria
