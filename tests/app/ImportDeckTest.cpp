// memoria --import-deck: what the command line says and leaves.
#include <gtest/gtest.h>

#include <sstream>

#include "app/ImportDeck.h"
#include "mydecks/OwnDecks.h"
#include "support/TempDir.h"

namespace memoria {
namespace {
namespace fs = std::filesystem;

TEST(ImportDeckTest, ASaysWhatBecameOfEachPictureAndTheFolderNamesTheDeck) {
  const fs::path fixtures = fs::path(MEMORIA_SOURCE_DIR) / "tests/mydecks/fixtures";
  const fs::path base = testing::MakeTempDir();
  const fs::path dir = base / "Verano 2026";
  fs::create_directories(dir);
  for (const char* f : {"red.png", "blue.jpg", "notes.png"}) fs::copy_file(fixtures / f, dir / f);

  std::ostringstream out, err;
  // The empty name makes the deck take the folder's own, space included. Of the three files two
  // become pictures; the refused one is only reported on `out`, and the result is still 0.
  EXPECT_EQ(ImportDeckFolder(base / "data", dir, "", out, err), 0) << err.str();
  EXPECT_NE(out.str().find("notes.png: refused: not a PNG, JPEG, WebP or SVG picture"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("deck 'Verano 2026' made with 2 pictures"), std::string::npos) << out.str();
  // A store opened afresh on the data folder shows what was kept, apart from what was printed.
  const auto decks = mydecks::OwnDeckStore(base / "data" / "mydecks").List();
  // Must stop the test on a wrong count: decks[0] of an empty list is out of range.
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(decks[0].name, "Verano 2026");

  std::ostringstream out2, err2;
  // Asking for another name does not get the same folder in twice: the result is 1 and the error
  // names the existing deck.
  EXPECT_EQ(ImportDeckFolder(base / "data", dir, "Otro", out2, err2), 1);
  EXPECT_NE(err2.str().find("already there: Verano 2026"), std::string::npos) << err2.str();
  std::ostringstream out3, err3;
  EXPECT_EQ(ImportDeckFolder(base / "data", base / "nowhere", "", out3, err3), 1);
  EXPECT_NE(err3.str().find("the folder is not there"), std::string::npos) << err3.str();
}

}  // namespace
}  // namespace memoria
