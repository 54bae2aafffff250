// The "Formas" deck: pairs a colour-blind player can tell apart, because no two motifs differ
// by colour alone, and its 36 built card faces all differ.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "platform/services/DeckCache.h"
#include "support/SdlSupport.h"

namespace memoria {
namespace {
namespace fs = std::filesystem;

TEST(FormasDeckTest, EveryMotifIsItsOwnShapeAndPatternAndColourOnlyFollowsTheShape) {
  const auto text = ReadWholeFile(fs::path(MEMORIA_SOURCE_DIR) / "assets/decks/c_formas.json");
  ASSERT_TRUE(text);
  const auto deck = nlohmann::json::parse(*text);
  ASSERT_EQ(deck["motifs"].size(), 36u);
  std::set<std::pair<std::string, std::string>> seen;
  std::map<std::string, std::string> colourOfShape;
  for (const auto& m : deck["motifs"]) {
    const std::string shape = m["shape"], pattern = m["pattern"], svg = m["svg"];
    EXPECT_TRUE(seen.insert({shape, pattern}).second) << shape << " " << pattern << " twice";
    // Every colour drawn in a motif is its shape's or the neutral ink and white.
    std::set<std::string> colours;
    for (std::size_t at = svg.find("=\"#"); at != std::string::npos; at = svg.find("=\"#", at + 1))
      colours.insert(svg.substr(at + 2, 7));
    colours.erase("#263238");
    colours.erase("#FFFFFF");
    ASSERT_EQ(colours.size(), 1u) << shape << " " << pattern;
    auto [it, fresh] = colourOfShape.emplace(shape, *colours.begin());
    EXPECT_EQ(it->second, *colours.begin()) << "one colour per shape, so a colour never tells two motifs apart alone";
  }
  EXPECT_EQ(colourOfShape.size(), 6u);
}

TEST(FormasDeckTest, TheBuiltDeckHas36DifferentFaces) {
  const fs::path folder = testing::AssetsDir() / "Temas" / "c_formas";
  std::set<std::string> hashes;
  for (int i = 0; i < 36; ++i) {
    const auto png = ReadWholeFile(folder / (std::to_string(i) + ".png"));
    ASSERT_TRUE(png) << folder / (std::to_string(i) + ".png");
    EXPECT_TRUE(hashes.insert(Sha256Hex(*png)).second) << "face " << i << " repeats another";
  }
}

}  // namespace
}  // namespace memoria
