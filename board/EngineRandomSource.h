#pragma once
// The world's random source behind the board's draw interface.
#include "board/RandomSource.h"
#include "engine/Random.h"

namespace memoria {

// Draws from the world's random source, so a --seed replays the same deal.
class EngineRandomSource : public IRandomSource {
 public:
  explicit EngineRandomSource(Random& random) : random_(random) {}
  int Range(int minInclusive, int maxExclusive) override { return random_.Range(minInclusive, maxExclusive); }
  float Value() override { return random_.Value(); }

 private:
  Random& random_;
};

}  // namespace memoria
