// The database access layer on the embedded store: the queue, the join transaction, partial
// updates, the end declaration, and the main-thread hand-over of snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/MainThreadQueue.h"
#include "online/DatabaseAPI.h"
#include "platform/services/EmbeddedDocumentStore.h"

namespace memoria {
namespace {

// Gives each test its own store and main-thread queue, wired into DatabaseAPI's static default
// instance. Calls through DatabaseAPI go to the store first, and callbacks meant for the main
// thread wait in mainThread until the test drains it. A test therefore decides when each half
// runs, and checks results by reading the store directly.
class DatabaseApiTest : public ::testing::Test {
 protected:
  void SetUp() override { DatabaseAPI::SetDefaultInstance(store, &mainThread); }
  // DatabaseAPI was given the address of mainThread, which dies with the fixture, so the default
  // instance is cleared before that happens.
  void TearDown() override { DatabaseAPI::SetDefaultInstance(nullptr, nullptr); }

  // Runs the store and the main-thread queue until neither has anything left.
  void Settle() {
    // The store goes first because its completions post work to mainThread, and that work may
    // start further store operations. The limit of 50 rounds turns an endless exchange into a
    // failure instead of a hang.
    for (int i = 0; i < 50; ++i) {
      store->Drain();
      if (mainThread.Pending() == 0) return;
      mainThread.Drain();
    }
    FAIL() << "did not settle";
  }
  // Bypasses DatabaseAPI, so checks do not depend on the code under test. The callback writes to a
  // local by reference, so the drain has to come before the return.
  DocSnapshot Read(const std::string& path) {
    DocSnapshot out;
    store->Get(path, [&](DocResult, DocSnapshot s) { out = std::move(s); });
    store->Drain();
    return out;
  }
  // Writes the entry straight to the store, so no listener is attached as AddToQueue would do. The
  // avatar is fixed at 3, which the join test expects back as the rival's avatar.
  void Queue(const std::string& player, bool match = false) {
    store->Set(RutaCola(player), MatchmakingItem{player, 3, "", match, DocServerTimestamp{}}.ToFields(), nullptr);
  }

  std::shared_ptr<EmbeddedDocumentStore> store = std::make_shared<EmbeddedDocumentStore>();
  MainThreadQueue mainThread;
  // Taken while the fixture is built on the test's own thread, the same one that later drains
  // mainThread in Settle.
  const std::thread::id mainId = std::this_thread::get_id();
};

TEST_F(DatabaseApiTest, AddToQueueReplacesALeftoverAndDeliversEverySnapshotOnTheMainThread) {
  // The leftover carries Player2ID, a field the new entry does not write. A merging write would
  // leave it in place, and the check on Player2ID below would catch that.
  store->Set(RutaCola("u1"), {{"PlayerID", std::string("u1")}, {"Match", true}, {"Player2ID", std::string("old")}},
             nullptr);
  std::vector<DocSnapshot> seen;
  bool allOnMain = true;
  auto reg = DatabaseAPI::AddToQueue({"u1", 4, "", false, std::int64_t{0}}, [&](const DocSnapshot& s) {
    allOnMain = allOnMain && std::this_thread::get_id() == mainId;
    seen.push_back(s);
  });
  Settle();
  // One snapshot, already holding the new values: the leftover's state with Match true is not
  // delivered.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Bool("Match"), false);
  EXPECT_EQ(seen[0].Int("AvatarID"), 4);
  EXPECT_FALSE(seen[0].String("Player2ID"));  // the whole entry was replaced
  EXPECT_TRUE(seen[0].Time("Timestamp"));     // the server's time, not the caller's value
  store->Update(RutaCola("u1"), {{"Match", true}, {"GameID", std::string("k")}}, nullptr);
  Settle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].String("GameID"), "k");
  EXPECT_TRUE(allOnMain);

