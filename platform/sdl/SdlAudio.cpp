/*
 * Plays clips on mixer channels and closes the device during long silences. A voice holds a
 * channel only while the owner table names its id there, which is how calls on an old voice are
 * kept off a channel that has since been reused. Loading or playing a clip first wakes a resting
 * device, and a clip must be loaded before it can be played. When the device cannot be opened, the
 * same calls work from clip lengths and the clock alone.
 */
#include "platform/sdl/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "engine/MediaInfo.h"

namespace memoria::sdl {
namespace {
constexpr int kChannels = 32;
constexpr int kFrequency = 44100;
constexpr double kRestAfter = 3;  // seconds of silence on a still screen before the device closes
}  // namespace

SdlAudio::SdlAudio(Logger* log) : log_(log) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (log_) log_->Warningf("Sin sonido: no se pudo iniciar el audio ({}). El juego sigue en silencio.", SDL_GetError());
    return;
  }
  if (!OpenDevice()) {
    if (log_) log_->Warningf("Sin sonido: no se pudo abrir el dispositivo de audio ({}). El juego sigue en silencio.", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  open_ = true;
  // The device may not grant the requested format, so the actual one is recorded; Wake compares
  // against it to tell whether loaded clips still fit.
  Mix_QuerySpec(&frequency_, &format_, &channels_);
  // Owner 0 means a free channel; voice ids start at 1, so the two never clash.
  channelOwner_.assign(kChannels, 0);
}

SdlAudio::~SdlAudio() {
  if (open_) {
    // While resting the mixer is already closed, so there are no channels to halt and no device to
    // close.
    if (!resting_) Mix_HaltChannel(-1);
    for (auto& [id, clip] : clips_) Mix_FreeChunk(clip.chunk);
    if (!resting_) Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SdlAudio::OpenDevice() {
  if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, 1024) != 0) return false;
  Mix_AllocateChannels(kChannels);
  return true;
}

void SdlAudio::Rest(double now) {
  if (!open_ || resting_) return;
  if (Mix_Playing(-1) > 0) {
    silentSince_ = -1;
    return;
  }
  // The first silent call only starts the count: with silence noted at 10.0, the device closes on
  // the first call at 13.0 or later.
  if (silentSince_ < 0) silentSince_ = now;
  if (now - silentSince_ < kRestAfter) return;
  // The mixer keeps no channels while closed: nothing may touch them until Wake.
  Mix_CloseAudio();
  resting_ = true;
  silentSince_ = -1;
  // Voices from before the rest lose their channels here, so their ids cannot affect whatever
  // plays there after Wake.
  std::fill(channelOwner_.begin(), channelOwner_.end(), 0);
}

// Infinity lets the caller take the minimum with its own due time without a special case.
double SdlAudio::NextRest() const {
  if (!open_ || resting_ || silentSince_ < 0) return std::numeric_limits<double>::infinity();
  return silentSince_ + kRestAfter;
}

void SdlAudio::Wake() {
  if (!resting_) return;
  resting_ = false;
  if (!OpenDevice()) {
    if (log_) log_->Warningf("Sin sonido: el dispositivo de audio no volvió a abrirse ({}). El juego sigue en silencio.", Mix_GetError());
    for (auto& [id, clip] : clips_) {
      Mix_FreeChunk(clip.chunk);
      clip.chunk = nullptr;
    }
    // Chunks were freed above because the silent path needs only each clip's length.
    open_ = false;  // silent bookkeeping from here on: clips keep their lengths
    return;
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  if (frequency == frequency_ && format == format_ && channels == channels_) return;
  // Clips were converted for the old format.
  frequency_ = frequency;
  format_ = format;
  channels_ = channels;
  for (auto& [id, clip] : clips_) {
    // The old chunk is freed only after its replacement has loaded, so a failed reload leaves the
    // clip with a usable pointer. Lengths are in seconds and need no update.
    if (Mix_Chunk* again = Mix_LoadWAV(clip.file.string().c_str())) {
      Mix_FreeChunk(clip.chunk);
      clip.chunk = again;
    }
  }
}

std::optional<SoundInfo> SdlAudio::Load(const std::filesystem::path& file) {
  Clip clip;
  clip.file = file;
  Wake();
  if (open_) {
    clip.chunk = Mix_LoadWAV(file.string().c_str());
    if (!clip.chunk) {
      if (log_) log_->Errorf("No se pudo leer el sonido {}: {}. Se sigue sin él.", file.string(), Mix_GetError());
      return std::nullopt;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    // The chunk is already in the device's format, so its byte count gives the time: 16-bit stereo
    // has 4 bytes per frame, and 176,400 bytes at 44,100 Hz last 1 second.
    const int bytesPerFrame = static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    clip.length = frequency > 0 && bytesPerFrame > 0
                      ? static_cast<float>(clip.chunk->alen) / static_cast<float>(bytesPerFrame * frequency)
                      : 0;
  } else {
    const auto length = ReadWavLength(file);
    if (!length) {
      if (log_) log_->Errorf("No se pudo leer el sonido {}: no es un WAV válido. Se sigue sin él.", file.string());
      return std::nullopt;
    }
    clip.length = *length;
  }
  const SoundId id = ++lastSound_;
  clips_[id] = clip;
  return SoundInfo{id, clip.length};
}

// A voice that ended by itself still owns its channel until another takes it, so IsPlaying also
// asks the mixer.
bool SdlAudio::Owns(VoiceId id, const Voice& voice) const {
  return voice.channel >= 0 && static_cast<std::size_t>(voice.channel) < channelOwner_.size() &&
         channelOwner_[static_cast<std::size_t>(voice.channel)] == id;
}

void SdlAudio::Apply(const Voice& voice) {
  if (!open_ || resting_ || voice.channel < 0) return;
  // Volume 0.5 in a group with gain 0.5 gives 0.25, which is 32 of the mixer's 128.
  const float level = std::clamp(voice.volume * gains_[static_cast<int>(voice.group)], 0.0f, 1.0f);
  Mix_Volume(voice.channel, static_cast<int>(std::lround(level * MIX_MAX_VOLUME)));
}

VoiceId SdlAudio::Play(SoundId sound, float volume, bool loop, AudioGroup group) {
  auto it = clips_.find(sound);
  if (it == clips_.end()) return 0;
  Voice voice{-1, group, volume, 0, loop};
  const VoiceId id = ++lastVoice_;
  Wake();
  if (open_) {
    silentSince_ = -1;
    // Volume 0 first, so a channel never plays a moment at its previous voice's level.
    const int channel = Mix_GroupAvailable(-1);
    if (channel < 0) return 0;  // every channel busy: this effect is dropped
    Mix_Volume(channel, 0);
    if (Mix_PlayChannel(channel, it->second.chunk, loop ? -1 : 0) < 0) return 0;
    voice.channel = channel;
    channelOwner_[static_cast<std::size_t>(channel)] = id;
    Apply(voice);
  } else {
    voice.end = (now_ ? now_() : 0) + it->second.length;
  }
  // Forget voices that ended, so the table stays small over a long session.
  std::erase_if(voices_, [this](const auto& entry) { return !IsPlaying(entry.first); });
  voices_[id] = voice;
  return id;
}

void SdlAudio::Stop(VoiceId id) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  if (open_ && !resting_ && Owns(id, it->second)) {
    Mix_HaltChannel(it->second.channel);
    channelOwner_[static_cast<std::size_t>(it->second.channel)] = 0;
  }
  voices_.erase(it);
}

bool SdlAudio::IsPlaying(VoiceId id) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return false;
  const Voice& voice = it->second;
  if (open_) return !resting_ && Owns(id, voice) && Mix_Playing(voice.channel) != 0;
  // A silent loop lasts until Stop. Without a clock the time stays 0, so a clip of any positive
  // length also counts as playing until stopped.
  return voice.loop || (now_ ? now_() : 0) < voice.end;
}

void SdlAudio::SetVolume(VoiceId id, float volume) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  it->second.volume = volume;
  if (Owns(id, it->second)) Apply(it->second);
}

void SdlAudio::SetGroupGain(AudioGroup group, float gain) {
  // The gain is stored even when nothing plays, because Apply reads it for each later voice.
  gains_[static_cast<int>(group)] = gain;
  for (const auto& [id, voice] : voices_)
    if (voice.group == group && Owns(id, voice)) Apply(voice);
}

}  // namespace memoria::sdl
