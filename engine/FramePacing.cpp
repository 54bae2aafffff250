#include "engine/FramePacing.h"

namespace memoria {

double Due::OnBackendClock(double gameNow, double realNow, float timeScale, double backendNow) const {
  double at = kNever;
  if (real < kNever) at = backendNow + (real - realNow);
  // Game time moves only while the time scale is above 0, and then that much faster.
  if (game < kNever && timeScale > 0) at = std::min(at, backendNow + (game - gameNow) / timeScale);
  return at;
}

PacePlan PlanNextFrame(const PaceInput& in) {
  if (in.period <= 0) return {in.now, false};
  if (in.inputWaiting || in.stillFrames <= kStillFramesBeforeRest) return {in.nextTick, false};
  const double wake = std::min(in.due, in.now + kLongestRest);
  return {std::max(in.nextTick, wake), true};
}

}  // namespace memoria
