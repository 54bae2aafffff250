#pragma once
// The shuffle pass shared by the board and the mode controllers.
#include <utility>
#include <vector>

#include "board/RandomSource.h"

namespace memoria {

// Swaps every element with one drawn from [0, n-1): the last index is never drawn, so this is
// not a uniform shuffle. Deals replayed from a seed depend on exactly these draws; keep them.
template <class T>
void randomizeVector(std::vector<T>& values, IRandomSource& random) {
  const int n = static_cast<int>(values.size());
  for (int i = 0; i < n; ++i) {
    const int j = random.Range(0, n - 1);
    std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(j)]);
  }
}

}  // namespace memoria
