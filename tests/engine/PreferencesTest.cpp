/*
 * Saves preference files into temporary folders and reads them back, covering damaged content,
 * values JSON has no form for, a folder that cannot be created and a process killed in the middle
 * of a save. Reloads go through a second Preferences object on the same path, so what they return
 * comes from disk and not from memory. The count of captured warnings tells whether a load set the
 * file aside or accepted it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

TEST(Preferences, ValuesSurviveASaveAndReload) {
  const auto dir = testing::MakeTempDir();
  Logger log;
  {
    Preferences prefs(dir / "prefs.json", log);
    prefs.Load();
    prefs.SetInt("tickets", 3);
    prefs.SetFloat("LastScrollPos", -412.5f);
    prefs.SetString("ticketDate", "12/23/2026 00:00:00");
    // Set and then deleted before the save, so its absence after the reload shows that the
    // deletion reaches the file.
    prefs.SetInt("gone", 1);
    prefs.DeleteKey("gone");
    ASSERT_TRUE(prefs.Save());
  }
  Preferences prefs(dir / "prefs.json", log);
  prefs.Load();
  EXPECT_EQ(prefs.GetInt("tickets"), 3);
  EXPECT_FLOAT_EQ(prefs.GetFloat("LastScrollPos"), -412.5f);
  EXPECT_EQ(prefs.GetString("ticketDate"), "12/23/2026 00:00:00");
  EXPECT_FALSE(prefs.HasKey("gone"));
  EXPECT_EQ(prefs.GetInt("per", 1), 1) << "a missing key gives the reader's default";
  EXPECT_EQ(prefs.GetInt("ticketDate", 7), 7) << "a key of another type gives the default";
}

TEST(Preferences, GarbledOrUnreadableFileStartsEmptyAndIsKeptAside) {
  // In order: an empty file, an object cut short, an array at the root, an entry that is a bare
  // number, text stored under an integer type, binary bytes, and 1e39, which is beyond the largest
  // float of about 3.4e38. The explicit length 6 keeps the two trailing zero bytes that a plain C
  // string would lose.
  const std::string garbled[] = {"", "{\"tickets\": {\"t\": \"i\", \"v\": 3}", "[1,2,3]", "{\"a\": 5}",
                                 "{\"a\": {\"t\": \"i\", \"v\": \"text\"}}", std::string("\x89PNG\0\0", 6),
                                 "{\"a\": {\"t\": \"f\", \"v\": 1e39}}"};
  for (const auto& content : garbled) {
    const auto dir = testing::MakeTempDir();
    const auto file = dir / "prefs.json";
    { std::ofstream(file, std::ios::binary) << content; }
    Logger log;
    LogCapture capture(log);
    Preferences prefs(file, log);
    prefs.Load();
    EXPECT_FALSE(prefs.HasKey("tickets"));
    EXPECT_EQ(capture.Count(LogLevel::Warning), 1u) << content;
    auto aside = file;
    // Appends to the whole name, giving prefs.json.bad; replacing the extension would give
    // prefs.bad instead.
    aside += ".bad";
    ASSERT_TRUE(std::filesystem::exists(aside)) << content;
    EXPECT_EQ(ReadWholeFile(aside).value(), content);
    prefs.SetInt("tickets", 1);
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(ReadWholeFile(aside).value(), content) << "saving does not touch the bad file";
  }
}

TEST(Preferences, AFloatJsonCannotHoldIsLeftOutAndTheRestReloads) {
  const auto dir = testing::MakeTempDir();
  Logger log;
  LogCapture capture(log);
  // JSON numbers cannot express infinity or NaN. The three rounds share one file, so from the
  // second round on the first Load also reads what the round before it saved.
  for (float odd : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    Preferences prefs(dir / "prefs.json", log);
    prefs.Load();
    prefs.SetInt("tickets", 3);
    prefs.SetFloat("LastScrollPos", odd);
    ASSERT_TRUE(prefs.Save());
    Preferences again(dir / "prefs.json", log);
    again.Load();
    EXPECT_EQ(again.GetInt("tickets"), 3) << odd;
    EXPECT_EQ(again.GetFloat("LastScrollPos", 1.5f), 1.5f) << odd;
  }
  EXPECT_EQ(capture.Count(LogLevel::Warning), 0u) << "the saved file is never set aside";
}

TEST(AtomicFile, LeftoversOfDeadWritersAreRemovedLiveOnesKept) {
  const auto dir = testing::MakeTempDir();
  const auto target = dir / "prefs.json";
  // The child leaves through _exit so that it does not run the exit handlers or flush the output
  // buffers it inherited from the test process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Reaping matters: until it is waited for, an exited child remains as a zombie and still holds
  // its pid.
  waitpid(child, nullptr, 0);  // a pid that no longer runs
  // The writer's pid is part of the temporary's name, which is how a leftover can be tied to a
  // process. The three files differ in just the two things that decide removal: whether that pid
  // runs and which target the name belongs to.
  const auto dead = dir / (".prefs.json.tmp-" + std::to_string(child) + "-ab12");
  const auto live = dir / (".prefs.json.tmp-" + std::to_string(getpid()) + "-cd34");
  const auto other = dir / (".settings.bin.tmp-" + std::to_string(child) + "-ef56");
  for (const auto& f : {dead, live, other}) std::ofstream(f) << "half";
  EXPECT_EQ(RemoveStaleTemporaries(target), 1);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live)) << "a running writer may be mid-write";
  EXPECT_TRUE(std::filesystem::exists(other)) << "another file's temporaries are not ours";
}

TEST(Preferences, SaveIntoAMissingFolderReportsAnError) {
  Logger log;
  LogCapture capture(log);
  // The kernel does not let folders be made under /proc, even by root, so this save fails whatever
  // user runs the test.
  Preferences prefs("/proc/no-such-place/prefs.json", log);
  prefs.SetInt("a", 1);
  EXPECT_FALSE(prefs.Save());
  EXPECT_TRUE(prefs.dirty()) << "the values are kept for the next try";
  EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
}

// A child process saves again and again and is killed at a random moment. The file must always
// read back whole, holding the last completed save or the one after it.
TEST(Preferences, KilledMidSaveNeverLeavesATornFile) {
  const auto dir = testing::MakeTempDir();
  const auto file = dir / "prefs.json";
  // A fixed seed repeats the same delays on each run, though where a kill lands within a save
  // still depends on scheduling.
  std::mt19937 rng(42);
  // Padding that changes length with the count, so a mixed-up file shows.
  auto padFor = [](int n) { return std::string(4096 + (n % 7) * 997, static_cast<char>('a' + n % 26)); };
  int confirmed = 0;  // the newest value a save is known to have completed with
  for (int round = 0; round < 60; ++round) {
    // The child reports through this pipe each value whose save has returned. What it wrote stays
    // readable after it is killed.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      Logger quiet;
      quiet.SetSink(nullptr);
      Preferences prefs(file, quiet);
      // Each new child picks up the stored count, so values keep rising from round to round.
      prefs.Load();
      int n = prefs.GetInt("n");
      for (;;) {
        ++n;
        prefs.SetInt("n", n);
        prefs.SetString("pad", padFor(n));
        if (!prefs.Save()) _exit(3);
        // Reported after Save() returns, so a reported value is on disk. A kill between the two
        // steps leaves the file one ahead of the last report, which is why one more is accepted
        // below. A write this small to a pipe is atomic, so no partial number arrives.
        if (write(fds[1], &n, sizeof n) != sizeof n) _exit(4);
      }
    }
    // The parent must drop its own write end, or the read loop below would never see end of file
    // once the child is dead.
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 8000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Starts from the earlier confirmed value: a child killed before its first report must still
    // leave that value in place.
    int lastReported = confirmed, n = 0;
    while (read(fds[0], &n, sizeof n) == sizeof n) lastReported = n;
    close(fds[0]);

    Logger log;
    LogCapture capture(log);
    Preferences prefs(file, log);
    prefs.Load();
    ASSERT_EQ(capture.Count(LogLevel::Warning), 0u) << "round " << round;
    if (lastReported == 0 && !prefs.HasKey("n")) continue;  // killed before the first save of all
    const int stored = prefs.GetInt("n");
    EXPECT_GE(stored, lastReported) << "round " << round;
    EXPECT_LE(stored, lastReported + 1) << "round " << round;
    // The padding must come from the same save as the count. For 8 it is 4096 + 1 * 997 = 5093
    // letters 'i', so a mix of two saves differs in length and letter.
    EXPECT_EQ(prefs.GetString("pad"), padFor(stored)) << "round " << round;
    confirmed = stored;
  }
  // Temporary files of killed saves may stay behind, but never under the real name.
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace memoria
