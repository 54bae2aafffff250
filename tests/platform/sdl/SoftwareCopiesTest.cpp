#include "platform/sdl/SoftwareCopies.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "support/SdlSupport.h"

namespace memoria {
namespace {

// A software renderer drawing into a surface of its own, and an 8 x 8 picture to scale.
struct SoftwareCopiesTest : ::testing::Test {
  SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = window ? SDL_CreateSoftwareRenderer(window) : nullptr;
  SDL_Texture* picture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 8, 8) : nullptr;
  ~SoftwareCopiesTest() override {
    if (picture) SDL_DestroyTexture(picture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_FreeSurface(window);
  }
};

// A copy scaled to each size the picture kept being drawn at: those no frame has asked for in a
// while go (a board of another card size, a screen left), the one still drawn stays the same copy.
TEST_F(SoftwareCopiesTest, ScaledCopiesNoLongerDrawnAreLetGo) {
  ASSERT_TRUE(picture) << SDL_GetError();
  sdl::SoftwareCopies copies(renderer);
  std::int64_t frame = 0;
  const auto endFrame = [&] { copies.ForgetScaled(++frame); };
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(copies.Scaled(picture, 10 + i, 10 + i, frame)) << "a size asked once is not copied";
    endFrame();
    EXPECT_TRUE(copies.Scaled(picture, 10 + i, 10 + i, frame));
    endFrame();
  }
  EXPECT_EQ(copies.scaledCopies(), 30u);

  SDL_Texture* kept = copies.Scaled(picture, 20, 20, frame);
  ASSERT_TRUE(kept);
  for (std::int64_t i = 0; i < sdl::SoftwareCopies::kForgetScaledAfter + 120; ++i) {
    ASSERT_EQ(copies.Scaled(picture, 20, 20, frame), kept) << "frame " << frame;
    endFrame();
  }
  EXPECT_EQ(copies.scaledCopies(), 1u);
  // A size of before comes back as a new copy once it holds again.
  EXPECT_FALSE(copies.Scaled(picture, 30, 30, frame));
  endFrame();
  EXPECT_TRUE(copies.Scaled(picture, 30, 30, frame));
  EXPECT_EQ(copies.scaledCopies(), 2u);
}

}  // namespace
}  // namespace memoria
