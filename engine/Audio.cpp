/*
 * Turns decibel settings into group gains and clip requests into backend voices. A source tracks
 * one main voice, replaced by Play, and a list of overlapping one-shots. Both go through Start,
 * which logs the request in the mixer's history before asking the backend to play. Voice id 0
 * stands for no voice throughout.
 */
#include "engine/Audio.h"

#include <cmath>

#include "engine/Engine.h"

namespace memoria {
namespace {
const std::map<std::string, AudioGroup> kGroupParameters = {{"MusicVolume", AudioGroup::Music},
                                                           {"FxVolume", AudioGroup::Effects}};
}

AudioMixer::AudioMixer(Backend& backend) : backend_(backend) {
  for (const auto& [name, group] : kGroupParameters) parameters_[name] = 0;
}

float AudioMixer::DecibelsToGain(float decibels) {
  // The cutoff gives exact silence where the formula would still leave 0.0001. Above it, 0 dB
  // gives 1 and -20 dB gives 0.1.
  if (decibels <= -80) return 0;
  return std::pow(10.0f, decibels / 20.0f);
}

bool AudioMixer::SetFloat(const std::string& parameter, float decibels) {
  auto it = kGroupParameters.find(parameter);
  if (it == kGroupParameters.end()) return false;
  parameters_[parameter] = decibels;
  backend_.SetGroupGain(it->second, DecibelsToGain(decibels));
  return true;
}

bool AudioMixer::GetFloat(const std::string& parameter, float& decibels) const {
  auto it = parameters_.find(parameter);
  if (it == parameters_.end()) return false;
  decibels = it->second;
  return true;
}

void AudioSource::Awake() {
  if (playOnAwake && gameObject().activeInHierarchy()) Play();
}

VoiceId AudioSource::Start(const AudioClipPtr& c, float v, bool looping) {
  if (!c || mute) return 0;
  auto& mixer = engine().mixer();
  mixer.Record({c->name, group, engine().time().realtimeSinceStartup()});
  return mixer.backend().PlaySound(c->sound, v, looping, group);
}

void AudioSource::Play() {
  // Stop also ends the one-shots, so Play cuts off any still sounding.
  Stop();
  voice_ = Start(clip, volume, loop);
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  // Drops finished voices first, so the list does not grow with every shot.
  std::erase_if(oneShots_, [this](VoiceId id) { return !engine().mixer().backend().IsVoicePlaying(id); });
  if (VoiceId id = Start(oneShot, volume * volumeScale, false)) oneShots_.push_back(id);
}

void AudioSource::Stop() {
  auto& backend = engine().mixer().backend();
  if (voice_) backend.StopVoice(voice_);
  voice_ = 0;
  for (VoiceId id : oneShots_) backend.StopVoice(id);
  oneShots_.clear();
}

bool AudioSource::isPlaying() const { return voice_ && engine().mixer().backend().IsVoicePlaying(voice_); }

void AudioSource::SetVolume(float v) {
  volume = v;
  // Reaches the main voice alone; running one-shots keep the volume they started with.
  if (voice_) engine().mixer().backend().SetVoiceVolume(voice_, v);
}

}  // namespace memoria
