#pragma once
// Waitable timing steps for routines. CoroutineUtils holds the same steps under the same names;
// CoroutineUtil adds the two real-time ones. Waiting for a caller: today's routines await the
// engine's Wait steps (engine/Routine.h) directly; tests/menus/HelpersTest.cpp holds these to
// their rules until one uses them.
#include <functional>

#include "engine/Routine.h"

namespace memoria {

struct CoroutineUtils {
  // Waits `delay` seconds of game time, then runs the action.
  static Routine DelaySeconds(std::function<void()> action, float delay);
  static Routine WaitForSeconds(float time);
  // Runs the action at once, then ends on the next frame.
  static Routine Do(std::function<void()> action);
};

struct CoroutineUtil : CoroutineUtils {
  // Resumes every frame until the real time has passed the start by `time`; ignores the time scale.
  static Routine WaitForRealSeconds(float time);
  static Routine DelayRealSeconds(std::function<void()> action, float delay);
};

}  // namespace memoria
