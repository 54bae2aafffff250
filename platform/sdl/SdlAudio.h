#pragma once
// Sound on SDL2_mixer: clips as chunks, voices on mixer channels, and the music and effects
// groups as gains applied to each channel's volume. Without a sound device it keeps the same
// bookkeeping in silence, so a voice still "plays" for its clip's length and menus that wait for
// the button click behave the same.
#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "engine/Backend.h"

namespace memoria {
class Logger;
}

namespace memoria::sdl {

class SdlAudio {
 public:
  explicit SdlAudio(Logger* log);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool open() const { return open_; }
  void SetLogger(Logger* log) { log_ = log; }
  // The clock that ends silent voices.
  void SetClock(std::function<double()> now) { now_ = std::move(now); }

  std::optional<SoundInfo> Load(const std::filesystem::path& file);
  VoiceId Play(SoundId sound, float volume, bool loop, AudioGroup group);
  void Stop(VoiceId voice);
  bool IsPlaying(VoiceId voice);
  void SetVolume(VoiceId voice, float volume);
  void SetGroupGain(AudioGroup group, float gain);
  float groupGain(AudioGroup group) const { return gains_[static_cast<int>(group)]; }

  // Called while the screen is still: once nothing has played for a few seconds the device is
  // closed, since SDL's audio thread keeps waking to mix silence (pausing it does not stop that).
  // The next sound opens it again; its clips stay loaded.
  void Rest(double now);
  bool resting() const { return resting_; }
  // When Rest would close the device (Rest's clock), once a silence has begun; infinity otherwise.
  double NextRest() const;

 private:
  struct Clip {
    Mix_Chunk* chunk = nullptr;
    float length = 0;
    std::filesystem::path file;  // to load it again should the device come back in another format
  };
  struct Voice {
    int channel = -1;
    AudioGroup group = AudioGroup::Effects;
    float volume = 1;
    double end = 0;  // silent voices
    bool loop = false;
  };
  void Apply(const Voice& voice);
  bool Owns(VoiceId id, const Voice& voice) const;
  bool OpenDevice();
  void Wake();

  Logger* log_;
  bool open_ = false;
  bool resting_ = false;     // device closed while silent; open_ stays true
  double silentSince_ = -1;  // Rest's clock, -1 while something plays
  int frequency_ = 0, channels_ = 0;
  Uint16 format_ = 0;
  std::function<double()> now_;
  std::map<SoundId, Clip> clips_;
  std::map<VoiceId, Voice> voices_;
  std::vector<VoiceId> channelOwner_;
  float gains_[2] = {1, 1};
  SoundId lastSound_ = 0;
  VoiceId lastVoice_ = 0;
};

}  // namespace memoria::sdl
