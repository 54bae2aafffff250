#pragma once
// The draws the board, the deals and the computer opponent make, behind an interface so tests
// can fix them.
#include "engine/Random.h"

namespace memoria {

class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  virtual int Range(int minInclusive, int maxExclusive) = 0;
  // Real number in [0, 1].
  virtual float Value() = 0;
};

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
