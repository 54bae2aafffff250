// Deck downloads from the published content folder into the data folder: order, the cache
// across starts, no network, a corrupted file, leftovers of a process that died, the deck
// buttons' badges.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "platform/services/DeckCache.h"
#include "platform/services/Services.h"
#include "services/BotonDeck.h"
#include "services/ContentManager.h"
#include "support/ChildTest.h"
#include "support/PublishedDecks.h"
#include "support/World.h"

namespace memoria {
namespace {

namespace fs = std::filesystem;
using testing::World;

std::vector<std::string> Downloadable() { return testing::DownloadableDecks(); }
fs::path Publish(const fs::path& root) { return testing::PublishDecks(root); }

// One start of the game against a published content folder. Two of these in a row, the second
// given the first one's data folder, stand for closing and reopening the game. Members are built
// in the order declared, so the log capture has to come after the world whose log it reads.
struct DeckStart {
  World world;
  std::shared_ptr<SwitchNetwork> network = std::make_shared<SwitchNetwork>(true);
  std::shared_ptr<DeckCache> cache;
  std::unique_ptr<LogCapture> log = std::make_unique<LogCapture>(world.engine.log());

  // `data`: a data folder from an earlier start, copied in.
  DeckStart(const fs::path& hosted, const fs::path& data = {}, bool online = true, bool servicesReady = true) {
    // Copied in before the cache is built, so the cache meets the old files as it would at a real
    // start. Being a copy, whatever this start changes leaves the earlier folder as it was.
    if (!data.empty())
      fs::copy(data, world.engine.dataFolder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    network->SetReachable(online);
    cache = std::make_shared<DeckCache>(world.engine, hosted, world.engine.dataFolder() / "decks", network);
    // Left out only by the test of unknown sizes, where the decks then stay pending although the
    // network is reachable.
    if (servicesReady) cache->SetHostedServicesReady();
    Services& services = ServicesOf(world.engine);
    services.content = cache;
    services.network = network;
    world.OpenEmptyScene();
  }
  ContentManager& Catalog() { return ContentManager::Instance(world.engine); }
  // The frame after InitContent lets the run begin; without it the wait could see Descargando()
  // still false and end at once. The assertion leaves only this helper, so a time-out is reported
  // and the calling test goes on.
  void RunDownloads() {
    Catalog().InitContent();
    world.run.Frame();
    ASSERT_TRUE(world.run.Until([&] { return !Catalog().Descargando(); }, 30));
    world.run.Frames(2);
  }
  // Collects, in log order, the keys of the lines that start with the prefix. The prefix has to
  // end with the opening quote, as the key is taken from there to the next quote: "Descargando
  // tema 'c_ropa'" gives c_ropa.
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
    // Stays in scope until the second start is done, so its data folder is still there to be
    // copied.
    DeckStart first(hosted);
    for (const auto& key : Downloadable()) EXPECT_EQ(first.Status(key), enmDeckStatus::DescargaPendiente);
    first.RunDownloads();
    EXPECT_EQ(first.Logged("Descargando tema '"), Downloadable()) << "one at a time, c_ropa first";
    EXPECT_EQ(first.cache->downloads(), 10);
    for (const auto& key : Downloadable()) EXPECT_EQ(first.Status(key), enmDeckStatus::Disponible) << key;
    bool loaded = false;
    first.Catalog().LoadDeckPictures("c_retro", [&](auto pictures) { loaded = pictures && pictures->size() == 3; });
    // The picture callback may need a frame, so the flag is checked only after one has run.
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
  // The popup is never handed to the buttons, so they have to find it in the scene themselves,
  // although it starts out inactive.
  GameObject* popup = start.world.engine.CreateObject("No_Internet_Master", &canvas->transform());
  popup->SetActive(false);
  // Builds a button with both badges as its children. The fields are set before the next frame, so
  // they are in place when the button starts.
  auto boton = [&](const std::string& key) {
    GameObject* o = start.world.engine.CreateObject("Deck_" + key, &canvas->transform());
    auto* b = o->AddComponent<BotonDeck>();
    b->DeckKey = key;
    b->Download = start.world.engine.CreateObject("Download", &o->transform());
    b->NO_Panel = start.world.engine.CreateObject("NO_Panel", &o->transform());
    return b;
  };
  // One button for each state: c_ropa unlocked but not downloaded, c_frutas ready to play,
  // c_lugares locked.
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
  // The pending deck is pressed first, while nothing has been chosen, so an empty choice
  // afterwards shows that the press did not select it.
  ropa->DeckSelect();
  EXPECT_TRUE(popup->activeSelf()) << "the no-connection popup";
  EXPECT_TRUE(chosen.empty());
  frutas->DeckSelect();
  EXPECT_EQ(chosen, "c_frutas");
}

TEST(DeckDownloadTest, ACorruptedFileLeavesOnlyThatDeckPendingAndNothingHalfWritten) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  {
    // Opened for reading and writing, so the file is not emptied and only its last byte changes.
    // The catalogue was written before this, so the size still agrees with it and only the
    // checksum can tell the difference.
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
  // Looks through the whole cache folder, as a copy that was given up must not leave its temporary
  // folder behind either.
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
  // Two kinds of damage to finished decks: here a listed file is missing, below one is there but
  // only 3 bytes long. The folder alone is therefore no proof of a whole deck.
  fs::remove(data / "decks/c_cocina/2.png");
  fs::resize_file(data / "decks/c_emojis/0.png", 3);
  DeckStart again(hosted, data);
  for (const char* key : {"c_cocina", "c_emojis"}) {
    // The second flag starts as true, so a callback that never comes is not mistaken for a
    // refusal.
    bool answered = false, pictures = true;
    again.Catalog().LoadDeckPictures(key, [&](auto p) {
      answered = true;
      pictures = p.has_value();
    });
    again.world.run.Frame();
    EXPECT_TRUE(answered && !pictures) << key << ": no pictures from an incomplete deck";
  }
  again.RunDownloads();
  // c_ropa is not in the list: its finished folder is whole, and the cut-short copy beside it must
  // not cause another download.
  EXPECT_EQ(again.Logged("Descargando tema '"), (std::vector<std::string>{"c_cocina", "c_emojis"}));
  for (const auto& key : Downloadable()) EXPECT_EQ(again.Status(key), enmDeckStatus::Disponible) << key;
  EXPECT_FALSE(fs::exists(again.world.engine.dataFolder() / "decks/c_ropa.partial-999999")) << "cleared at start";
}

// The game's deck cache over the published folders, online and signed in, in an open scene.
std::shared_ptr<DeckCache> ServeDecksOnline(World& world, const fs::path& hosted, const fs::path& cache) {
  // Unlike DeckStart, the cache folder is the caller's and lies outside the world's data folder,
  // so a child process can fill it and a later world can carry on with it.
  auto network = std::make_shared<SwitchNetwork>(true);
  auto decks = std::make_shared<DeckCache>(world.engine, hosted, cache, network);
  decks->SetHostedServicesReady();
  ServicesOf(world.engine).content = decks;
  ServicesOf(world.engine).network = network;
  world.OpenEmptyScene();
  return decks;
}

// The child half of the kill test below: downloads every pending deck of the folders it is
// given, as the game's start-up does, until it is done or killed.
TEST(DeckDownloadChild, DISABLED_DownloadsUntilKilled) {
  // The folders come through the environment because the parent starts this test as a separate
  // process. Run by hand without them, it skips.
  const char* hosted = std::getenv("MEMORIA_KILL_HOSTED");
  const char* cache = std::getenv("MEMORIA_KILL_CACHE");
  if (!hosted || !cache) GTEST_SKIP() << "run by AProcessKilledMidDownload...";
  World world;
  ServeDecksOnline(world, hosted, cache);
  ContentManager::Instance(world.engine).InitContent();
  world.run.Frame();
  // The limit is far longer than the 60 s the parent waits, so the child does not give up before
  // it is killed.
  EXPECT_TRUE(world.run.Until([&] { return !ContentManager::Instance(world.engine).Descargando(); }, 600));
}

// Folders a copy cut short left in the cache.
int Partials(const fs::path& cache) {
  int n = 0;
  // With an error code, a folder that cannot be opened counts as 0 instead of throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache, ec))
    n += entry.path().filename().string().find(".partial-") != std::string::npos;
  return n;
}

// Decks the cache holds as whole folders (whole or not: that is for Cached to say).
int Folders(const fs::path& cache) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache, ec)) n += entry.is_directory(ec);
  // Cut-short copies are folders too, so they are taken off again: two finished decks and one
  // partial copy give 3 - 1 = 2.
  return n - Partials(cache);
}

