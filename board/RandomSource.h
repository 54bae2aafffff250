#pragma once
// The draws the board, the deals and the computer opponent make, behind an interface so tests
// can fix them. Engine-free: the rules model and the server use it too.

namespace memoria {

class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  virtual int Range(int minInclusive, int maxExclusive) = 0;
  // Real number in [0, 1].
  virtual float Value() = 0;
};

}  // namespace memoria
