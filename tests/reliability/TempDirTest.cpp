// The tests' fresh folders: one whose test ends well is gone when the test ends; one whose test
// fails is kept, whole, for a look. Each case is a child run of this program on its own root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/ChildTest.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

namespace fs = std::filesystem;

// Run only as a child: makes a folder with something in it, says where, and ends as it is told.
TEST(TempDirChild, DISABLED_MakesAFolderAndEndsAsTold) {
  const char* outcome = std::getenv("MEMORIA_TEMPDIR_OUTCOME");
  const char* report = std::getenv("MEMORIA_TEMPDIR_REPORT");
  if (!outcome || !report) GTEST_SKIP() << "run by TempDirTest";
  const fs::path dir = MakeTempDir();
  fs::create_directories(dir / "inner");
  std::ofstream(dir / "inner" / "file") << "kept for a look";
  std::ofstream(report) << dir.string();
  if (std::string(outcome) == "fail") ADD_FAILURE() << "failing on purpose";
  if (std::string(outcome) == "skip") GTEST_SKIP() << "skipping on purpose";
}

TEST(TempDirTest, AFolderGoesWhenItsTestEndsWellAndStaysWhenItFails) {
  struct Case {
    const char* outcome;
    bool exitsWell, kept;
  };
  const fs::path base = MakeTempDir();
  for (const Case c : {Case{"pass", true, false}, Case{"skip", true, false}, Case{"fail", false, true}}) {
    const fs::path root = base / c.outcome, report = base / (std::string(c.outcome) + ".txt");
    fs::create_directories(root);
    const int status = RunChildTest("TempDirChild.DISABLED_MakesAFolderAndEndsAsTold",
                                    {{"MEMORIA_TEST_TMP", root.string()},
                                     {"MEMORIA_TEMPDIR_OUTCOME", c.outcome},
                                     {"MEMORIA_TEMPDIR_REPORT", report.string()}});
    ASSERT_TRUE(WIFEXITED(status)) << c.outcome << ": status " << status;
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.exitsWell) << c.outcome;
    std::string made;
    std::ifstream in(report);
    std::getline(in, made);
    ASSERT_FALSE(made.empty()) << c.outcome << ": the child made no folder";
    EXPECT_EQ(fs::path(made).parent_path(), root) << c.outcome << ": made under the root it was given";
    EXPECT_EQ(fs::exists(fs::path(made) / "inner" / "file"), c.kept) << c.outcome << ": " << made;
    EXPECT_EQ(fs::exists(made), c.kept) << c.outcome << ": " << made;
  }
}

}  // namespace
}  // namespace memoria::testing
