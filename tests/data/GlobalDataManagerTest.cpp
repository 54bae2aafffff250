/*
 * Exercises the saved player data behind GlobalDataManager: level results, rate prompt, tickets,
 * online rewards, achievements, analytics milestones and sign-in. Tests build a World with
 * recording services, optionally write a game file or remote values, and then run one frame so
 * that the manager starts and loads. After that they call the end-of-game methods and compare
 * three places: the manager's memory, the files read back from disk, and the calls the recorders
 * kept. The order matters, since a saved file has to exist before the frame in which the manager
 * loads it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "data/AchievementIds.h"
#include "engine/AtomicFile.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "data/RecordFiles.h"
#include "platform/services/EmbeddedGameServices.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "support/RecordingServices.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

// Goes through mktime, so the result is noon in the machine's own time zone; tm_isdst = -1 lets
// the library work out daylight saving. Noon keeps the calendar day well clear of midnight.
std::chrono::system_clock::time_point LocalNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// The recorder pointers do not own anything: the engine's service set holds the objects, and they
// are valid as long as it keeps these instances.
struct DataManagerTest : ::testing::Test {
  World world;
  RecordingGameServices* gameServices = nullptr;
  RecordingAnalytics* analytics = nullptr;
  std::chrono::system_clock::time_point now = LocalNoon(2026, 12, 23);

  void SetUp() override {
    // The lambda reads the member on each call, so a test moves the calendar by assigning a new
    // time to it, even after the manager has started.
    world.engine.calendar().SetNowForTesting([this] { return now; });
    InstallRecordingServices(world.engine);
    auto& services = ServicesOf(world.engine);
    gameServices = static_cast<RecordingGameServices*>(services.gameServices.get());
    analytics = static_cast<RecordingAnalytics*>(services.analytics.get());
    world.OpenEmptyScene();
  }

  // Services available with these remote values (JSON object text).
  void ServicesUp(const std::string& remoteJson = "{}") {
    const auto file = world.folder / "remote.json";
    // The temporary stream closes at the end of this statement, so the JSON is fully written
    // before the config object below is given the path.
    std::ofstream(file) << remoteJson;
    // The new remote config goes in before InitFirebase, so the services come up with these values
    // and not with those of an earlier setup.
    ServicesOf(world.engine).remoteConfig = std::make_shared<FileRemoteConfig>(file, world.engine.log());
    FirebaseManager::Instance(world.engine).InitFirebase();
  }
  void ServicesDown() { FirebaseManager::Instance(world.engine).SetEstadoForTesting(enmEstadoFirebase::NoDisponible); }

  // A game file that a test wants loaded must be on disk before this call, and stored values such
  // as tickets can already have been changed by the daily refill when it returns.
  GlobalDataManager& Manager() {
    GlobalDataManager& m = GlobalDataManager::Instance(world.engine);
    world.run.Frame();  // Start: daily values and the data
    return m;
  }

  std::vector<std::string> EventNames() const {
    std::vector<std::string> out;
    for (const auto& e : analytics->events) out.push_back(e.name);
    return out;
  }
  // Counts the recorded calls that match both the kind and the id. Each comparison adds 0 or 1,
  // and the calls since the last clear() are what it sees.
  int Calls(const std::string& what, const std::string& id) const {
    int n = 0;
    for (const auto& c : gameServices->calls) n += c.what == what && c.id == id;
    return n;
  }
  // Reads the file again with a throwaway logger and no remote callback, so a check on the result
  // covers what was written and not what the manager holds in memory.
  DatosAGuardar Reload(GlobalDataManager& m) {
    Logger quiet;
    return CargarDatosLocal(m.rutaArchivo(), {quiet, {}});
  }
};

// Three games on level 4 separate the best values from the latest ones: scores 1200, 900 and 1000
// leave a best of 1200 and a last of 1000, and stars 2, 3 and 1 leave 3. Each game adds one to the
// play count.
TEST_F(DataManagerTest, FinNivelKeepsTheBestScoreAndStarsAndWritesTheFile) {
  GlobalDataManager& m = Manager();
  m.FinNivel(4, 1200, 2, 30, 50);
  DatosNiveles first = m.Niveles(4);
  EXPECT_EQ(first.puntuacionMaxima, 1200);
  EXPECT_EQ(first.estrellas, 2);
  EXPECT_EQ(first.cantJugadasHistoricas, 1);

  m.FinNivel(4, 900, 3, 25, 40);
  m.FinNivel(4, 1000, 1, 25, 40);
  const DatosNiveles after = m.Niveles(4);
  EXPECT_EQ(after.puntuacionMaxima, 1200);
  EXPECT_EQ(after.estrellas, 3) << "stars never go down";
  EXPECT_EQ(after.puntuacionUltima, 1000);
  EXPECT_EQ(after.cantJugadasHistoricas, 3);
  EXPECT_EQ(m.CantJugadasHistoricas(), 3);
  EXPECT_EQ(m.MejorPuntaje(4), 1200);
  EXPECT_EQ(m.MejorPuntaje(5), 0);

  const DatosAGuardar onDisk = Reload(m);
  EXPECT_EQ(onDisk.datosNiveles.at(4).puntuacionMaxima, 1200);
  EXPECT_EQ(onDisk.cantJugadasTot, 3);
  // The countdown starts at 20 and drops by one per finished game, so 17 is on disk after three.
  EXPECT_EQ(onDisk.partidasHastaRate, DatosAGuardar::PARTIDAS_HASTA_RATE - 3);
}

// The game finished while the services were down is not sent later: the first event carries the
// score 700 of the second game. The parameters are level, score, stars and moves, in that order.
TEST_F(DataManagerTest, LevelEndEventOnlyWithTheServicesAvailable) {
  GlobalDataManager& m = Manager();
  ServicesDown();
  m.FinNivel(1, 500, 1, 10, 20);
  EXPECT_TRUE(analytics->events.empty());
  ServicesUp();
  m.FinNivel(1, 700, 2, 12, 20);
  ASSERT_FALSE(analytics->events.empty());
  const auto& e = analytics->events.front();
  EXPECT_EQ(e.name, EventIds::event_level_end);
  ASSERT_EQ(e.params.size(), 4u);
  EXPECT_EQ(e.params[0].first, "level");
  EXPECT_EQ(std::get<std::int64_t>(e.params[1].second), 700);
  EXPECT_EQ(e.params[2].first, "Stars");
  EXPECT_EQ(std::get<std::int64_t>(e.params[3].second), 12);
}

TEST_F(DataManagerTest, RateCountdown) {
  GlobalDataManager& m = Manager();
  ServicesUp(R"({"partidas_rate": 4})");
  // A remote value lower than the countdown brings it down at the next question.
  for (int i = 0; i < 11; ++i) m.FinNivelVsLocal(20001);
  // The eleven games took the countdown from 20 to 9. The remote value 4 has no effect until
  // MuestraRate runs, which lowers it to 4 and still answers false because zero has not been
  // reached.
  EXPECT_EQ(m.datos().partidasHastaRate, 9);
  EXPECT_FALSE(m.MuestraRate());
  EXPECT_EQ(m.datos().partidasHastaRate, 4);
  for (int i = 0; i < 6; ++i) m.FinNivelVsLocal(20001);
  EXPECT_EQ(m.datos().partidasHastaRate, 0) << "never below zero";
  EXPECT_TRUE(m.MuestraRate());

  // Putting the question off restarts the countdown from the remote value, here 4, and not from
  // the 20 of a new record.
  m.RateLater();
  EXPECT_EQ(m.datos().partidasHastaRate, 4);
  EXPECT_FALSE(m.MuestraRate()) << "not again in this process";

  m.SetRateApp(false);
  m.FinNivelVsLocal(20001);
  EXPECT_EQ(m.datos().partidasHastaRate, 4) << "the countdown stands once the player rated";
}

// With the services unavailable there is no remote value, and the countdown restarts from 5. The
// second half shows that asking for the first run uses the flag up: the first answer is true, the
// next is false, and the change reaches the settings file.
TEST_F(DataManagerTest, RateFallbackIsFiveWithoutServices) {
  GlobalDataManager& m = Manager();
  ServicesDown();
  m.RateLater();
  EXPECT_EQ(m.datos().partidasHastaRate, 5);
  EXPECT_TRUE(m.esPrimeraCorrida());
  EXPECT_FALSE(m.esPrimeraCorrida());
  Logger quiet;
  EXPECT_FALSE(CargarDatosConfig(m.rutaSettings(), quiet).primeraCorrida) << "the settings file was written";
}

TEST_F(DataManagerTest, RewardLadder) {
  GlobalDataManager& m = Manager();
  std::vector<std::string> unlockedDecks;
  m.EnableLocalDeck = [&](const std::string& key) { unlockedDecks.push_back(key); };
  // The first number of a step is the online wins it needs, counted from the previous claim: three
  // for the deck and then two more for skin 6.
  m.rewardDB.rewardList = {{3, enmRewardType::Deck, "", "c_banderas", 0}, {2, enmRewardType::Skin, "", "", 6}};

  m.FinNivelVsOnline(30002, 1, true, 0);
  m.FinNivelVsOnline(30002, 1, true, 0);
  // ClaimReward holds the index of the step won by the latest game, or -1 for none. After two of
  // three wins nothing is claimed; the third win claims step 0, moves rewardIndex to 1 and sets
  // the step's count back to 0.
  EXPECT_EQ(m.ClaimReward, -1);
  EXPECT_EQ(m.GetCantReward(), 2);
  EXPECT_EQ(m.GetCantNextReward(), 3);
  m.FinNivelVsOnline(30002, 1, true, 0);
  EXPECT_EQ(m.ClaimReward, 0);
  EXPECT_EQ(m.datos().rewardIndex, 1);
  EXPECT_EQ(m.GetCantReward(), 0);
  EXPECT_EQ(unlockedDecks, std::vector<std::string>{"c_banderas"});
  m.FinNivelVsOnline(30002, 0, false, 0);
  EXPECT_EQ(m.ClaimReward, -1) << "a loss clears the claim";
  EXPECT_EQ(m.datos().cantOnlineWin, 3);

  // The loss took nothing away from the total of three wins. Wins four and five meet the second
  // step, which unlocks skin 6 and leaves rewardIndex at 2, the length of the list.
  m.FinNivelVsOnline(30002, 0, true, 0);
  EXPECT_FALSE(m.isCharacterUnlock(6));
  m.FinNivelVsOnline(30002, 0, true, 0);
  EXPECT_EQ(m.ClaimReward, 1);
  EXPECT_TRUE(m.isCharacterUnlock(6));
  EXPECT_EQ(m.GetCantNextReward(), 0) << "the ladder is complete";
  // A win past the end of the ladder claims nothing and leaves the index at 2, but it still counts
  // in the total, which ends at 3 + 2 + 1 = 6.
  m.FinNivelVsOnline(30002, 0, true, 0);
  EXPECT_EQ(m.ClaimReward, -1);
  EXPECT_EQ(m.datos().rewardIndex, 2);
  EXPECT_EQ(Reload(m).cantOnlineWin, 6);
}

TEST_F(DataManagerTest, MigratedRecordCatchesUpPastTheCharacterSteps) {
  // A layout-6 record: migrated on load, characters 0 to 7 unlocked.
  {
    DatosAGuardar old;
    old.VERSION = 6;
    Logger quiet;
    ASSERT_TRUE(GuardarDatosLocal(world.engine.dataFolder().string() + "/gamedata.bin", old, quiet));
  }
  GlobalDataManager& m = Manager();
  ASSERT_TRUE(m.isCharacterUnlock(0));
  // Nine steps of one win each, so a single win claims step 0 and there is room for the index to
  // jump beyond 6.
  m.rewardDB.rewardList.assign(9, RewardItem{1, enmRewardType::Skin, "", "", 2});
  ServicesUp();
  m.FinNivelVsOnline(30002, 1, true, 0);
  // The claim reports step 0 while the index goes from 0 to 7 instead of 1. The event carries the
  // index after the jump, as text, and is sent ahead of the event for the end of the game.
  EXPECT_EQ(m.ClaimReward, 0);
  EXPECT_EQ(m.datos().rewardIndex, 7);
  EXPECT_EQ(analytics->events.front().name, EventIds::event_unlock_online_reward);
  EXPECT_EQ(std::get<std::string>(analytics->events.front().params[0].second), "7");
}

// Covers stored skin lists of different lengths. Unlocking 3 in a six-entry list grows it to 50
// and keeps 1 and 5; a list of 60 keeps its length and its entry 55. Where no list was stored, a
// new one of 50 holds just the unlocked skin, without the starting skins 1 and 5.
TEST_F(DataManagerTest, UnlockingACharacterKeepsTheOnesAlreadyUnlocked) {
  using Skins = std::optional<std::vector<std::int32_t>>;
  std::vector<std::int32_t> sixty(60, 0);
  sixty[55] = 1;
  struct Case {
    const char* name;
    Skins stored;
    int unlock;
    std::vector<int> unlocked;
    std::size_t size;
  } cases[] = {
      {"short", std::vector<std::int32_t>{0, 1, 0, 0, 0, 1}, 3, {1, 3, 5}, 50},
      {"long", sixty, 7, {7, 55}, 60},
      {"none", std::nullopt, 2, {2}, 50},
      {"exact", DatosAGuardar{}.playerSkins, 40, {1, 5, 40}, 50},
  };
  for (const Case& c : cases) {
    // Each case needs its own world, since the manager loads the file when it starts and would
    // otherwise keep the list of the case before.
    World w;
    w.OpenEmptyScene();
    DatosAGuardar saved;
    saved.playerSkins = c.stored;
    Logger quiet;
    ASSERT_TRUE(GuardarDatosLocal(w.engine.dataFolder() / "gamedata.bin", saved, quiet));
    GlobalDataManager& m = GlobalDataManager::Instance(w.engine);
    w.run.Frame();
    // Loading leaves the list as it was stored, even when short or absent; it is UnlockCharacter
    // that brings it to at least 50 entries.
    ASSERT_EQ(m.datos().playerSkins, c.stored) << c.name << ": loaded as stored";
    m.UnlockCharacter(c.unlock);
    std::vector<int> unlocked;
    // The loop runs to 60 for every case, so for lists of 50 it also asks about indexes past the
    // end, which must answer false.
    for (int i = 0; i < 60; ++i)
      if (m.isCharacterUnlock(i)) unlocked.push_back(i);
    EXPECT_EQ(unlocked, c.unlocked) << c.name;
    ASSERT_TRUE(m.datos().playerSkins) << c.name;
    EXPECT_EQ(m.datos().playerSkins->size(), c.size) << c.name;
    EXPECT_EQ(CargarDatosLocal(m.rutaArchivo(), {quiet, {}}).playerSkins, m.datos().playerSkins) << c.name << ": written";
  }
}

// A background load takes its context when it starts and may migrate an old record later: the
// remote value is the one of the moment the migration asks for it, on the loading thread.
TEST_F(DataManagerTest, MigrationReadsTheRemoteValueWhenItRuns) {
  GlobalDataManager& m = Manager();
  const auto remote = world.folder / "remote.json";
  std::ofstream(remote) << R"({"partidas_rate": 17})";
  ServicesOf(world.engine).remoteConfig = std::make_shared<FileRemoteConfig>(remote, world.engine.log());
  ServicesDown();
  // The same context object serves both loads below. One gives 17 and the other 5, so the value
  // has to be looked up when the callback runs and cannot be stored in the context.
  const CargaDatosContext context = m.Contexto();  // the load starts with the services down
  const auto path = world.folder / "old.bin";
  // Each call writes a fresh layout-1 record, so both loads have a migration to run. The thread is
  // joined before the function returns, because it fills a local variable through a reference.
  auto loadOldRecord = [&] {
    DatosAGuardar old;
    old.VERSION = 1;
    Logger quiet;
    EXPECT_TRUE(GuardarDatosLocal(path, old, quiet));
    DatosAGuardar loaded;
    std::thread([&] { loaded = CargarDatosLocal(path, context); }).join();
    return loaded.partidasHastaRate;
  };
  FirebaseManager::Instance(world.engine).InitFirebase();  // and they come up while it runs
  world.run.Frame();
  EXPECT_EQ(loadOldRecord(), 17);
  ServicesDown();
  EXPECT_EQ(loadOldRecord(), 5) << "unavailable when the migration runs: the fallback";
}

// The refill raises the count to three when fewer are left and the stored date is missing,
// unreadable or an earlier day. It then stores today at midnight as the new date.
TEST_F(DataManagerTest, DailyTicketRefill) {
  Engine& e = world.engine;
  struct Case {
    int ticketsBefore;
    std::string storedDate;
    int expectedTickets;
    std::string expectedDate;
  } cases[] = {
      {1, "", 3, "12/23/2026 00:00:00"},
      {1, "12/22/2026 00:00:00", 3, "12/23/2026 00:00:00"},
      {0, "12/23/2026 00:00:00", 0, "12/23/2026 00:00:00"},  // spent today: wait for tomorrow
      {5, "01/01/2020 00:00:00", 5, "01/01/2020 00:00:00"},  // plenty: the date is not touched
      {2, "not a date", 3, "12/23/2026 00:00:00"},
  };
  // The manager starts before the cases run, so the refill of its first frame cannot disturb the
  // values that each case stores and then hands to initValores.
  GlobalDataManager& m = Manager();
  for (const auto& c : cases) {
    e.prefs().SetInt("tickets", c.ticketsBefore);
    if (c.storedDate.empty()) e.prefs().DeleteKey("ticketDate");
    else e.prefs().SetString("ticketDate", c.storedDate);
    m.initValores();
    EXPECT_EQ(m.Tickets(), c.expectedTickets) << c.storedDate;
    EXPECT_EQ(e.prefs().GetString("ticketDate"), c.expectedDate) << c.storedDate;
  }
  // Across midnight: the next start refills again.
  m.SetTickets(0);
  // The last case left today's date in the store, so the same day gives no second refill to a
  // player with none left. Moving the clock to the 24th does.
  m.initValores();
  EXPECT_EQ(m.Tickets(), 0);
  now = LocalNoon(2026, 12, 24);
  m.initValores();
  EXPECT_EQ(m.Tickets(), 3);
  EXPECT_EQ(e.prefs().GetString("ticketDate"), "12/24/2026 00:00:00");
  EXPECT_FALSE(e.prefs().dirty()) << "the refill flushes the store";
}

// Covers flags that answer true once per process and values kept in the preference store. That
// store is separate from the two data files, which is why balances outlive DeleteDatos.
TEST_F(DataManagerTest, PerProcessFlagsAndStoredBalances) {
  GlobalDataManager& m = Manager();
  EXPECT_TRUE(m.GetAppStart());
  EXPECT_FALSE(m.GetAppStart());
  EXPECT_EQ(m.DontUpdateVersion(), "0.1");
  m.SetDontUpdateVersion("2.3");
  EXPECT_EQ(m.DontUpdateVersion(), "2.3");
  EXPECT_EQ(m.CodPersonaje(), 1);
  EXPECT_TRUE(m.isCharacterUnlock(1));
  EXPECT_TRUE(m.isCharacterUnlock(5));
  EXPECT_FALSE(m.isCharacterUnlock(0));
  // A new list has 50 entries, so index 50 is one past its end and must read as locked.
  EXPECT_FALSE(m.isCharacterUnlock(50));
  m.SetHints(4);
  EXPECT_TRUE(world.engine.prefs().dirty()) << "hints are written without a flush";
  m.SetCodPersonaje(3);
  // Choosing a character flushes the whole store, and so the hint count that was still pending
  // goes to disk with it.
  EXPECT_FALSE(world.engine.prefs().dirty());
  world.engine.prefs().SetString("other", "kept");
  // Deleting the data removes the game file but leaves the preference store alone: the tickets,
  // the hints and a key the manager knows nothing about all remain.
  m.DeleteDatos();
  EXPECT_EQ(m.Tickets(), 3);
  EXPECT_EQ(m.Hints(), 4);
  EXPECT_EQ(world.engine.prefs().GetString("other"), "kept");
  EXPECT_FALSE(std::filesystem::exists(m.rutaArchivo()));
}

// A second manager takes its whole GameObject with it within one frame, and the instance lookup
// still gives the first one.
TEST_F(DataManagerTest, SecondManagerDestroysItself) {
  GlobalDataManager& m = Manager();
  GameObject* other = world.engine.CreateObject("Otro");
  other->AddComponent<GlobalDataManager>();
  world.run.Frame();
  EXPECT_EQ(world.engine.Find("Otro"), nullptr);
  EXPECT_EQ(&GlobalDataManager::Instance(world.engine), &m);
}

// Finishing level 1 reports two one-off achievements, one increment and one step count. The
// one-off ones are recorded once reported, so level 2 does not send them again.
TEST_F(DataManagerTest, EndOfLevelAchievementsWhenSignedIn) {
  GlobalDataManager& m = Manager();
  gameServices->signedIn = true;
  m.FinNivel(1, 800, 2, 14, 30);
  EXPECT_EQ(Calls("progress", Logros::achievement_warming_up), 1);
  EXPECT_EQ(Calls("progress", Logros::achievement_on_the_way), 1);
  EXPECT_EQ(Calls("progress", Logros::achievement_rookie), 0);
  EXPECT_EQ(Calls("increment", Logros::achievement_flipped), 1);
  // The position matters: the increment is the second call that the game makes, and its value is
  // the fourth argument of FinNivel.
  EXPECT_EQ(gameServices->calls[1].value, 14) << "flips increment by the moves";
  EXPECT_EQ(Calls("steps", Logros::achievement_rising_star), 1);
  EXPECT_TRUE(m.LogroDesbloqueado(Logros::achievement_warming_up));
  EXPECT_FALSE(m.LogroDesbloqueado(Logros::achievement_flipped)) << "incremental ones are never recorded";

  gameServices->calls.clear();
  m.FinNivel(2, 800, 2, 14, 30);
  EXPECT_EQ(Calls("progress", Logros::achievement_warming_up), 0);
  EXPECT_EQ(Calls("progress", Logros::achievement_on_the_way), 0);

  gameServices->signedIn = false;
  gameServices->calls.clear();
  m.FinNivel(3, 800, 2, 14, 30);
  EXPECT_TRUE(gameServices->calls.empty()) << "not signed in: skipped entirely";
}

TEST_F(DataManagerTest, RisingAndSuperStar) {
  GlobalDataManager& m = Manager();
  gameServices->signedIn = true;
  // Nine levels with three stars give 27, and level 10 with two gives 29. Replaying level 10 with
  // three replaces its two, so the total becomes 30 and not 32.
  for (int level = 1; level <= 9; ++level) m.FinNivel(level, 100, 3, 1, 1);  // 27 stars
  m.FinNivel(10, 100, 2, 1, 1);                                            // 29
  EXPECT_FALSE(m.LogroDesbloqueado(Logros::achievement_rising_star));
  EXPECT_EQ(Calls("reveal", Logros::achievement_super_star), 0);
  m.FinNivel(10, 100, 3, 1, 1);  // 30
  EXPECT_EQ(Calls("reveal", Logros::achievement_super_star), 1);
  EXPECT_TRUE(m.LogroDesbloqueado(Logros::achievement_rising_star));
  EXPECT_TRUE(m.LogroDesbloqueado(Logros::achievement_rookie)) << "level 10 finished";

  gameServices->calls.clear();
  // With rising star recorded, its steps are no longer sent and the reports go to super star
  // instead, which stands at 33 of the 80 stars it needs.
  m.FinNivel(11, 100, 3, 1, 1);
  EXPECT_EQ(Calls("steps", Logros::achievement_rising_star), 0);
  EXPECT_EQ(Calls("steps", Logros::achievement_super_star), 1);
  EXPECT_FALSE(m.LogroDesbloqueado(Logros::achievement_super_star));
  // Level 26 brings the total to 78 and level 27 to 81, the first total in this run that reaches
  // 80.
  for (int level = 12; level <= 27; ++level) m.FinNivel(level, 100, 3, 1, 1);  // 81
  EXPECT_TRUE(m.LogroDesbloqueado(Logros::achievement_super_star));
}

// The two achievements have different conditions. Having played all six boards is enough for quick
// master, while level conqueror needs three stars on each: 5 x 3 + 2 = 17 is not enough, and the
// replay of the sixth board makes 18.
TEST_F(DataManagerTest, QuickGameAchievements) {
  GlobalDataManager& m = Manager();
  gameServices->signedIn = true;
  for (int board = 1; board <= 5; ++board) m.FinNivel(10000 + board, 100, 3, 1, 1);  // 15 stars
  m.FinNivel(10006, 100, 2, 1, 1);                                                  // 17, all six boards
  EXPECT_EQ(Calls("progress", Logros::achievement_level_conqueror), 0);
  EXPECT_EQ(Calls("progress", Logros::achievement_quick_master), 1);
  EXPECT_EQ(Calls("progress", Logros::achievement_on_the_way), 0) << "ladder achievements are for ladder levels";
  m.FinNivel(10006, 100, 3, 1, 1);  // 18
  EXPECT_EQ(Calls("progress", Logros::achievement_level_conqueror), 1);
}

// The recorder notes a call even when it is set to fail, so the count of 2 is one failed report
// and one repeat. An achievement is recorded as unlocked after a report succeeds, which is what
// lets the next game try again.
TEST_F(DataManagerTest, FailedReportIsTriedAgainNextTime) {
  GlobalDataManager& m = Manager();
  gameServices->signedIn = true;
  gameServices->fail = true;
  m.FinNivel(1, 100, 1, 1, 1);
  EXPECT_FALSE(m.LogroDesbloqueado(Logros::achievement_warming_up));
  gameServices->fail = false;
  m.FinNivel(2, 100, 1, 1, 1);
  EXPECT_EQ(Calls("progress", Logros::achievement_warming_up), 2);
  EXPECT_TRUE(m.LogroDesbloqueado(Logros::achievement_warming_up));
}

// Twelve games pass with the services down, and the milestones wait. The thirteenth game sends the
// games-played event for 10 and not the one for 1, whereas the level milestones for 5 and 10 are
// both sent by the next single-player game.
TEST_F(DataManagerTest, OneShotMilestoneEvents) {
  GlobalDataManager& m = Manager();
  ServicesDown();
  for (int level = 1; level <= 12; ++level) m.FinNivel(level, 100, 1, 1, 1);
  EXPECT_TRUE(analytics->events.empty());
  ServicesUp();
  m.FinNivelVsLocal(20001);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{EventIds::event_levelEndVs, EventIds::event_jugadas_10}));
  analytics->events.clear();
  m.FinNivel(13, 100, 1, 1, 1);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{EventIds::event_level_end, EventIds::event_level_5,
                                                    EventIds::event_level_10}))
      << "level milestones come after a single-player game";
  analytics->events.clear();
  m.FinNivel(13, 100, 1, 1, 1);
  EXPECT_EQ(EventNames(), std::vector<std::string>{EventIds::event_level_end}) << "each one only once";
  // The three recorded events are the milestones for 10 games, level 5 and level 10. End-of-level
  // events are not recorded, since they repeat with every game.
  EXPECT_EQ(Reload(m).EventosEnviados->size(), 3u);
}

TEST_F(DataManagerTest, SkippedLowerMilestonesAreNeverSent) {
  {
    DatosAGuardar old;
    old.VERSION = 5;
    // The total is left unset in this layout-5 record, so the 150 read back below has to come from
    // the per-level counts during the migration.
    old.datosNiveles[10001].cantJugadasHistoricas = 150;
    Logger quiet;
    ASSERT_TRUE(GuardarDatosLocal(world.engine.dataFolder().string() + "/gamedata.bin", old, quiet));
  }
  GlobalDataManager& m = Manager();
  EXPECT_EQ(m.CantJugadasHistoricas(), 150);
  ServicesUp();
  // The first game makes 151 and sends the event for 100, passing over those for 10, 20 and 50.
  // The second shows that they do not follow later either.
  m.FinNivelVsLocal(20001);
  m.FinNivelVsLocal(20001);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{EventIds::event_levelEndVs, EventIds::event_jugadas_100,
                                                    EventIds::event_levelEndVs}));
}

// Runs a failed sign-in, a sign-out and a successful sign-in. Subscribers hear two values for
// these three calls, false and then true, so one of the steps changes nothing for them.
TEST_F(DataManagerTest, SignInAnswerAndSignOut) {
  GlobalDataManager& m = Manager();
  ServicesUp();
  std::vector<bool> told;
  m.ConectadoGP.Subscribe([&](bool v) { told.push_back(v); });
  gameServices->fail = true;
  // The capture is attached before the attempt, so the warning of the failed sign-in is among the
  // messages it holds.
  LogCapture logs(world.engine.log());
  m.googleAuthenticate(1);
  EXPECT_FALSE(m.isGoogleLogedIn);
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "SignInFailed"));

  m.googleLogOut();
  EXPECT_FALSE(m.config().conectadoGoogle);
  gameServices->fail = false;
  m.googleAuthenticate(1);
  EXPECT_TRUE(m.isGoogleLogedIn);
  EXPECT_TRUE(m.config().conectadoGoogle);
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_EQ(EventNames(), (std::vector<std::string>{EventIds::event_gp_desconectado, EventIds::event_gp_conectado}));
  Logger quiet;
  EXPECT_TRUE(CargarDatosConfig(m.rutaSettings(), quiet).conectadoGoogle) << "written after reconnecting";
}

TEST_F(DataManagerTest, EmbeddedAccountAnswersOnTheMainThreadAndKeepsProgress) {
  // The embedded account delivers its answers through the main thread's queue, so each request
  // below needs one more frame before its result shows. It replaces the recorder before the
  // manager is created.
  auto embedded = std::make_shared<EmbeddedGameServices>(world.folder / "achievements.json", world.engine.mainThread(),
                                                         world.engine.log());
  ServicesOf(world.engine).gameServices = embedded;
  GlobalDataManager& m = Manager();
  m.googleAuthenticate(2);
  EXPECT_FALSE(m.isGoogleLogedIn) << "the answer comes in a later frame";
  world.run.Frame();
  ASSERT_TRUE(m.isGoogleLogedIn);
  m.FinNivel(1, 100, 2, 9, 1);
  // The report has been sent but its answer is still queued. The achievement is recorded when the
  // answer arrives, not when the report leaves.
  EXPECT_FALSE(m.LogroDesbloqueado(Logros::achievement_warming_up));
  world.run.Frame();
  EXPECT_TRUE(m.LogroDesbloqueado(Logros::achievement_warming_up));
  EXPECT_EQ(embedded->achievements().at(Logros::achievement_flipped).steps, 9);

  // A second instance on the same file sees what the first one saved: the unlocked achievement,
  // and two steps for the two stars of level 1.
  EmbeddedGameServices reopened(world.folder / "achievements.json", world.engine.mainThread(), world.engine.log());
  EXPECT_TRUE(reopened.achievements().at(Logros::achievement_warming_up).unlocked);
  EXPECT_EQ(reopened.achievements().at(Logros::achievement_rising_star).steps, 2);
}

TEST_F(DataManagerTest, BackgroundLoadPublishesBothRecords) {
  {
    DatosAGuardar saved;
    saved.datosNiveles[3].puntuacionMaxima = 999;
    DatosConfig config;
    config.idioma = "en";
    Logger quiet;
    const std::string folder = world.engine.dataFolder().string();
    ASSERT_TRUE(GuardarDatosLocal(folder + "/gamedata.bin", saved, quiet));
    ASSERT_TRUE(GuardarDatosConfig(folder + "/settings.bin", config, quiet));
  }
  // Creating the manager while a scene named Splash opens selects the background load. The other
  // tests open an empty scene, where one frame is enough to have the data.
  world.engine.scenes().Register("Splash", {[](Engine& e) { GlobalDataManager::Instance(e); }, {}});
  world.engine.scenes().Open("Splash");
  GlobalDataManager& m = GlobalDataManager::Instance(world.engine);
  world.run.Frame();
  // The load may or may not be finished after one frame, and both are accepted. What fails is data
  // announced as ready while the saved score of 999 is still missing.
  EXPECT_FALSE(m.DatosInicializados() && m.MejorPuntaje(3) != 999) << "never published half-done";
  // The loads run on their own threads: give them wall-clock time between frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Frames keep running during the wait because the manager takes over the finished load in its
  // own frame work. The deadline turns a load that never ends into a failure.
  while (!m.DatosInicializados() && std::chrono::steady_clock::now() < deadline) {
    world.run.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(m.DatosInicializados());
  EXPECT_EQ(m.MejorPuntaje(3), 999);
  EXPECT_EQ(m.Idioma(), "en");
}

// ---------------------------------------------------------------- rules pinned to their figures

// A fresh world that starts from `saved` (written as the game data file before the manager loads).
struct SavedWorld {
  World world;
  RecordingGameServices* gameServices = nullptr;
  RecordingAnalytics* analytics = nullptr;
  explicit SavedWorld(const DatosAGuardar& saved, bool servicesUp = true) {
    world.engine.calendar().SetNowForTesting([] { return LocalNoon(2026, 12, 23); });
    InstallRecordingServices(world.engine);
    auto& services = ServicesOf(world.engine);
    gameServices = static_cast<RecordingGameServices*>(services.gameServices.get());
    analytics = static_cast<RecordingAnalytics*>(services.analytics.get());
    world.OpenEmptyScene();
    Logger quiet;
    // The non-fatal check is used because the fatal form returns from the enclosing function,
    // which Google Test does not support in a constructor.
    EXPECT_TRUE(GuardarDatosLocal(world.engine.dataFolder() / "gamedata.bin", saved, quiet));
    if (servicesUp) {
      const auto file = world.folder / "remote.json";
      std::ofstream(file) << "{}";
      services.remoteConfig = std::make_shared<FileRemoteConfig>(file, world.engine.log());
      FirebaseManager::Instance(world.engine).InitFirebase();
    }
  }
  GlobalDataManager& Manager() {
    GlobalDataManager& m = GlobalDataManager::Instance(world.engine);
    world.run.Frame();
    return m;
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> out;
    for (const auto& e : analytics->events) out.push_back(e.name);
    return out;
  }
};

TEST_F(DataManagerTest, DailyRefillOnlyBelowThreeTickets) {
  Engine& e = world.engine;
  GlobalDataManager& m = Manager();
  // Steps across the limit with yesterday's date stored. Counts 0 to 2 become 3 and take today's
  // date; 3 and 4 keep both the count and the old date, so a refill stays open for later the same
  // day.
  for (int before = 0; before <= 4; ++before) {
    e.prefs().SetInt("tickets", before);
    e.prefs().SetString("ticketDate", "12/22/2026 00:00:00");  // yesterday
    m.initValores();
    const bool refilled = before < 3;
    EXPECT_EQ(m.Tickets(), refilled ? 3 : before) << before;
    EXPECT_EQ(e.prefs().GetString("ticketDate"), refilled ? "12/23/2026 00:00:00" : "12/22/2026 00:00:00") << before;
  }
}

// The jump to index 7 needs both conditions: the player owns the first eight skins and the claim
// is for step 0. With either one missing the index moves on by one, as 1 to 2 and 3 to 4 show.
TEST(RewardCatchUp, JumpsPastTheCharacterStepsOnlyOnTheFirstClaim) {
  struct Case {
    const char* name;
    bool ownsFirstEight;  // as a record migrated from layout 6 or older
    int rewardIndex;      // the step about to be claimed
    int indexAfter;
  } cases[] = {
      {"new player, first claim", false, 0, 1},
      {"old player, first claim", true, 0, 7},
      {"old player, second claim", true, 1, 2},
      {"old player, fourth claim", true, 3, 4},
  };
  for (const Case& c : cases) {
    DatosAGuardar saved;
    // The eight skins are set by hand in a record of the current layout, so the jump has to depend
    // on the skins owned and not on a migration in this run.
    if (c.ownsFirstEight)
      for (int i = 0; i < 8; ++i) (*saved.playerSkins)[static_cast<std::size_t>(i)] = 1;
    saved.rewardIndex = c.rewardIndex;
    SavedWorld w(saved);
    GlobalDataManager& m = w.Manager();
    m.rewardDB.rewardList.assign(9, RewardItem{1, enmRewardType::Skin, "", "", 2});
    m.FinNivelVsOnline(30002, 0, true, 0);
    EXPECT_EQ(m.ClaimReward, c.rewardIndex) << c.name;
    EXPECT_EQ(m.datos().rewardIndex, c.indexAfter) << c.name;
    EXPECT_EQ(m.datos().rewardCount, 0) << c.name;
  }
}

TEST_F(DataManagerTest, FinishingALevelStampsItsLastPlayedTime) {
  GlobalDataManager& m = Manager();
  m.FinNivel(4, 100, 1, 10, 20);
  EXPECT_EQ(m.Niveles(4).ultimaJugada, DateTime::FromCivil(2026, 12, 23, 12, 0, 0, 0, DateTimeKind::Local));
  // Noon plus 75 minutes gives the 13:15 expected below. The second game scores 50 against 100, so
  // the time moves although the best score does not.
  now = LocalNoon(2027, 1, 2) + std::chrono::minutes(75);
  m.FinNivel(4, 50, 1, 10, 20);
  const DateTime later = *DateTime::FromCivil(2027, 1, 2, 13, 15, 0, 0, DateTimeKind::Local);
  EXPECT_EQ(m.Niveles(4).ultimaJugada, later) << "a worse replay moves it on too";
  EXPECT_EQ(Reload(m).datosNiveles.at(4).ultimaJugada, later) << "and it is saved";
}

// The parameter lists are compared whole, so order, names and value types all count: the level is
// sent as text, the bot flag and the error code as 64-bit integers.
TEST(EndEvents, TwoPlayerAndOnlineGamesCarryTheirParameters) {
  using P = AnalyticsParams;
  struct Case {
    const char* name;
    std::function<void(GlobalDataManager&)> finish;
    std::string event;
    P params;
  } cases[] = {
      {"local", [](GlobalDataManager& m) { m.FinNivelVsLocal(20004); }, EventIds::event_levelEndVs,
       P{{EventIds::param_level_name, std::string("20004")}}},
      {"online win against a bot", [](GlobalDataManager& m) { m.FinNivelVsOnline(30002, 1, true, 0); },
       EventIds::event_levelEndVsOnline,
       P{{EventIds::param_level_name, std::string("30002")}, {EventIds::param_bot, std::int64_t{1}},
         {EventIds::param_error, std::int64_t{0}}}},
      {"online loss with an error", [](GlobalDataManager& m) { m.FinNivelVsOnline(30005, 0, false, 7); },
       EventIds::event_levelEndVsOnline,
       P{{EventIds::param_level_name, std::string("30005")}, {EventIds::param_bot, std::int64_t{0}},
         {EventIds::param_error, std::int64_t{7}}}},
  };
  for (const Case& c : cases) {
    SavedWorld w{DatosAGuardar{}};
    GlobalDataManager& m = w.Manager();
    // With an empty ladder no win can claim a reward, whose event would come before the one for
    // the end of the game and take the first place.
    m.rewardDB.rewardList.clear();
    c.finish(m);
    ASSERT_FALSE(w.analytics->events.empty()) << c.name;
    EXPECT_EQ(w.analytics->events.front().name, c.event) << c.name;
    EXPECT_EQ(w.analytics->events.front().params, c.params) << c.name;
  }
}

// A game sends the event of the highest threshold reached, not just when the count hits it
// exactly: 9 gives the event for 1, 199 the one for 100 and 5000 the one for 200. Values on both
// sides of each limit pin it.
TEST(GamesPlayedMilestones, EachThresholdSendsItsOwnEvent) {
  struct Case {
    int gamesAfter;
    const char* event;
  } cases[] = {{1, EventIds::event_jugadas_1},    {9, EventIds::event_jugadas_1},    {10, EventIds::event_jugadas_10},
               {19, EventIds::event_jugadas_10},  {20, EventIds::event_jugadas_20},  {49, EventIds::event_jugadas_20},
               {50, EventIds::event_jugadas_50},  {99, EventIds::event_jugadas_50},  {100, EventIds::event_jugadas_100},
               {199, EventIds::event_jugadas_100}, {200, EventIds::event_jugadas_200}, {5000, EventIds::event_jugadas_200}};
  for (const Case& c : cases) {
    DatosAGuardar saved;
    // One less than the wanted count is saved, and the single game below adds the last one.
    saved.cantJugadasTot = c.gamesAfter - 1;
    SavedWorld w(saved);
    w.Manager().FinNivelVsLocal(20001);
    EXPECT_EQ(w.EventNames(), (std::vector<std::string>{EventIds::event_levelEndVs, c.event})) << c.gamesAfter;
  }
}

// Super star is revealed by the game that unlocks rising star, so the rows where that was unlocked
// beforehand expect no reveal. At 30 stars it is revealed but not reached; at 79 it is still open
// and at 80 it is unlocked.
TEST(StarAchievements, RisingStarAtThirtyAndSuperStarAtEighty) {
  const std::string rising = Logros::Id(Logros::achievement_rising_star);
  const std::string super = Logros::Id(Logros::achievement_super_star);
  struct Case {
    int stars;         // ladder stars after the game
    bool risingBefore; // already unlocked before the game
    bool risingAfter, superRevealed, superAfter;
  } cases[] = {
      {29, false, false, false, false}, {30, false, true, true, false},  {31, false, true, true, false},
      {79, true, true, false, false},   {80, true, true, false, true},   {90, true, true, false, true},
  };
  for (const Case& c : cases) {
    DatosAGuardar saved;
    // Three stars a level, then the rest on one more level; the game itself adds none.
    for (int level = 1; level <= c.stars / 3; ++level) saved.datosNiveles[level].estrellas = 3;
    // For 80 stars the loop fills 26 levels with 78 and level 27 gets the other 2. When the total
    // divides by three, as with 30 or 90, nothing is left over and no extra level is added.
    if (c.stars % 3) saved.datosNiveles[c.stars / 3 + 1].estrellas = c.stars % 3;
    if (c.risingBefore) saved.LogrosDesbloqueados = std::vector<std::string>{rising};
    SavedWorld w(saved);
    GlobalDataManager& m = w.Manager();
    w.gameServices->signedIn = true;
    // Level 1 already holds three stars and a result of zero does not lower them, so the total
    // stays as prepared while the achievements are still checked.
    m.FinNivel(1, 10, 0, 1, 1);
    ASSERT_EQ(m.datos().CantEstrellasNormal(), c.stars);
    int reveals = 0;
    for (const auto& call : w.gameServices->calls) reveals += call.what == "reveal" && call.id == super;
    EXPECT_EQ(m.LogroDesbloqueado(rising), c.risingAfter) << c.stars;
    EXPECT_EQ(reveals, c.superRevealed ? 1 : 0) << c.stars;
    EXPECT_EQ(m.LogroDesbloqueado(super), c.superAfter) << c.stars;
  }
}

// Finishing a level writes the game file and the first-run question writes the settings file, so
// both exist before the deletion. Afterwards the records in memory must also equal new ones, or
// the next save would bring the old values back.
TEST_F(DataManagerTest, DeleteDatosRemovesBothFilesAndTheirValues) {
  GlobalDataManager& m = Manager();
  m.FinNivel(3, 500, 2, 8, 10);
  ASSERT_TRUE(m.esPrimeraCorrida());  // writes the settings file
  ASSERT_TRUE(std::filesystem::exists(m.rutaArchivo()));
  ASSERT_TRUE(std::filesystem::exists(m.rutaSettings()));
  m.DeleteDatos();
  EXPECT_FALSE(std::filesystem::exists(m.rutaArchivo()));
  EXPECT_FALSE(std::filesystem::exists(m.rutaSettings()));
  EXPECT_EQ(m.datos(), DatosAGuardar{});
  EXPECT_EQ(m.config(), DatosConfig{});
  EXPECT_TRUE(m.esPrimeraCorrida()) << "the first-run flag is back";
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// The shipped ladder: the locked built-in deck first, then each character a new player lacks,
// so the catch-up jump past steps 1 to 6 lands a player who owns all eight at the end.
TEST(RewardListAsset, FitsTheCatalogAndTheCatchUp) {
  const auto text = ReadWholeFile(std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Datos/RewardList.json");
  ASSERT_TRUE(text);
  std::string error;
  const auto list = RewardList::Parse(*text, &error);
  ASSERT_TRUE(list) << error;
  // One deck and six skins. The catch-up index of 7 equals this length, so a player who already
  // owns all eight skins has no step left after the first claim; adding or removing steps breaks
  // that match.
  ASSERT_EQ(list->rewardList.size(), 7u);
  EXPECT_EQ(list->rewardList[0].TipoRecompensa, enmRewardType::Deck);
  EXPECT_EQ(list->rewardList[0].sKey, "c_lugares");
  // Tallies how often each of the eight skins is handed out. The starting skins 1 and 5 count once
  // from the outset, so the six skin steps have to cover 0, 2, 3, 4, 6 and 7: a repeated one would
  // show as 2 and a forgotten one as 0.
  std::vector<int> characters(8, 0);
  for (int starts : {1, 5}) characters[static_cast<std::size_t>(starts)] = 1;
  for (std::size_t i = 1; i < 7; ++i) {
    ASSERT_EQ(list->rewardList[i].TipoRecompensa, enmRewardType::Skin) << i;
    characters[static_cast<std::size_t>(list->rewardList[i].iKey)] += 1;
  }
  EXPECT_EQ(characters, std::vector<int>(8, 1)) << "every character exactly once";
}

TEST(RewardListAsset, BadLaddersAreRejected) {
  // Each text breaks a different rule: no JSON at all, an array where an object belongs, a step of
  // zero wins, skin index 9, a win count given as text, and a deck key that is not accepted.
  for (const char* bad : {"", "[]", R"({"rewardList": [{"CantWin": 0}]})",
                          R"({"rewardList": [{"CantWin": 2, "TipoRecompensa": 1, "iKey": 9}]})",
                          R"({"rewardList": [{"CantWin": "two"}]})", R"({"rewardList": [{"CantWin": 2, "TipoRecompensa": 0, "sKey": "x"}]})"}) {
    // Declared anew for each text, so a message left from an earlier failure cannot satisfy the
    // check that this one explains itself.
    std::string error;
    EXPECT_FALSE(RewardList::Parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace memoria
