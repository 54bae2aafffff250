// The readers of the data folder's own files here (achievements, identity, remote values): a
// member of any type in any entry, a file this user may not open, a link that leads nowhere and
// the temporaries of a write killed half way, each handled the one way the README gives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/SaveFaults.h"
#include "platform/services/Auth.h"
#include "platform/services/EmbeddedGameServices.h"
#include "platform/services/RemoteConfig.h"
#include "support/TempDir.h"
#include "support/UnreadableFile.h"

namespace memoria {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

struct Readers : ::testing::Test {
  fs::path folder = testing::MakeTempDir();
  Logger log;
  MainThreadQueue queue;
  SaveFaults faults;
  void SetUp() override { log.SetSink(nullptr); }

  // Each reader as the game starts it, on the file of that name in the folder.
  struct Reader {
    const char* file;
    std::string good;
    bool told;  // the player hears of a file set aside
  };
  static std::vector<Reader> All() {
    return {{"achievements.json", R"({"achievements": {"a": {"percent": 100.0, "unlocked": true}}})", true},
            {"identity.json", R"({"uid": "PlayerOne"})", true},
            {"remote_config.json", R"({"hint_reward": 5})", false}};
  }
  void Start(const std::string& file) {
    if (file == "achievements.json") {
      EmbeddedGameServices account(folder / file, queue, log, &faults);
    } else if (file == "identity.json") {
      EmbeddedAuth auth(folder / file, log, &faults);
      std::promise<SignInResult> answer;
      auto result = answer.get_future();
      auth.SignInAnonymously([&](SignInResult r) { answer.set_value(std::move(r)); });
      signIn = result.get();
    } else {
      Write(folder / "bundled.json", "{}");
      FileRemoteConfig config(folder / "bundled.json", log, nullptr, {folder / file, {}, nullptr});
      hintReward = config.GetInt("hint_reward");
    }
  }
  SignInResult signIn;
  std::int64_t hintReward = 0;
};

TEST_F(Readers, AchievementsWithAMemberOfTheWrongTypeInAnEntryAreSetAsideNotACrash) {
  const char* cases[] = {
      R"({"achievements": {"x": {"percent": "half"}}})",  R"({"achievements": {"x": {"steps": "12"}}})",
      R"({"achievements": {"x": {"unlocked": 1}}})",      R"({"achievements": {"x": {"unlockedOn": 20261223}}})",
      R"({"achievements": {"x": {"revealed": null}}})",   R"({"achievements": {"x": {"steps": 1e300}}})",
      R"({"achievements": {"x": {"steps": 9223372036854775807}}})", R"({"achievements": {"ok": {}, "x": [true]}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    fs::remove_all(folder);
    fs::create_directories(folder);
    Write(folder / "achievements.json", text);
    SaveFaults told;
    std::optional<EmbeddedGameServices> account;
    ASSERT_NO_THROW(account.emplace(folder / "achievements.json", queue, log, &told));
    EXPECT_TRUE(account->achievements().empty()) << "started afresh";
    EXPECT_EQ(ReadWholeFile(folder / "achievements.json.bad"), std::string(text)) << "set aside whole";
    EXPECT_EQ(told.count(SaveFaults::Kind::SetAside), 1);
  }
}

TEST_F(Readers, AFileThisUserMayNotOpenIsSetAsideAndNeverWrittenOver) {
  for (const Reader& r : All()) {
    SCOPED_TRACE(r.file);
    fs::remove_all(folder);
    fs::create_directories(folder);
    Write(folder / r.file, r.good);
    const int before = faults.count(SaveFaults::Kind::SetAside);
    {
      testing::UnreadableFile locked(folder / r.file);
      if (!locked.ok()) GTEST_SKIP() << "cannot make a file unreadable here: " << locked.why();
      Start(r.file);
    }
    fs::permissions(folder / (std::string(r.file) + ".bad"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadWholeFile(folder / (std::string(r.file) + ".bad")), r.good) << "the player's file kept whole";
    EXPECT_EQ(faults.count(SaveFaults::Kind::SetAside) - before, r.told ? 1 : 0) << "the player is told";
  }
}

TEST_F(Readers, ALinkThatLeadsNowhereIsAnAbsentFile) {
  for (const Reader& r : All())
    for (bool loop : {false, true}) {
      SCOPED_TRACE(std::string(r.file) + (loop ? " loop" : " dangling"));
      fs::remove_all(folder);
      fs::create_directories(folder);
      fs::create_symlink(loop ? fs::path(r.file) : folder / "nowhere", folder / r.file);
      const int before = faults.count(SaveFaults::Kind::SetAside);
      Start(r.file);
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder / (std::string(r.file) + ".bad")))) << "nothing set aside";
      EXPECT_EQ(faults.count(SaveFaults::Kind::SetAside), before) << "nothing to tell";
    }
}

TEST_F(Readers, TemporariesOfAWriteKilledHalfWayAreRemovedAtStart) {
  // A process that has ended, as one killed mid-write has.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  for (const Reader& r : All()) {
    SCOPED_TRACE(r.file);
    const fs::path stale = folder / ("." + std::string(r.file) + ".tmp-" + std::to_string(child) + "-1f2e3d");
    const fs::path live = folder / ("." + std::string(r.file) + ".tmp-" + std::to_string(::getpid()) + "-4c5b6a");
    Write(stale, "half a");
    Write(live, "being written");
    Write(folder / r.file, r.good);
    Start(r.file);
    EXPECT_FALSE(fs::exists(stale)) << "the dead writer's leftover";
    EXPECT_TRUE(fs::exists(live)) << "a live writer's file is left alone";
    fs::remove(live);
  }
}

TEST(SetAside, AFileThatCouldNeitherBeReadNorMovedIsNotReplacedByALaterWrite) {
  const fs::path folder = testing::MakeTempDir();
  const fs::path file = folder / "identity.json";
  Write(file, R"({"uid": "PlayerOne"})");
  {
    // The folder closed to this user: the file can be neither read nor renamed.
    testing::UnreadableFile locked(folder);
    if (!locked.ok()) GTEST_SKIP() << "cannot close a folder here: " << locked.why();
    ReadFailure failure = ReadFailure::None;
    EXPECT_FALSE(ReadWholeFile(file, kReadLimitBytes, &failure));
    EXPECT_EQ(failure, ReadFailure::CannotOpen);
    EXPECT_TRUE(SetAsideBadFile(file).empty());
    fs::permissions(folder, fs::perms::owner_all);
  }
  // Open again, yet still not written over in this run: what it held was never read.
  EXPECT_FALSE(WriteFileAtomically(file, R"({"uid": "SomeoneElse"})").empty());
  EXPECT_EQ(ReadWholeFile(file), std::string(R"({"uid": "PlayerOne"})"));
  // Once it could be moved aside, writes go on.
  EXPECT_FALSE(SetAsideBadFile(file).empty());
  EXPECT_TRUE(WriteFileAtomically(file, "{}").empty());
}

}  // namespace
}  // namespace memoria
