#pragma once
// The backend of tests: a manual clock, frame stepping, injected touches and back key, and no
// window. Pictures and sounds are read only for their size and length.
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "engine/Backend.h"

namespace memoria {

class Engine;

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Vec2 screen = {1080, 1920}) : screen_(screen) {}

  // Clock: time moves only when a test says so.
  double Now() override { return now_; }
  void AdvanceClock(double seconds) override { now_ += seconds; }
  Vec2 ScreenSize() override { return screen_; }
  void SetScreenSize(Vec2 size) { screen_ = size; }
  // A test that steps the clock as a resting window loop would (to the engine's next due moment)
  // says so: those frames' steps may then be longer than Time::maximumDeltaTime.
  bool restsWhenStill = false;
  bool RestsWhenStill() const override { return restsWhenStill; }

  // Scripted play (engine/Backend.h). The window is the screen turned upside down; there is
  // no picture to save.
  void InjectTap(Vec2 screen) override;
  void InjectBack() override;
  Vec2 WindowToScreen(Vec2 window) override { return {window.x, screen_.y - window.y}; }
  bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override;
  void Idle() override {}

  // Raw touches for the next frame, of any finger: gestures a tap cannot make.
  void TouchDown(Vec2 screen, int finger = 0);
  void TouchMove(Vec2 screen, int finger = 0);
  void TouchUp(Vec2 screen, int finger = 0);
  void RequestQuit();

  void PumpEvents(Input& input) override;
  void Present(const DrawList& frame) override { presented_ = frame; ++presentCount_; }
  const DrawList& presented() const { return presented_; }
  int presentCount() const { return presentCount_; }

  std::optional<TextureInfo> LoadTexture(const std::filesystem::path& file) override;
  std::optional<SoundInfo> LoadSound(const std::filesystem::path& file) override;
  VoiceId PlaySound(SoundId sound, float volume, bool loop, AudioGroup group) override;
  void StopVoice(VoiceId voice) override;
  bool IsVoicePlaying(VoiceId voice) override;
  void SetVoiceVolume(VoiceId voice, float volume) override;
  void SetGroupGain(AudioGroup group, float gain) override { gains_[group] = gain; }
  float groupGain(AudioGroup group) const;

 private:
  struct Pending {
    enum class Kind { Down, Move, Up, Back, Quit } kind;
    int finger;
    Vec2 position;
    int delayFrames;  // 0: this pump
  };
  struct Voice {
    SoundId sound;
    double end;
    bool loop;
  };
  double now_ = 0;
  Vec2 screen_;
  std::deque<Pending> pending_;
  DrawList presented_;
  int presentCount_ = 0;
  std::map<SoundId, float> soundLengths_;
  std::map<VoiceId, Voice> voices_;
  std::map<AudioGroup, float> gains_;
  TextureId lastTexture_ = 0;
  SoundId lastSound_ = 0;
  VoiceId lastVoice_ = 0;
};

// Steps an engine on a headless backend: each frame advances the clock by `dt` real seconds.
class HeadlessRunner {
 public:
  HeadlessRunner(Engine& engine, HeadlessBackend& backend, double dt = 1.0 / 60.0)
      : engine_(engine), backend_(backend), dt_(dt) {}
  void Frame();
  void Frames(int count);
  // Runs frames until `seconds` of real time have passed.
  void Seconds(double seconds);
  // Runs frames until the condition holds; false if it did not within maxSeconds.
  bool Until(const std::function<bool()>& condition, double maxSeconds = 30);
  double dt() const { return dt_; }
  void SetDt(double dt) { dt_ = dt; }

 private:
  Engine& engine_;
  HeadlessBackend& backend_;
  double dt_;
};

}  // namespace memoria
