#pragma once
// The audio facade: a mixer with decibel parameters per group, and sources that play clips.
#include <map>
#include <string>
#include <vector>

#include "engine/Backend.h"
#include "engine/Component.h"
#include "engine/Resources.h"

namespace memoria {

// Exposed parameters, as a sound designer names them: "MusicVolume" and "FxVolume" in decibels.
class AudioMixer {
 public:
  explicit AudioMixer(Backend& backend);
  // Known parameters map to a group's gain; -80 dB and below is silence.
  bool SetFloat(const std::string& parameter, float decibels);
  bool GetFloat(const std::string& parameter, float& decibels) const;
  static float DecibelsToGain(float decibels);

  // Every voice the world has started, so tests can check what played.
  struct PlayRecord {
    std::string clip;
    AudioGroup group;
    double realTime;
  };
  const std::vector<PlayRecord>& history() const { return history_; }
  void Record(PlayRecord record) { history_.push_back(std::move(record)); }
  Backend& backend() const { return backend_; }

 private:
  Backend& backend_;
  std::map<std::string, float> parameters_;
  std::vector<PlayRecord> history_;
};

class AudioSource : public Component {
 public:
  AudioClipPtr clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  AudioGroup group = AudioGroup::Effects;

  void Play();
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);
  void Stop();
  bool isPlaying() const;
  void SetVolume(float v);

  void Awake() override;
  void OnDisable() override { Stop(); }
  void OnDestroy() override { Stop(); }

 private:
  VoiceId Start(const AudioClipPtr& c, float v, bool looping);
  VoiceId voice_ = 0;
  std::vector<VoiceId> oneShots_;
};

}  // namespace memoria
