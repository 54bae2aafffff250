#pragma once
// The two clocks of a world. Game time follows the time scale (0 freezes it); real time runs
// regardless. Times are doubles so long sessions keep sub-millisecond precision.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>

namespace memoria {

class Time {
 public:
  double time() const { return time_; }                    // game seconds since start
  float deltaTime() const { return deltaTime_; }            // game seconds of this frame
  double unscaledTime() const { return unscaledTime_; }     // real seconds since start, at frame start
  float unscaledDeltaTime() const { return unscaledDelta_; }
  double realtimeSinceStartup() const;                      // real seconds now, also mid-frame
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  std::int64_t frameCount() const { return frameCount_; }
  // Longest game-time step of one frame; a stall does not make the game jump ahead.
  float maximumDeltaTime = 1.0f / 3.0f;

  // Driven by the engine once per frame with the backend's real clock.
  void BeginFrame(double realNow);
  // The loop may rest up to `seconds` before the next frame: that frame's step may be that much
  // longer than maximumDeltaTime, so the clocks of a still screen keep up with the real one.
  void AllowRest(double seconds) { allowedRest_ = seconds > 0 ? seconds : 0; }
  // Marks the start of the world; the first frame's delta counts from here.
  void Start(double realNow) {
    startReal_ = realNow;
    lastReal_ = realNow;
  }
  void SetRealClock(std::function<double()> clock) { realClock_ = std::move(clock); }

 private:
  std::function<double()> realClock_;
  double startReal_ = -1;
  double lastReal_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  float deltaTime_ = 0;
  float unscaledDelta_ = 0;
  float timeScale_ = 1;
  double allowedRest_ = 0;
  std::int64_t frameCount_ = 0;
};

// Wall-clock date and time, injectable so tests can move across days.
class Calendar {
 public:
  using Clock = std::chrono::system_clock;
  Clock::time_point Now() const { return override_ ? override_() : Clock::now(); }
  // Local broken-down time of Now().
  std::tm LocalNow() const;
  void SetNowForTesting(std::function<Clock::time_point()> now) { override_ = std::move(now); }

 private:
  std::function<Clock::time_point()> override_;
};

}  // namespace memoria
