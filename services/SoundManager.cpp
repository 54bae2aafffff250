/*
 * Applies the saved music and effects switches to the mixer and plays effects, the button click
 * and the looping music. SoundManager reads the switches from GlobalDataManager, so it waits for
 * that data before its first SetSoundConfig. PlaySoundAnim goes through SoundManager::Instance,
 * while MusicaMenu plays on its own source. Both SoundManager and MusicaMenu register one instance
 * that outlives scene changes, and a later copy destroys its own object.
 */
#include "services/SoundManager.h"

#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria {

SoundManager& SoundManager::Instance(Engine& engine) {
  if (auto* registered = dynamic_cast<SoundManager*>(engine.RegisteredInstance(std::type_index(typeid(SoundManager)))))
    return *registered;
  if (SoundManager* found = engine.FindObjectOfType<SoundManager>(true)) {
    engine.RegisterInstance(std::type_index(typeid(SoundManager)), found);
    return *found;
  }
  // This branch does not register the new manager itself: Awake does that.
  GameObject* container = engine.CreateObject("SoundManagerContainer");
  auto* manager = container->AddComponent<SoundManager>();
  return *manager;
}

void SoundManager::Awake() {
  const auto type = std::type_index(typeid(SoundManager));
  engine().DontDestroyOnLoad(&gameObject());
  if (Component* existing = engine().RegisteredInstance(type); existing && existing != this) {
    engine().Destroy(&gameObject());
    return;
  }
  engine().RegisterInstance(type, this);
  if (!efxSource) efxSource = gameObject().AddComponent<AudioSource>();
  if (!sonidoBoton) sonidoBoton = engine().resources().LoadAudio(kBotonPath);
}

// The switches are unknown until the saved data is in, so a coroutine polls for it once a frame
// when it is late.
void SoundManager::Start() {
  if (GlobalDataManager::Instance(engine()).DatosInicializados()) SetSoundConfig();
  else StartCoroutine(EsperarDatos());
}

Routine SoundManager::EsperarDatos() {
  while (!GlobalDataManager::Instance(engine()).DatosInicializados()) co_await Wait::NextFrame();
  SetSoundConfig();
}

AudioSource* SoundManager::Source() {
  if (!efxSource) efxSource = gameObject().AddComponent<AudioSource>();
  return efxSource.get();
}

// The ads follow the effects switch: on gives them volume 0.5, off gives 0.
void SoundManager::ApplyFx(bool on) {
  engine().mixer().SetFloat(kFxVolume, on ? kOn : kOff);
  adVolume = on ? 0.5f : 0.0f;
  ServicesOf(engine()).ads->SetAppVolume(adVolume);
}

void SoundManager::SetSoundConfig() {
  engine().mixer().SetFloat(kMusicVolume, GameMusic() ? kOn : kOff);
  ApplyFx(GameSound());
}

bool SoundManager::GameMusic() const { return GlobalDataManager::Instance(engine()).GameMusic(); }
bool SoundManager::GameSound() const { return GlobalDataManager::Instance(engine()).GameSound(); }

// Both switches are written at once: a choice made in the pause screen or the settings must
// not depend on a later save happening.
void SoundManager::SetGameMusic(bool on) {
  GlobalDataManager::Instance(engine()).SetGameMusic(on);
  GlobalDataManager::Instance(engine()).GuardarDatosConfig();
  engine().mixer().SetFloat(kMusicVolume, on ? kOn : kOff);
}

void SoundManager::SetGameSound(bool on) {
  GlobalDataManager::Instance(engine()).SetGameSound(on);
  GlobalDataManager::Instance(engine()).GuardarDatosConfig();
  ApplyFx(on);
}

// Replaces the clip on the shared source, whereas PlayBoton leaves the source's clip field as it
// was.
void SoundManager::PlaySingle(const AudioClipPtr& clip) {
  AudioSource* source = Source();
  source->group = AudioGroup::Effects;
  source->clip = clip;
  source->Play();
}

void SoundManager::PlayBoton() {
  AudioSource* source = Source();
  source->group = AudioGroup::Effects;
  source->PlayOneShot(sonidoBoton);
}

// Writes to the mixer and leaves the saved switches alone, which lets UnMuteFinishAd restore the
// player's choice from them.
void SoundManager::MuteStartAd() {
  engine().mixer().SetFloat(kMusicVolume, kOff);
  engine().mixer().SetFloat(kFxVolume, kOff);
}

void MusicaMenu::Awake() {
  const auto type = std::type_index(typeid(MusicaMenu));
  if (Component* existing = engine().RegisteredInstance(type); existing && existing != this) {
    engine().Destroy(&gameObject());
    return;
  }
  engine().RegisterInstance(type, this);
  engine().DontDestroyOnLoad(&gameObject());
  kept_ = true;
}

void MusicaMenu::Start() {
  // kept_ stays false in a copy that Awake rejected, so no second music starts even if its Start
  // still runs.
  if (!kept_) return;
  if (!musica) musica = engine().resources().LoadAudio(kClipPath);
  AudioSource* source = gameObject().GetComponent<AudioSource>();
  if (!source) source = gameObject().AddComponent<AudioSource>();
  source->group = AudioGroup::Music;
  source->loop = true;
  source->clip = musica;
  if (musica) source->Play();
  source_ = source;
}

bool MusicaMenu::playing() const { return source_ && source_->isPlaying(); }

void PlaySoundAnim::PlaySound(int SoundNumber) {
  // The size is cast to int to keep the comparison signed. With three sounds, 0 to 2 play, and -1
  // or 3 is logged and ignored.
  if (SoundNumber < 0 || SoundNumber >= static_cast<int>(Sonidos.size())) {
    engine().log().Errorf("PlaySoundAnim: sonido {} fuera de la lista ({})", SoundNumber, Sonidos.size());
    return;
  }
  SoundManager::Instance(engine()).PlaySingle(Sonidos[static_cast<std::size_t>(SoundNumber)]);
}

}  // namespace memoria
