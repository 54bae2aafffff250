/*
 * Coroutines that suspend on a wait and, where they take an action, skip an empty one instead of
 * calling it, which would throw.
 */
#include "menus/CoroutineUtil.h"

#include "engine/Time.h"

namespace memoria {

Routine CoroutineUtils::DelaySeconds(std::function<void()> action, float delay) {
  co_await Wait::Seconds(delay);
  if (action) action();
}

Routine CoroutineUtils::WaitForSeconds(float time) { co_await Wait::Seconds(time); }

Routine CoroutineUtils::Do(std::function<void()> action) {
  if (action) action();
  co_await Wait::NextFrame();
}

Routine CoroutineUtil::WaitForRealSeconds(float time) {
  const Time& clock = co_await Wait::Clock();
  // The time is tested before the first wait, so a zero or negative `time` ends without waiting a
  // frame.
  const double start = clock.realtimeSinceStartup();
  while (clock.realtimeSinceStartup() < start + time) co_await Wait::NextFrame();
}

Routine CoroutineUtil::DelayRealSeconds(std::function<void()> action, float delay) {
  co_await WaitForRealSeconds(delay);
  if (action) action();
}

}  // namespace memoria
