#pragma once
// When the loop runs its next frame. While the screen moves, frames follow the frame rate; once it
// has been still for a few frames the loop rests until input comes or something is due: a time-out,
// a routine's wait, a clock label's next second. What is due is gathered from the world each frame.
#include <algorithm>
#include <limits>

namespace memoria {

// The earliest moment something in the world needs a frame, on either clock.
struct Due {
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  double game = kNever;  // game seconds (Time::time()); stand still while the time scale is 0
  double real = kNever;  // real seconds since start (Time::realtimeSinceStartup())

  void AtGame(double at) { game = std::min(game, at); }
  void AtReal(double at) { real = std::min(real, at); }
  // Looks again at the rate a still screen was polled at before: for what cannot say when it is due
  // (a condition checked every frame, a routine that waits frame by frame).
  void Poll(double realNow) { AtReal(realNow + kPollSeconds); }
  static constexpr double kPollSeconds = 0.1;

  // The moment on the backend's clock: `backendNow` is `realNow` on the backend's clock.
  double OnBackendClock(double gameNow, double realNow, float timeScale, double backendNow) const;
};

// The longest rest: whatever did not say when it is due is still looked at this often.
inline constexpr double kLongestRest = 1.0;
// Frames at the frame rate after the last change before the loop may rest: a change seen in one
// frame often shows only in the next ones.
inline constexpr int kStillFramesBeforeRest = 3;

struct PaceInput {
  double now = 0;             // backend clock, seconds
  double period = 0;          // of one frame at the frame rate; 0 or less: as fast as frames go
  double nextTick = 0;        // the next frame at the frame rate
  int stillFrames = 0;        // frames since the last one presented
  double due = Due::kNever;   // the world's earliest due moment, backend clock
  bool inputWaiting = false;  // input already queued (a scripted tap, the event that ended a rest)
};

struct PacePlan {
  double until = 0;  // run the next frame at this moment (backend clock)
  bool rest = false; // sleeping on the display's events: input ends it early
};

// The next frame: at the frame rate while anything moves (or input waits), else at the earliest due
// moment, no later than kLongestRest from now and never sooner than the frame rate allows.
PacePlan PlanNextFrame(const PaceInput& in);

}  // namespace memoria
