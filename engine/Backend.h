#pragma once
// What a platform gives the engine: a clock, a screen, input, drawing and sound. The engine
// never asks which backend it runs on.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Math.h"
#include "engine/Render.h"

namespace memoria {

class Input;

struct TextureInfo {
  TextureId id = 0;
  int width = 0;
  int height = 0;
};

using SoundId = std::uint32_t;
using VoiceId = std::uint32_t;

struct SoundInfo {
  SoundId id = 0;
  float length = 0;  // seconds
};

enum class AudioGroup { Music, Effects };

class Backend {
 public:
  virtual ~Backend() = default;

  // Monotonic seconds.
  virtual double Now() = 0;
  // Drawable size in pixels.
  virtual Vec2 ScreenSize() = 0;
  // Moves platform events (touches, mouse, keys, quit) into the engine's input.
  virtual void PumpEvents(Input& input) = 0;
  virtual void Present(const DrawList& frame) = 0;
  // Blocks until it is time for the next frame: at the frame rate while the screen moves; on a
  // still screen until input comes or `due` (Now()'s clock; infinity: nothing due). True when input
  // ended such a rest early. A test backend returns at once.
  virtual bool WaitForNextFrame(double /*due*/) { return false; }
  // Whether WaitForNextFrame may rest longer than a frame: only then may a frame's step be longer
  // than Time::maximumDeltaTime (a test backend's steps stay as they were).
  virtual bool RestsWhenStill() const { return false; }
  // Ends a rest from any thread: work was queued for the main thread.
  virtual void WakeUp() {}

  virtual std::optional<TextureInfo> LoadTexture(const std::filesystem::path& file) = 0;
  virtual std::optional<SoundInfo> LoadSound(const std::filesystem::path& file) = 0;
  virtual VoiceId PlaySound(SoundId sound, float volume, bool loop, AudioGroup group) = 0;
  virtual void StopVoice(VoiceId voice) = 0;
  virtual bool IsVoicePlaying(VoiceId voice) = 0;
  virtual void SetVoiceVolume(VoiceId voice, float volume) = 0;
  // Linear gain of a whole group (the mixer's decibel parameters end here).
  virtual void SetGroupGain(AudioGroup group, float gain) = 0;

  // ---- Scripted play ----
  // The script driver (app/ScriptDriver) and the tests play a game through these calls alone,
  // the same on every backend. What a backend must do for each, as a new one fills them in:
  //
  //   InjectTap(screen)        A tap at `screen` (pixels, bottom-left origin, as the engine's
  //                            input uses): the next PumpEvents presses touch 0 there and the
  //                            one after releases it, as a finger lifted a frame later.
  //   InjectBack()             The back key, delivered by the next PumpEvents.
  //   WindowToScreen(window)   A point in window points (top-left origin, the mouse's units) in
  //                            screen pixels; a HiDPI window has more pixels than points.
  //   AdvanceClock(seconds)    A backend on a manual clock moves Now() by `seconds`; one on the
  //                            real clock does nothing.
  //   SaveScreenshot(file, e)  The current frame as a PNG file; false with the reason in `e`
  //                            when there is nothing to capture (no window).
  //   Idle()                   Called while no frame is run (a streamed script waiting for its
  //                            next line): keep the platform responsive (window events) without
  //                            passing anything to the engine.
  virtual void InjectTap(Vec2 screen) = 0;
  virtual void InjectBack() = 0;
  virtual Vec2 WindowToScreen(Vec2 window) = 0;
  virtual void AdvanceClock(double seconds) = 0;
  virtual bool SaveScreenshot(const std::filesystem::path& file, std::string& error) = 0;
  virtual void Idle() = 0;
};

}  // namespace memoria