// Every deck the cache takes for whole is whole: each file there, byte for byte as published.
void ExpectNoTornDeck(const fs::path& hosted, const fs::path& cache, const std::string& when) {
  // A new world and a cache without a network judge the folder from what is on disk, with nothing
  // remembered from the process that wrote it.
  World world;
  DeckCache check(world.engine, hosted, cache, nullptr);
  const auto catalog = DeckCache::ParseCatalog(*ReadWholeFile(hosted / "catalog.json"));
  ASSERT_TRUE(catalog);
  for (const auto& [key, deck] : *catalog) {
    // A missing deck is allowed after a kill. What must not happen is a deck reported as whole
    // with a file missing or altered.
    if (!check.Cached(key)) continue;
    for (const auto& f : deck.files) {
      const auto bytes = ReadWholeFile(cache / key / f.name);
      // A file that cannot be read leaves bytes empty, and the test stops there without computing
      // a checksum of nothing.
      EXPECT_TRUE(bytes && Sha256Hex(*bytes) == f.sha256) << when << ": " << key << "/" << f.name << " torn";
    }
  }
}

TEST(DeckDownloadTest, AProcessKilledMidDownloadLeavesNoTornDeckAndTheNextRunRecovers) {
  // Pictures big enough that a copy takes a while, so the kills land inside one.
  const fs::path root = testing::MakeTempDir();
  const fs::path hosted = testing::PublishDecks(root / "content", 4, 512 * 1024);
  const fs::path cache = root / "cache";
  fs::create_directories(cache);
  // The child's own data folder goes under this test's, so it goes with it although the child
  // is killed before it could remove it.
  const std::map<std::string, std::string> variables = {
      {"MEMORIA_KILL_HOSTED", hosted.string()}, {"MEMORIA_KILL_CACHE", cache.string()}, {"MEMORIA_TEST_TMP", root.string()}};

  // Counts the kills that left a partial copy, to show at the end that the test did hit the case
  // it is about.
  int cutShort = 0;
  // The cache is kept from one round to the next, so each child starts from what the earlier kills
  // left.
  for (int kill = 0; kill < 5; ++kill) {
    const pid_t child = testing::SpawnChildTest("DeckDownloadChild.DISABLED_DownloadsUntilKilled", variables);
    ASSERT_GT(child, 0);
    // Kill it once a copy is under way: the first kill in its first copy, the later ones after
    // it has finished a deck, a little later each time.
    const int wholeBefore = Folders(cache);
    // In the first round any copy under way will do. Later rounds want one more finished deck than
    // before: with 2 in the cache they wait for 3, so the downloads move on between kills.
    const int wanted = wholeBefore + (kill > 0 ? 1 : 0);
    int status = 0;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for both a copy in progress and enough finished decks, looking again every 200
    // microseconds so that the kill lands while the copy is still running.
    while ((Partials(cache) == 0 || Folders(cache) < wanted) && std::chrono::steady_clock::now() < deadline) {
      // WNOHANG returns at once while the child is running. If it has ended, this call has already
      // collected it, so the test has to stop before sending a signal to that process id.
      if (::waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(exited) << "the child ended before it was killed (status " << status << ")";
    // The delays are 0, 2, 4, 6 and 8 ms, so the kills fall at different points of a copy.
    std::this_thread::sleep_for(std::chrono::milliseconds(kill * 2));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // Waits until the child is gone, so nothing is writing to the cache while it is examined.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that the signal ended the child; one that finished by itself would not show what a
    // cut-short copy leaves.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // Counted before the check below opens a DeckCache on the same folder.
    cutShort += Partials(cache) > 0;
    ExpectNoTornDeck(hosted, cache, "after kill " + std::to_string(kill + 1));
  }
  // Without this the test could pass with every kill falling between copies, having proved nothing
  // about torn decks.
  EXPECT_GT(cutShort, 0) << "no kill landed inside a copy";

  // The next start clears what the kills left and downloads only what is missing.
  const int kept = Folders(cache);
  EXPECT_GT(kept, 0) << "no kill came after a finished deck";
  World world;
  const auto decks = ServeDecksOnline(world, hosted, cache);
  ContentManager& catalog = ContentManager::Instance(world.engine);
  catalog.InitContent();
  world.run.Frame();
  ASSERT_TRUE(world.run.Until([&] { return !catalog.Descargando(); }, 120));
  // With 4 of the 10 decks finished before the kills ended, exactly 6 may be downloaded now. More
  // would mean a whole deck was fetched again.
  EXPECT_EQ(decks->downloads(), static_cast<int>(Downloadable().size()) - kept) << "whole decks are kept";
  for (const auto& key : Downloadable()) EXPECT_EQ(catalog.Deck(key)->Estado, enmDeckStatus::Disponible) << key;
  EXPECT_EQ(Partials(cache), 0);
  ExpectNoTornDeck(hosted, cache, "after the next start");
  for (const auto& key : Downloadable()) EXPECT_TRUE(decks->Cached(key)) << key;
}

TEST(DeckDownloadTest, ASecondRunJoinsTheFirstAndAnUnknownSizeLeavesTheDeckPending) {
  const fs::path hosted = Publish(testing::MakeTempDir() / "content");
  {
    DeckStart start(hosted);
    start.Catalog().InitContent();
    start.world.run.Frame();
    // Makes sure the first run is still going, as otherwise the second call would start a run of
    // its own and not join one.
    ASSERT_TRUE(start.Catalog().Descargando());
    bool joinedEnded = false;
    // The lambda is a temporary that is gone after this statement while its coroutine goes on. It
    // therefore captures nothing and takes what it needs as parameters, which the coroutine keeps.
    start.Catalog().StartCoroutine([](ContentManager* c, bool* ended) -> Routine {
      co_await c->DescargaDecksPendientes();
      *ended = true;
    }(&start.Catalog(), &joinedEnded));
    ASSERT_TRUE(start.world.run.Until([&] { return joinedEnded; }, 30));
    EXPECT_FALSE(start.Catalog().Descargando()) << "the joined call ends with the run";
    // Two separate runs could have come to 20; 10 means the second call only waited for the first.
    EXPECT_EQ(start.cache->downloads(), 10) << "each deck once";
  }
  // The network is reachable here and only the hosted services are not ready, which sets this
  // apart from the offline case.
  DeckStart unready(hosted, {}, true, /*servicesReady=*/false);
  unready.RunDownloads();
  for (const auto& key : Downloadable())
    EXPECT_EQ(unready.Status(key), enmDeckStatus::DescargaPendiente) << key << ": not playable without pictures";
}

TEST(DeckDownloadTest, ADamagedOrHostileCatalogKeepsOnlyItsPlainDecks) {
  // Placed after the damaged deck in each catalogue, so the parser has to go on past a bad entry
  // to reach it.
  const std::string good = R"({"key": "c_ok", "folder": "c_ok", "sha256": "ab", "files": [{"name": "0.png", "size": 3}]})";
  // The refused list holds keys, so a deck whose key is not a string, or an entry that is no
  // object, leaves it empty. A folder or file name with ".." is refused because it would lead
  // outside the deck's own folder.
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
    // Stops the test before the catalogue is read if the damaged deck made the whole parse fail.
    ASSERT_TRUE(catalog) << c.deck;
    ASSERT_EQ(catalog->size(), 1u) << c.deck;
    EXPECT_EQ(catalog->at("c_ok").files.at(0).size, 3) << c.deck;
    EXPECT_EQ(refused, c.refused) << c.deck;
  }
  // Here the damage is in the outer structure: empty text, a list instead of an object, decks that
  // is no list, and text that breaks off. No catalogue comes back, unlike above, where only the
  // bad deck is dropped.
  for (const char* notCatalog : {"", "[]", R"({"decks": 3})", "{\"decks\": ["})
    EXPECT_FALSE(DeckCache::ParseCatalog(notCatalog)) << notCatalog;
}

}  // namespace
}  // namespace memoria
