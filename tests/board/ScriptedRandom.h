#pragma once
// A random source whose draws a test writes down in advance. An unexpected draw fails the test.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "board/RandomSource.h"

namespace memoria {

class ScriptedRandom : public IRandomSource {
 public:
  std::deque<int> ranges;
  std::deque<float> values;
  std::vector<std::pair<int, int>> rangesAsked;  // the bounds of every Range draw

  int Range(int minInclusive, int maxExclusive) override {
    rangesAsked.emplace_back(minInclusive, maxExclusive);
    if (ranges.empty()) {
      ADD_FAILURE() << "unscripted Range(" << minInclusive << ", " << maxExclusive << ")";
      return minInclusive;
    }
    const int v = ranges.front();
    ranges.pop_front();
    return v;
  }
  float Value() override {
    if (values.empty()) {
      ADD_FAILURE() << "unscripted Value()";
      return 0;
    }
    const float v = values.front();
    values.pop_front();
    return v;
  }
};

// Always the lowest value: makes a shuffle's outcome easy to work out by hand.
class LowestRandom : public IRandomSource {
 public:
  int Range(int minInclusive, int) override { return minInclusive; }
  float Value() override { return 0; }
};

}  // namespace memoria
