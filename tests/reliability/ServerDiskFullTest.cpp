// memoria-server with its SQLite database on a disk that fills up (a tiny tmpfs of its own):
// writes are refused with a clear error while reads and the server go on, nothing acknowledged
// is lost or torn, and writes are taken again as soon as there is room, without a restart.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/FaultyFolder.h"
#include "support/RemoteStore.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

TEST(ServerDiskFullTest, WritesAreRefusedCleanlyNothingIsTornAndTheyResumeWhenThereIsRoom) {
  const auto dir = MakeTempDir();
  FaultyFolder disk(dir / "disk", FaultyFolder::Fault::Full, 4u << 20);
  std::string why;
  if (!disk.Possible(why)) GTEST_SKIP() << why;
  const std::string db = (dir / "disk" / "memoria.db").string();
  std::int64_t lastAcknowledged = -1;
  int acknowledged = 0, refused = 0;
  {
    TestServer server(std::make_shared<server::SqliteStorage>(db, true));
    std::vector<Identity> players;
    for (int i = 0; i < 4; ++i) players.push_back(SignIn(server.port()));
    auto store = StoreOn(server.port(), players[0].token);
    const std::string entry = "matchmaking/" + players[0].uid;
    auto write = [&](std::int64_t avatar) {
      return SetNow(*store, entry, QueueEntry(players[0].uid, static_cast<int>(avatar)));
    };
    for (std::int64_t a = 0; a < 8; ++a) {
      ASSERT_TRUE(write(a).ok());
      lastAcknowledged = a;
      ++acknowledged;
    }

    ASSERT_TRUE(disk.Apply(why)) << why;
    // Every write now: refused as unavailable, quickly, and the server stays up for reads.
    for (std::int64_t a = 0; a < 8; ++a) {
      // Room the server freed (a log cut back by a checkpoint that ran late) is taken again.
      ASSERT_TRUE(disk.TopUp(why)) << why;
      const auto started = std::chrono::steady_clock::now();
      const DocResult r = write((a + 3) % 8);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
      if (r.ok()) {
        lastAcknowledged = (a + 3) % 8;  // a page that still had room
        ++acknowledged;
      } else {
        EXPECT_EQ(r.status, DocStatus::Unavailable) << r.message;
        ++refused;
      }
    }
    EXPECT_GT(refused, 0) << "a full disk refuses writes";
    const auto [got, doc] = GetNow(*store, entry);
    ASSERT_TRUE(got.ok()) << "reads go on: " << got.message;
    EXPECT_EQ(doc.Int("AvatarID"), lastAcknowledged) << "the last acknowledged write is what is read";
    const HttpAnswer health = Http(server.port(), "GET", "/healthz");
    EXPECT_TRUE(health.status == 200 || health.status == 503) << "the server answers: " << health.status;

    // Room again: writes are taken at once, no restart.
    ASSERT_TRUE(disk.Heal(why)) << why;
    DocResult again;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      again = write(6);
    } while (!again.ok() && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(again.ok()) << again.message;
    lastAcknowledged = 6;
    ++acknowledged;
  }
  // The database file is whole and holds the last acknowledged write.
  SQLite::Database check(db, SQLite::OPEN_READONLY);
  EXPECT_EQ(check.execAndGet("PRAGMA integrity_check").getString(), "ok");
  SQLite::Statement avatar(check,
                           "SELECT json_extract(body, '$.AvatarID.i'), version FROM docs WHERE path LIKE 'matchmaking/%'");
  ASSERT_TRUE(avatar.executeStep());
  EXPECT_EQ(avatar.getColumn(0).getInt64(), lastAcknowledged);
  // One version per committed write: none acknowledged is missing.
  const std::int64_t found = avatar.getColumn(1).getInt64();
  EXPECT_GE(found, acknowledged);
  std::cout << "[ figures  ] disk full: " << acknowledged << " acknowledged writes, " << refused
            << " refused while full, " << found << " commits found in the file after\n";
}

}  // namespace
}  // namespace memoria::testing
