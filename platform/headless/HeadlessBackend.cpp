/*
 * Stands in for a device in tests: input is queued until PumpEvents hands it to the engine's
 * Input, and sounds last as long as the manual clock says. HeadlessRunner drives both by advancing
 * that clock and then running one engine frame, so nothing here waits for real time.
 */
#include "platform/headless/HeadlessBackend.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/MediaInfo.h"

namespace memoria {

void HeadlessBackend::TouchDown(Vec2 screen, int finger) { pending_.push_back({Pending::Kind::Down, finger, screen, 0}); }
void HeadlessBackend::TouchMove(Vec2 screen, int finger) { pending_.push_back({Pending::Kind::Move, finger, screen, 0}); }
void HeadlessBackend::TouchUp(Vec2 screen, int finger) { pending_.push_back({Pending::Kind::Up, finger, screen, 0}); }
void HeadlessBackend::InjectTap(Vec2 screen) {
  TouchDown(screen, 0);
  // The release waits one pump, so the press and the release reach the engine in different frames.
  pending_.push_back({Pending::Kind::Up, 0, screen, 1});
}
void HeadlessBackend::InjectBack() { pending_.push_back({Pending::Kind::Back, 0, {}, 0}); }
bool HeadlessBackend::SaveScreenshot(const std::filesystem::path&, std::string& error) {
  error = "screenshots need the window backend (run without --headless)";
  return false;
}
void HeadlessBackend::RequestQuit() { pending_.push_back({Pending::Kind::Quit, 0, {}, 0}); }

void HeadlessBackend::PumpEvents(Input& input) {
  std::deque<Pending> later;
  for (auto& e : pending_) {
    // A tap takes two pumps: the first feeds Down and lowers the Up's delay from 1 to 0, the
    // second feeds the Up. Undelayed events queued behind a waiting one are delivered before it.
    if (e.delayFrames > 0) {
      --e.delayFrames;
      later.push_back(e);
      continue;
    }
    switch (e.kind) {
      case Pending::Kind::Down: input.FeedDown(e.finger, e.position); break;
      case Pending::Kind::Move: input.FeedMove(e.finger, e.position); break;
      case Pending::Kind::Up: input.FeedUp(e.finger, e.position); break;
      case Pending::Kind::Back: input.FeedBack(); break;
      case Pending::Kind::Quit: input.FeedQuit(); break;
    }
  }
  // Delivered events are dropped here, and the waiting ones keep their relative order.
  pending_ = std::move(later);
}

std::optional<TextureInfo> HeadlessBackend::LoadTexture(const std::filesystem::path& file) {
  const auto size = ReadPngSize(file);
  if (!size) return std::nullopt;
  return TextureInfo{++lastTexture_, size->width, size->height};
}

std::optional<SoundInfo> HeadlessBackend::LoadSound(const std::filesystem::path& file) {
  const auto length = ReadWavLength(file);
  if (!length) return std::nullopt;
  const SoundId id = ++lastSound_;
  // PlaySound needs this length to work out when a voice ends.
  soundLengths_[id] = *length;
  return SoundInfo{id, *length};
}

VoiceId HeadlessBackend::PlaySound(SoundId sound, float /*volume*/, bool loop, AudioGroup /*group*/) {
  auto it = soundLengths_.find(sound);
  // Voice ids start at 1, so 0 can mean that the sound was never loaded.
  if (it == soundLengths_.end()) return 0;
  const VoiceId id = ++lastVoice_;
  // The end is fixed at the start: a 2 second sound played at clock 10 ends at 12. A looping voice
  // ignores it and plays until StopVoice.
  voices_[id] = {sound, now_ + it->second, loop};
  return id;
}

void HeadlessBackend::StopVoice(VoiceId voice) { voices_.erase(voice); }

bool HeadlessBackend::IsVoicePlaying(VoiceId voice) {
  auto it = voices_.find(voice);
  return it != voices_.end() && (it->second.loop || now_ < it->second.end);
}

void HeadlessBackend::SetVoiceVolume(VoiceId /*voice*/, float /*volume*/) {}

float HeadlessBackend::groupGain(AudioGroup group) const {
  auto it = gains_.find(group);
  // A group whose gain was never set counts as full volume.
  return it == gains_.end() ? 1.0f : it->second;
}

void HeadlessRunner::Frame() {
  // The clock moves first, so the engine's frame already sees the new time.
  backend_.AdvanceClock(dt_);
  engine_.Frame();
}

void HeadlessRunner::Frames(int count) {
  for (int i = 0; i < count; ++i) Frame();
}

void HeadlessRunner::Seconds(double seconds) {
  // Rounds to the nearest whole frame: at 1/60 s, 0.51 s is 30.6 frames and runs 31.
  const auto frames = static_cast<int>(std::llround(seconds / dt_));
  Frames(frames);
}

bool HeadlessRunner::Until(const std::function<bool()>& condition, double maxSeconds) {
  // The condition is tested before each frame, so one that already holds runs none.
  for (double t = 0; t <= maxSeconds; t += dt_) {
    if (condition()) return true;
    Frame();
  }
  // The last frame may have met the condition after the loop's final test.
  return condition();
}

}  // namespace memoria
