/*
 * Advances game and real time from one clock reading per frame, and gives the calendar's local
 * time.
 */
#include "engine/Time.h"

#include <algorithm>

namespace memoria {

double Time::realtimeSinceStartup() const {
  if (!realClock_ || startReal_ < 0) return unscaledTime_;
  return realClock_() - startReal_;
}

void Time::BeginFrame(double realNow) {
  if (startReal_ < 0) {
    startReal_ = realNow;
    lastReal_ = realNow;
  }
  const double realDelta = std::max(0.0, realNow - lastReal_);
  lastReal_ = realNow;
  unscaledDelta_ = static_cast<float>(realDelta);
  unscaledTime_ = realNow - startReal_;
  const double longest = maximumDeltaTime + allowedRest_;
  allowedRest_ = 0;
  // Only game time is capped: at scale 1 with no rest allowed, a 2 s stall adds 1/3 s here but 2 s
  // to unscaledTime_.
  deltaTime_ = static_cast<float>(std::min(realDelta, longest)) * timeScale_;
  time_ += deltaTime_;
  ++frameCount_;
}

std::tm Calendar::LocalNow() const {
  const std::time_t t = Clock::to_time_t(Now());
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

}  // namespace memoria
