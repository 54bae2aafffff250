// The achievements screen over the embedded account, given the same step totals the game gives
// it: progress, the unlock with its day, the hidden one. And the totals against the figures
// they were chosen from.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "data/AchievementIds.h"
#include "platform/services/EmbeddedGameServices.h"
#include "MenuWorld.h"

namespace memoria {
namespace {

// Reads the list anew and returns a copy, so a row shows one moment and must be fetched again
// after a change. A missing key records a failure and yields a default row, which lets the test
// carry on.
FilaLogro Row(Engine& engine, const std::string& key) {
  for (const FilaLogro& f : LeerLogros(engine))
    if (f.key == key) return f;
  ADD_FAILURE() << key << " not listed";
  return {};
}

TEST(AchievementsScreen, StepAchievementsShowTheirProgressAndUnlockAtTheirTotal) {
  testing::MenuWorld w;
  auto account = std::make_shared<EmbeddedGameServices>(w.world->folder / "achievements.json", w.engine().mainThread(),
                                                        w.engine().log());
  // The account knows achievements by their service ids, not by the game's keys, so each total is
  // stored under the translated id. Without these totals it has nothing to measure progress
  // against.
  for (const auto& [key, steps] : Logros::PasosTotales()) account->totalSteps[Logros::Id(key)] = steps;
  // A fixed day makes the unlock date predictable.
  account->today = [] { return std::string("2026-12-23"); };
  ServicesOf(w.engine()).gameServices = account;
  auto done = [](bool) {};
  account->SignIn(SignInMode::Silent, done);
  // The account posts to the engine's main-thread queue, so a frame is run after calls before
  // their effect is read.
  w.Frames(1);
  ASSERT_TRUE(account->IsSignedIn());

  // The first amount stops short of the total and the second reaches it. For increments the two
  // add up, as in 4999 + 1 = 5000, while for the other kind the second is the new absolute count,
  // so 30 replaces 29.
  struct Case {
    const char* key;
    bool increment;  // incremental, else "set steps at least"
    int first, second;
  } cases[] = {
      {Logros::achievement_flipped, true, 400, 700},
      {Logros::achievement_crazy_for_the_flip, true, 4999, 1},
      {Logros::achievement_lucky_guy, true, 49, 1},
      {Logros::achievement_rising_star, false, 29, 30},
  };
  for (const Case& c : cases) {
    const int total = Logros::PasosTotales(c.key);
    ASSERT_GT(total, 0) << c.key;
    c.increment ? account->Increment(Logros::Id(c.key), c.first, done) : account->SetStepsAtLeast(Logros::Id(c.key), c.first, done);
    w.Frames(1);
    FilaLogro row = Row(w.engine(), c.key);
    EXPECT_EQ(row.total, total) << c.key;
    EXPECT_EQ(row.pasos, c.first) << c.key;
    // Being short of the total must leave the achievement visible but without a date.
    EXPECT_EQ(row.estado, EstadoLogro::Revelado) << c.key;
    EXPECT_TRUE(row.fecha.empty()) << c.key;
    c.increment ? account->Increment(Logros::Id(c.key), c.second, done) : account->SetStepsAtLeast(Logros::Id(c.key), c.second, done);
    w.Frames(1);
    row = Row(w.engine(), c.key);
    // For the first case 400 + 700 makes 1100, and whatever lies above the total is dropped from
    // the row.
    EXPECT_EQ(row.pasos, total) << c.key << ": progress stops at the total";
    EXPECT_EQ(row.estado, EstadoLogro::Desbloqueado) << c.key;
    EXPECT_EQ(row.fecha, "2026-12-23") << c.key;
  }

  // Hidden until revealed, then progress toward its own total.
  EXPECT_EQ(Row(w.engine(), Logros::achievement_super_star).estado, EstadoLogro::Bloqueado);
  EXPECT_EQ(Row(w.engine(), Logros::achievement_super_star).nombre, "???");
  account->Reveal(Logros::Id(Logros::achievement_super_star), done);
  // One step short of 80, so the row shows the revealed state and not the unlocked one.
  account->SetStepsAtLeast(Logros::Id(Logros::achievement_super_star), 79, done);
  w.Frames(1);
  FilaLogro star = Row(w.engine(), Logros::achievement_super_star);
  EXPECT_EQ(star.estado, EstadoLogro::Revelado);
  EXPECT_EQ(star.pasos, 79);
  EXPECT_EQ(star.total, 80);
  // A complete-kind achievement has no progress to show.
  EXPECT_EQ(Row(w.engine(), Logros::achievement_warming_up).total, 0);
}

// The "medio" player's median moves per ladder level, from the calibration report.
std::vector<int> LadderMoves() {
  // The folder is fixed at build time, so the working directory does not matter. If the report
  // cannot be opened the list stays empty and the caller's size check fails.
  std::ifstream in(std::filesystem::path(MEMORIA_SOURCE_DIR) / "tools/levels/calibration.md");
  std::vector<int> moves;
  bool ladder = false;
  for (std::string line; std::getline(in, line);) {
    // Each second-level heading sets the flag again, so tables under other headings are ignored.
    if (line.rfind("## ", 0) == 0) ladder = line == "## LevelList.json";
    // Data rows look like "| 12 | ...", with a digit at index 2; header and ruler rows have none
    // there. The length test comes first so that index 2 exists, and the cast keeps isdigit within
    // its valid range for non-ASCII bytes.
    if (!ladder || line.size() < 3 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
    std::vector<std::string> cells;
    // Dropping the leading bar makes cells[0] the first column, so index 15 is the sixteenth.
    // Adding a column before it in the report would silently shift what is read.
    std::stringstream s(line.substr(1));
    for (std::string cell; std::getline(s, cell, '|');) cells.push_back(cell);
    if (cells.size() > 15) moves.push_back(std::stoi(cells[15]));  // medio mov50
  }
  return moves;
}

TEST(AchievementsScreen, TheFlipTotalsFollowTheLevelsMoves) {
  const auto moves = LadderMoves();
  ASSERT_EQ(moves.size(), 80u) << "the calibration report's ladder table";
  int first30 = 0, ladder = 0;
  // The conditional picks which sum to add to: indexes 0 to 29 go to first30, 30 to 79 to ladder.
  // The next line adds the first part so that ladder covers all 80 levels.
  for (std::size_t i = 0; i < moves.size(); ++i) (i < 30 ? first30 : ladder) += moves[i];
  ladder += first30;
  const int flipped = Logros::PasosTotales(Logros::achievement_flipped);
  const int crazy = Logros::PasosTotales(Logros::achievement_crazy_for_the_flip);
  EXPECT_NEAR(flipped, first30, first30 * 0.1) << "about the first 30 levels";
  EXPECT_LE(crazy, ladder) << "the whole ladder once earns it";
  // Together with the check above, this keeps the total between 90% and 100% of the ladder's
  // moves. A total of 5000 fits sums from 5000 to 5555, so recalibrated levels can make this fail
  // without any change to the achievements.
  EXPECT_GE(crazy, ladder * 0.9);
  EXPECT_EQ(Logros::PasosTotales(Logros::achievement_rising_star), 30) << "recorded by the rules at 30 stars";
  EXPECT_EQ(Logros::PasosTotales(Logros::achievement_super_star), 80) << "recorded by the rules at 80 stars";
}

}  // namespace
}  // namespace memoria
