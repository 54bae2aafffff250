// The statistics record: what a set of games adds up to, the chart's window, the file and what
// happens to a damaged one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Log.h"
#include "engine/SaveFaults.h"
#include "stats/Statistics.h"
#include "stats/StatsRecord.h"
#include "stats/StatsScreen.h"
#include "support/TempDir.h"

namespace memoria::stats {
namespace {

namespace fs = std::filesystem;

// A session of every mode, with the figures it must add up to.
Record PlayedSession() {
  // The figures are picked so that each rule of the record leaves a mark: a lost quick game, a
  // worse ladder replay, a level on the second page, a draw, and a streak broken by a defeat.
  // ExpectSessionFigures holds the sums, so the two have to be changed together.
  Record r;
  AddQuick(r, "4x4", true, 41.2, 1500, 3);
  AddQuick(r, "4x4", true, 62.8, 1100, 2);
  AddQuick(r, "4x4", false, 90.0, 300, 1);  // out of time: no time counted
  AddQuick(r, "6x6", true, 120.0, 2400, 5);
  AddLadder(r, 1, true, 3, 1400, 2);
  AddLadder(r, 1, true, 1, 400, 1);  // a worse replay keeps the best stars
  AddLadder(r, 2, true, 2, 900, 1);
  AddLadder(r, 17, true, 2, 800, 4);  // page 2
  AddLadder(r, 18, false, 0, 100, 0);
  AddTwoPlayer(r, 600, 400, 2);
  AddTwoPlayer(r, 300, 300, 1);  // a draw
  AddTwoPlayer(r, 200, 500, 6);
  // The first flag sends the game to Mode::Computer when true and to Mode::Online when false; the
  // second says whether it was won. Won, won, lost, won leaves a current streak of 1 and a best of
  // 2.
  AddOnline(r, true, true, 700, 1);
  AddOnline(r, true, true, 800, 1);
  AddOnline(r, true, false, 100, 1);
  AddOnline(r, true, true, 900, 1);
  AddOnline(r, false, true, 500, 2);
  AddOnline(r, false, true, 550, 2);
  return r;
}

// Checks the sums of PlayedSession, on the record in memory as well as on one read back, so a
// figure lost in the file fails here too.
void ExpectSessionFigures(const Record& r) {
  struct Case {
    Mode mode;
    int played, won;
    std::vector<int> scores;
  };
  // Scores stand in the order played, lost games included. For two players the first player's
  // score is kept, and a draw counts as played but not won.
  const Case cases[] = {
      {Mode::Quick, 4, 3, {1500, 1100, 300, 2400}},
      {Mode::Ladder, 5, 4, {1400, 400, 900, 800, 100}},
      {Mode::TwoPlayer, 3, 1, {600, 300, 200}},
      {Mode::Computer, 4, 3, {700, 800, 100, 900}},
      {Mode::Online, 2, 2, {500, 550}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(r.Of(c.mode).played, c.played);
    EXPECT_EQ(r.Of(c.mode).won, c.won);
    EXPECT_EQ(r.Of(c.mode).scores, c.scores);
  }
  ASSERT_EQ(r.quickSizes.size(), 2u);
  const SizeFigures& small = r.quickSizes.at("4x4");
  EXPECT_EQ(small.cleared, 2);
  EXPECT_DOUBLE_EQ(small.bestSeconds, 41.2);
  // (41.2 + 62.8) / 2 = 52.0; the lost game's 90 s stay out.
  EXPECT_DOUBLE_EQ(small.AverageSeconds(), 52.0);
  EXPECT_DOUBLE_EQ(r.quickSizes.at("6x6").bestSeconds, 120.0);
  EXPECT_EQ(r.ladderStars.at(1), 3);
  EXPECT_EQ(r.ladderStars.count(18), 0u) << "a level not cleared earns no stars";
  EXPECT_EQ(r.Pages(), 2);
  // Levels 1 and 2 give 3 + 2 = 5 stars; level 17 alone gives the second page its 2.
  EXPECT_EQ(r.StarsOnPage(0), 5);
  EXPECT_EQ(r.StarsOnPage(1), 2);
  // One figure for all modes; the 6 comes from the two-player game that was lost.
  EXPECT_EQ(r.longestCombo, 6);
  EXPECT_EQ(r.computer.current, 1);
  EXPECT_EQ(r.computer.best, 2);
  EXPECT_EQ(r.online.current, 2);
  EXPECT_EQ(r.online.best, 2);
}

TEST(StatsRecord, ASessionOfEveryModeAddsUpAndSurvivesTheFile) {
  const Record played = PlayedSession();
  ExpectSessionFigures(played);
  std::string error;
  const std::optional<Record> back = Decode(Encode(played), &error);
  ASSERT_TRUE(back) << error;
  ExpectSessionFigures(*back);
}

TEST(StatsRecord, TheChartKeepsTheLastFiftyScoresOldestFirst) {
  Record r;
  // Of 73 scores the last 50 stay, so the oldest kept is 73 - 50 + 1 = 24. The count of games
  // played is not cut with them.
  for (int i = 1; i <= 73; ++i) AddQuick(r, "4x4", true, 30, i, 0);
  const auto& scores = r.Of(Mode::Quick).scores;
  ASSERT_EQ(scores.size(), kChartScores);
  EXPECT_EQ(scores.front(), 24);
  EXPECT_EQ(scores.back(), 73);
  EXPECT_EQ(r.Of(Mode::Quick).played, 73);
}

TEST(StatsRecord, FiguresOutOfRangeInTheFileAreBroughtBack) {
  // Every value here has the right type and only its size is wrong, which is mended; a wrong type
  // makes the whole file count as damaged, as a later test shows. Stars are cut to 3, and entries
  // whose key is not a level number, x and -3, are dropped.
  const char* text = R"({"modes": {"quick": {"played": 3, "won": 9, "scores": [1, 2]}, "ladder": {"played": -4}},
                         "ladderStars": {"1": 7, "x": 2, "-3": 1}, "longestCombo": -2,
                         "online": {"current": 5, "best": 1}, "quickSizes": {"4x4": {"cleared": -1, "bestSeconds": -5}}})";
  std::string error;
  const std::optional<Record> r = Decode(text, &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->Of(Mode::Quick).won, 3) << "never more won than played";
  EXPECT_EQ(r->Of(Mode::Ladder).played, 0);
  EXPECT_EQ(r->ladderStars, (std::map<int, int>{{1, 3}}));
  EXPECT_EQ(r->longestCombo, 0);
  EXPECT_EQ(r->online.best, 5) << "the best streak is at least the current one";
  EXPECT_EQ(r->quickSizes.at("4x4").cleared, 0);
  EXPECT_EQ(r->quickSizes.at("4x4").bestSeconds, 0);
}

TEST(StatsRecord, TheScreenWritesEachModesFigures) {
  const Record r = PlayedSession();
  // Cuts a text key down to what follows its first dot, so the expected strings need no
  // translations. Without a dot, find gives npos, npos + 1 wraps to 0 and the key stays whole.
  const auto key = [](const std::string& k) { return k.substr(k.find('.') + 1); };
  EXPECT_EQ(StatisticsPanel::Figures(r, Mode::Quick, key),
            "Jugadas: 4   Ganadas: 3\n4x4: Mejor 00:41   Promedio 00:52\n6x6: Mejor 02:00   Promedio 02:00\nCombo: 6");
  // The 48 is a page's full count: 16 levels of 3 stars, which is why level 17 opens the second
  // page.
  EXPECT_EQ(StatisticsPanel::Figures(r, Mode::Ladder, key),
            "Jugadas: 5   Ganadas: 4\nEstrellas\nPagina 1: 5/48\nPagina 2: 2/48\nCombo: 6");
  EXPECT_EQ(StatisticsPanel::Figures(r, Mode::Computer, key), "Jugadas: 4   Ganadas: 3\nRacha: 1   RachaMejor: 2\nCombo: 6");
}

// folder is declared before file, because file is built from it. The stream in Write is a
// temporary that closes at the end of the statement, so the bytes are in the file before the next
// call reads it.
struct StatsFileTest : ::testing::Test {
  fs::path folder = testing::MakeTempDir();
  fs::path file = folder / kStatsFile;
  Logger log;
  void Write(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
};

TEST_F(StatsFileTest, AMissingFileIsANewRecordAndASavedOneReadsBack) {
  EXPECT_EQ(LoadRecord(file, log).Of(Mode::Quick).played, 0);
  ASSERT_TRUE(SaveRecord(file, PlayedSession(), log));
  ExpectSessionFigures(LoadRecord(file, log));
}

TEST_F(StatsFileTest, ADamagedFileIsSetAsideAndTheRecordStartsAnew) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The binary case gives its length, as its first byte is a null that would otherwise end the
  // string. 4294967296 is 2^32, which cut to 32 bits would turn into a harmless-looking 0, and the
  // last case is 2,097,152 spaces.
  const Case cases[] = {
      {"not JSON", "{\"modes\": {\"quick\": {\"pla"},
      {"binary", std::string("\x00\xff\x13\x37", 4)},
      {"wrong shape", "[1, 2, 3]"},
      {"wrong member type", R"({"modes": {"quick": {"played": "many"}}})"},
      {"another file's content", R"({"achievements": {"x": {"percent": 100}}})"},
      {"a flag for a count", R"({"version": 1, "modes": {"quick": {"played": true}}})"},
      {"a count beyond an int", R"({"version": 1, "online": {"current": 1e300}})"},
      {"a score beyond an int", R"({"version": 1, "modes": {"ladder": {"scores": [4294967296]}}})"},
      {"too big", std::string(2u << 20, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, or the .bad file of the one before could satisfy the
    // checks.
    fs::remove_all(folder);
    fs::create_directories(folder);
    Write(c.bytes);
    const Record r = LoadRecord(file, log);
    EXPECT_EQ(r.Of(Mode::Quick).played, 0);
    EXPECT_FALSE(fs::exists(file)) << "the damaged file is out of the way";
    ASSERT_TRUE(fs::exists(folder / (std::string(kStatsFile) + ".bad"))) << "and kept for inspection";
    // An equal size shows that the file was moved aside whole, not shortened or written anew.
    EXPECT_EQ(fs::file_size(folder / (std::string(kStatsFile) + ".bad")), c.bytes.size());
    // Play goes on: the next game is written and read back.
    Record next = r;
    AddQuick(next, "4x4", true, 30, 100, 1);
    ASSERT_TRUE(SaveRecord(file, next, log));
    EXPECT_EQ(LoadRecord(file, log).Of(Mode::Quick).played, 1);
  }
}

TEST_F(StatsFileTest, ALinkThatLeadsNowhereIsAnAbsentFileAndTheSaveReplacesIt) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "a loop" : "to nothing");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The loop is a relative link to its own name, which resolves inside the folder to itself.
    fs::create_symlink(loop ? fs::path(kStatsFile) : folder / "nowhere", file);
    SaveFaults faults;
    EXPECT_EQ(LoadRecord(file, log, &faults).Of(Mode::Quick).played, 0);
    // symlink_status looks at the link itself; a plain exists would follow a dead link and report
    // nothing even if one had been set aside.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / (std::string(kStatsFile) + ".bad")))) << "nothing set aside";
    EXPECT_EQ(faults.count(SaveFaults::Kind::SetAside), 0);
    ASSERT_TRUE(SaveRecord(file, PlayedSession(), log));
    // Again without following: the link itself must have become a regular file, not a file written
    // at the place it points to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  }
}

TEST_F(StatsFileTest, AFolderInThePlaceOfTheFileNeverBlocks) {
  // Makes the record's own path a folder with another one inside, so it is not empty and a plain
  // remove could not clear it.
  fs::create_directories(file / "inside");
  EXPECT_EQ(LoadRecord(file, log).Of(Mode::Quick).played, 0);
  EXPECT_TRUE(SaveRecord(file, PlayedSession(), log)) << "the folder was set aside, so the record has its place";
  ExpectSessionFigures(LoadRecord(file, log));
}

}  // namespace
}  // namespace memoria::stats
