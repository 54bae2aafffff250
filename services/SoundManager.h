#pragma once
// The game's sound: music and effects switched on or off on the mixer, one-off effects and the
// button click for every screen, and silence while a rewarded video plays.
#include "engine/Audio.h"
#include "engine/Component.h"
#include "engine/Resources.h"

namespace memoria {

class SoundManager : public Component {
 public:
  static constexpr const char* kMusicVolume = "MusicVolume";
  static constexpr const char* kFxVolume = "FxVolume";
  static constexpr float kOn = 0;
  static constexpr float kOff = -80;
  static constexpr const char* kBotonPath = "Sounds/BotonBeep";

  static SoundManager& Instance(Engine& engine);

  Ref<AudioSource> efxSource;
  AudioClipPtr sonidoBoton;
  // The ad network's application volume, 0 to 1 (the video player reads it).
  float adVolume = 0.5f;

  void Awake() override;
  void Start() override;

  void SetSoundConfig();
  bool GameMusic() const;
  void SetGameMusic(bool on);
  bool GameSound() const;
  void SetGameSound(bool on);
  void PlaySingle(const AudioClipPtr& clip);
  void PlayBoton();
  float BotonLength() const { return sonidoBoton ? sonidoBoton->length : 0; }
  void MuteStartAd();
  void UnMuteFinishAd() { SetSoundConfig(); }

 private:
  Routine EsperarDatos();
  void ApplyFx(bool on);
  AudioSource* Source();
};

// Keeps the music playing across scenes: the first one stays, later copies remove themselves.
class MusicaMenu : public Component {
 public:
  static constexpr const char* kClipPath = "Sounds/Musica";
  // The clip, looped on the music group; loaded from kClipPath when not set.
  AudioClipPtr musica;
  void Awake() override;
  void Start() override;
  bool playing() const;

 private:
  Ref<AudioSource> source_;
  bool kept_ = false;
};

// Effects triggered by animations, by index.
class PlaySoundAnim : public Component {
 public:
  std::vector<AudioClipPtr> Sonidos;
  void PlaySound(int SoundNumber);
};

}  // namespace memoria
