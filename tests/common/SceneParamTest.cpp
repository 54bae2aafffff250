/*
 * Checks the key/value map that one scene hands to the next, and the numeric ranges that keep the
 * level codes of different game types apart. The scene checks share one engine and run in order,
 * each starting from the map the previous step left.
 */
#include <gtest/gtest.h>

#include "common/SceneParam.h"
#include "common/LevelCodes.h"
#include "support/World.h"

namespace memoria {
namespace {

TEST(SceneParam, Operations) {
  testing::World world;
  world.engine.scenes().Register("A", {nullptr, {}});
  world.engine.scenes().Register("B", {nullptr, {}});
  Engine& e = world.engine;
  world.engine.scenes().Open("A");
  EXPECT_EQ(SceneParam::Get(e, "nivel"), "") << "no map yet";
  SceneParam::Set(e, "tema", "c_frutas");  // creates the map
  EXPECT_EQ(SceneParam::Get(e, "tema"), "c_frutas");

  SceneParam::LoadScene(e, "B", {{"nivel", "3"}, {"t_juego", "normal"}});
  EXPECT_EQ(SceneParam::Get(e, "nivel"), "3");
  EXPECT_EQ(SceneParam::Get(e, "tema"), "") << "the caller's map replaces the old one";
  SceneParam::Set(e, "nivel", "4");
  EXPECT_EQ(SceneParam::Get(e, "nivel"), "4");

  SceneParam::LoadScene(e, "A", "tema", "c_animales");
  EXPECT_EQ(SceneParam::Get(e, "tema"), "c_animales");
  EXPECT_EQ(SceneParam::Get(e, "nivel"), "");

  // A load without parameters drops the current map, so nothing from the previous scene leaks into
  // B.
  SceneParam::LoadScene(e, "B");
  EXPECT_FALSE(SceneParam::HasMap(e));
  EXPECT_EQ(SceneParam::Get(e, "tema"), "");
  // The loads above ran with no frame between them; after one frame the last scene asked for is
  // active.
  world.run.Frame();
  EXPECT_EQ(e.scenes().activeSceneName(), "B");
}

TEST(LevelCode, EachGameTypeHasItsOwnRange) {
  EXPECT_EQ(LevelCode::For(enmTipoJuego::Normal, 7), 7);
  EXPECT_EQ(LevelCode::For(enmTipoJuego::JuegoRapido, 2), 10002);
  EXPECT_EQ(LevelCode::For(enmTipoJuego::Multiplayer, 2), 20002);
  EXPECT_EQ(LevelCode::For(enmTipoJuego::Online, 2), 30002);
  EXPECT_TRUE(LevelCode::IsNormal(9999));
  EXPECT_FALSE(LevelCode::IsNormal(10000));
  // 10000 is in neither range: normal codes stop below it, and quick-game level 2 is 10000 + 2.
  EXPECT_FALSE(LevelCode::IsQuickGame(10000));
  EXPECT_TRUE(LevelCode::IsQuickGame(10006));
}

}  // namespace
}  // namespace memoria