  // Removed: a change already queued for the main thread is dropped too.
  store->Update(RutaCola("u1"), {{"GameID", std::string("k2")}}, nullptr);
  // Draining the store alone leaves the k2 snapshot waiting in mainThread. Settle would deliver it
  // before Remove had run, and the case would not be tested.
  store->Drain();
  reg->Remove();
  mainThread.Drain();
  Settle();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(DatabaseApiTest, AQueueListenerRemovedBeforeItsWriteCompletedIsNeverAttached) {
  int snapshots = 0;
  auto reg = DatabaseAPI::AddToQueue({"u1", 0, "", false, std::int64_t{0}}, [&](const DocSnapshot&) { ++snapshots; });
  // Nothing has been drained yet, so the removal comes before the test thread has handled the
  // completion of the write.
  reg->Remove();
  Settle();
  // This change would raise the count if a listener had been attached after all.
  store->Update(RutaCola("u1"), {{"Match", true}}, nullptr);
  Settle();
  EXPECT_EQ(snapshots, 0);
}

TEST_F(DatabaseApiTest, TheQueueReadSkipsClaimedEntriesDeletesTheOwnAndOffersAtMostTen) {
  struct Case {
    const char* name;
    std::vector<std::string> others;
    bool own;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"empty queue", {}, false, 0},
      {"only the own leftover", {}, true, 0},
      {"one other and the own", {"b"}, true, 1},
      {"twelve others", {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}, false, 10},
  };
  for (const auto& c : cases) {
    // A new store for each case keeps earlier entries out of the counts. The default instance must
    // then be set again, or DatabaseAPI would go on using the previous store.
    store = std::make_shared<EmbeddedDocumentStore>();
    DatabaseAPI::SetDefaultInstance(store, &mainThread);
    for (const auto& o : c.others) Queue(o);
    // Present in each case but not counted in expected: with b, claimed and a queued, the answer
    // holds b alone, hence 1.
    Queue("claimed", true);
    if (c.own) Queue("a");
    // Stays empty until the callback runs, so a missing answer differs from an answer with no
    // entries.
    std::optional<std::vector<std::string>> refs;
    DatabaseAPI::GetQueuePlayers("a", [&](bool ok, std::vector<std::string> r) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(std::this_thread::get_id(), mainId);
      refs = std::move(r);
    });
    Settle();
    ASSERT_TRUE(refs) << c.name;
    EXPECT_EQ(refs->size(), c.expected) << c.name;
    for (const auto& r : *refs) {
      EXPECT_NE(r, RutaCola("a")) << c.name;
      EXPECT_NE(r, RutaCola("claimed")) << c.name;
    }
    EXPECT_FALSE(Read(RutaCola("a")).exists) << c.name;
    EXPECT_TRUE(Read(RutaCola("claimed")).exists) << c.name;
  }
}

