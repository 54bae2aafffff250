/*
 * Gives a World a temporary folder as its resource root and asks for assets by path without an
 * extension. Failed lookups must return null or an empty list and log an error once per path,
 * while pictures that are found come back as shared, cached sprites. The pictures are bare headers
 * written by a local helper, with the size used to tell them apart.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/World.h"

namespace memoria {
namespace {

// Writes just the first 24 bytes of a PNG: signature, the IHDR length of 13 and its tag, then
// width and height. There is no pixel data or checksum, so sprites load from these files only
// while the loader needs nothing beyond the size.
void WritePng(const std::filesystem::path& file, std::uint32_t w, std::uint32_t h) {
  std::filesystem::create_directories(file.parent_path());
  unsigned char bytes[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 4; ++i) {
    // PNG stores sizes with the highest byte first, so the shift goes 24, 16, 8, 0. A width of 300
    // becomes 0, 0, 1, 44.
    bytes[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    bytes[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
  }
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(Resources, MissingPathLogsAnErrorAndReturnsNothing) {
  const auto root = testing::MakeTempDir();
  testing::World world({1080, 1920}, {root});
  LogCapture logs(world.engine.log());
  EXPECT_EQ(world.engine.resources().LoadSprite("Temas/c_nada/0"), nullptr);
  EXPECT_EQ(world.engine.resources().LoadAudio("Sounds/Nada"), nullptr);
  EXPECT_EQ(world.engine.resources().LoadText("Niveles/Nada"), nullptr);
  EXPECT_EQ(world.engine.resources().FindPrefab("Popup"), nullptr);
  EXPECT_EQ(world.engine.Instantiate("Popup"), nullptr);
  EXPECT_TRUE(world.engine.resources().LoadAllSprites("Temas/c_nada").empty());
  EXPECT_EQ(world.engine.resources().LoadText("../outside"), nullptr) << "paths stay inside the roots";
  // Seven failing calls stand above, the two for "Popup" included, and the total matches them.
  EXPECT_EQ(logs.Count(LogLevel::Error), 7u);
  // Asked for again (every scene load asks): no second line; the first says where it looked.
  EXPECT_EQ(world.engine.resources().LoadSprite("Temas/c_nada/0"), nullptr);
  EXPECT_EQ(world.engine.resources().LoadAudio("Sounds/Nada"), nullptr);
  EXPECT_EQ(logs.Count(LogLevel::Error), 7u);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, (root / "Temas/c_nada/0").string() + "{.png,.jpg,.bmp}"));
  EXPECT_TRUE(logs.Contains(LogLevel::Error, (root / "Sounds/Nada").string() + "{.wav,.ogg}"));
}

TEST(Resources, PicturesOfAFolderComeInNumericOrder) {
  const auto root = testing::MakeTempDir();
  // Written out of order, with the number added to the width, so 10.png is 74 wide and can be
  // recognised by size. Sorting the names as text would put "10" before "2".
  for (int i : {10, 2, 0, 1}) WritePng(root / "Temas/c_x" / (std::to_string(i) + ".png"), 64 + i, 32);
  { std::ofstream(root / "Temas/c_x/readme.txt") << "not a picture"; }
  testing::World world({1080, 1920}, {root});
  const auto sprites = world.engine.resources().LoadAllSprites("Temas/c_x");
  // The text file in the same folder is passed over without taking a slot.
  ASSERT_EQ(sprites.size(), 4u);
  EXPECT_EQ(sprites[0]->name, "0");
  EXPECT_EQ(sprites[2]->name, "2");
  EXPECT_EQ(sprites[3]->name, "10");
  EXPECT_EQ(sprites[3]->width, 74);
  EXPECT_EQ(world.engine.resources().LoadSprite("Temas/c_x/10"), sprites[3]) << "cached";
}

TEST(Resources, CorruptPictureIsAnErrorNotACrash) {
  const auto root = testing::MakeTempDir();
  std::filesystem::create_directories(root / "Temas");
  { std::ofstream(root / "Temas/broken.png") << "garbage"; }
  testing::World world({1080, 1920}, {root});
  LogCapture logs(world.engine.log());
  // The file exists, so the lookup succeeds and the failure comes from its content. The caller
  // sees the same null as for a missing file.
  EXPECT_EQ(world.engine.resources().LoadSprite("Temas/broken"), nullptr);
  EXPECT_EQ(logs.Count(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace memoria