TEST_F(DatabaseApiTest, TwoJoinersOnOneEntryExactlyOneGetsTheGame) {
  Queue("p1");
  // The lock and the atomic counter keep the record consistent whichever thread an answer arrives
  // on.
  std::mutex m;
  std::vector<std::string> keys;
  std::atomic<int> answers{0};
  auto join = [&](const std::string& who, int avatar) {
    DatabaseAPI::TryToJoin(who, avatar, RutaCola("p1"), [&](std::string key, std::optional<std::string> rival, int av) {
      std::lock_guard lock(m);
      if (!key.empty()) {
        EXPECT_EQ(rival, "p1");
        EXPECT_EQ(av, 3);
        keys.push_back(key);
      } else {
        EXPECT_FALSE(rival);
        EXPECT_EQ(av, 0);
      }
      ++answers;
    });
  };
  // Both requests are issued from different threads, and the join ensures both have been made
  // before Settle and the checks.
  std::thread other([&] { join("j2", 6); });
  join("j1", 5);
  other.join();
  Settle();
  ASSERT_EQ(answers.load(), 2);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(EsGameKey(keys[0]));
  const auto entry = Read(RutaCola("p1"));
  EXPECT_EQ(entry.Bool("Match"), true);
  EXPECT_EQ(entry.String("GameID"), keys[0]);
  // Either joiner may win, so the winner is read from the entry and the other values are compared
  // with it: avatar 5 for j1, 6 for j2.
  const auto joiner = *entry.String("Player2ID");
  EXPECT_EQ(entry.Int("Avatar2"), joiner == "j1" ? 5 : 6);
  const auto game = Read(RutaJuego(keys[0]));
  EXPECT_EQ(game.String("Player1ID"), "p1");
  EXPECT_EQ(game.String("Player2ID"), joiner);
  EXPECT_EQ(game.String("GameID"), keys[0]);
  EXPECT_EQ(game.Int("Estado"), 0);
  EXPECT_EQ(game.Int("EP1"), 0);
  EXPECT_EQ(game.Int("EP2"), 0);
  EXPECT_TRUE(game.Time("Timestamp"));
  std::vector<DocSnapshot> games;
  // A new game starts with Estado 0, so this finds any second game the losing joiner might have
  // created. The limit of 10 leaves room for it to show.
  store->Query(COLECCION_JUEGOS, "Estado", DocValue{std::int64_t{0}}, 10,
               [&](DocResult, std::vector<DocSnapshot> d) { games = std::move(d); });
  store->Drain();
  EXPECT_EQ(games.size(), 1u);

  // A claimed entry and a deleted one are refused alike, with nothing written.
  for (const auto* path : {"matchmaking/p1", "matchmaking/gone"}) {
    // An optional, because a refusal is answered with an empty key: no answer at all would compare
    // unequal to it and fail.
    std::optional<std::string> key;
    DatabaseAPI::TryToJoin("j3", 1, path, [&](std::string k, std::optional<std::string>, int) { key = k; });
    Settle();
    EXPECT_EQ(key, "") << path;
  }
  EXPECT_EQ(Read(RutaCola("p1")).String("Player2ID"), joiner);
  EXPECT_FALSE(Read(RutaCola("gone")).exists);
}

TEST_F(DatabaseApiTest, UpdatesArePartialTheirCallbacksComeEitherWayAndBothEndsMakeEstadoFour) {
  store->Set(RutaJuego("k"), GameItem{"p1", "p2", "k", 0, DocServerTimestamp{}, 0, 0}.ToFields(), nullptr);
  int done = 0;
  DatabaseAPI::UpdateGame({{"O", std::string("p2")}, {"D", std::string("p1")}, {"Estado", std::int64_t{1}}}, "k",
                          [&](bool ok) {
                            EXPECT_TRUE(ok);
                            EXPECT_EQ(std::this_thread::get_id(), mainId);
                            ++done;
                          });
  // Updating an absent document reports false and must not create it, which the exists check below
  // confirms.
  DatabaseAPI::UpdateGame({{"Estado", std::int64_t{2}}}, "missing", [&](bool ok) {
    EXPECT_FALSE(ok);
    ++done;
  });
  Settle();
  EXPECT_EQ(done, 2);
  auto game = Read(RutaJuego("k"));
  EXPECT_EQ(game.String("Player1ID"), "p1");
  EXPECT_EQ(game.Int("Estado"), 1);
  EXPECT_FALSE(Read(RutaJuego("missing")).exists);

  // The first declaration sets EP1 to 3 and leaves Estado at 1. Once the second sets EP2 to 3 as
  // well, Estado becomes 4.
  DatabaseAPI::UpdateGameState("k", 1);
  Settle();
  game = Read(RutaJuego("k"));
  EXPECT_EQ(game.Int("EP1"), 3);
  EXPECT_EQ(game.Int("Estado"), 1);
  DatabaseAPI::UpdateGameState("k", 2);
  Settle();
  game = Read(RutaJuego("k"));
  EXPECT_EQ(game.Int("EP2"), 3);
  EXPECT_EQ(game.Int("Estado"), 4);

  // The deletion's completion comes on the store's thread.
  std::atomic<bool> deletedOffMain{false};
  // Nobody has an entry, so this also shows that deleting an absent one completes. The flag starts
  // false, so a completion that does not come fails the test too.
  DatabaseAPI::DeleteFromQueue("nobody", [&] { deletedOffMain = std::this_thread::get_id() != mainId; });
  Settle();
  EXPECT_TRUE(deletedOffMain.load());
}

}  // namespace
}  // namespace memoria
