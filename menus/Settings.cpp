/*
 * Lets the player switch sound, music, game-services sign-in and language, and keeps the screen in
 * step with those settings. A choice goes out to SoundManager, GlobalDataManager or ILocalization,
 * and changes come back through two events: LanguageChanged refreshes labels and the flag icon,
 * ConectadoGP sets the sign-in button. Components that subscribe give the callback a Ref to
 * themselves and unsubscribe in OnDestroy. UIIdioma builds its entries once, and a tap on one runs
 * from ItemIdioma to CambiaIdioma, which switches the language, saves it and has the panel hidden.
 */
#include "menus/Settings.h"

#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "menus/ButtonSound.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"

namespace memoria {

// ---------------------------------------------------------------- ToggleButton

void ToggleButton::Awake() {
  _imagenBoton = gameObject().GetComponent<Image>();
  Show();
}

void ToggleButton::SetValor(bool value) {
  _valor = value;
  Show();
}

void ToggleButton::Show() {
  // SetValor can come before Awake, for example on an object not yet active, so the image is
  // looked up here too.
  if (!_imagenBoton) _imagenBoton = gameObject().GetComponent<Image>();
  Image* image = _imagenBoton.get();
  if (!image) return;
  // The tint depends on usarColores alone, so a button can have both tint and pictures. A state
  // without a picture keeps the one last shown.
  if (usarColores) image->color = _valor ? colorOn : colorOff;
  const SpritePtr& sprite = _valor ? ImagenOn : ImagenOff;
  if (sprite) image->sprite = sprite;
}

// ---------------------------------------------------------------- labels

std::string UpperText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < text.size()) {
      // Latin-1 lower-case letters U+00E0..U+00FE (not U+00F7, the division sign) map 0x20 down.
      auto next = static_cast<unsigned char>(text[i + 1]);
      // Only the second byte changes: "ñ" is C3 B1 and becomes C3 91, "Ñ". "ß" (C3 9F) and "ÿ" (C3
      // BF) fall outside the range and stay as they are.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) next = static_cast<unsigned char>(next - 0x20);
      out += static_cast<char>(c);
      out += static_cast<char>(next);
      // Both bytes are already written, so the loop must skip the second.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void LocalizedLabel::Awake() {
  ILocalization& loc = *ServicesOf(engine()).localization;
  Ref<LocalizedLabel> self = this;
  subscription_ = loc.LanguageChanged.Subscribe([self](ILocalization&) {
    if (self) self->Refresh();
  });
  subscribed_ = true;
  Refresh();
}

void LocalizedLabel::OnDestroy() {
  ILocalization& loc = *ServicesOf(engine()).localization;
  if (subscribed_) loc.LanguageChanged.Unsubscribe(subscription_);
  subscribed_ = false;
}

// An empty key leaves the text alone. A key set after Awake shows up through Start, which calls
// this again.
void LocalizedLabel::Refresh() {
  Text* label = gameObject().GetComponent<Text>();
  if (!label || key.empty()) return;
  const std::string text = ServicesOf(engine()).localization->Text(key);
  label->text = upperCase ? UpperText(text) : text;
}

// Looks for the sprite by name, "es" giving "flag_es". On nullptr the callers here leave their
// image as it is.
SpritePtr FlagOf(Engine& engine, const std::string& code) {
  const std::string name = "flag_" + code;
  for (const SpritePtr& sprite : engine.resources().LoadAllSprites("Flags/Banderas"))
    if (sprite && sprite->name == name) return sprite;
  return nullptr;
}

// ---------------------------------------------------------------- language panel

void ItemIdioma::SetIdioma() {
  if (UIIdioma* panel = PanelIdioma.get()) panel->CambiaIdioma(CodigoIdioma);
}

void UIIdioma::Start() { Build(); }

// Start and Show both call this, and whichever comes first does the work. built_ is set before the
// checks, so PanelContenedor and entryTemplate must be in place by then: a later call does not try
// again.
void UIIdioma::Build() {
  if (built_) return;
  built_ = true;
  ILocalization& loc = *ServicesOf(engine()).localization;
  Idiomas.clear();
  for (const LanguageInfo& language : loc.Languages()) Idiomas.push_back({language.code, UpperText(language.nativeName)});
  GameObject* container = PanelContenedor.get();
  if (!container || !entryTemplate) return;
  const std::string current = loc.CurrentLanguage();
  for (const Idioma& idioma : Idiomas) {
    GameObject* entry = entryTemplate(engine(), container->transform());
    ItemIdioma* item = entry ? entry->GetComponentInChildren<ItemIdioma>(true) : nullptr;
    if (!item) continue;
    entry->SetName("Idioma_" + idioma.codigo);
    if (Text* t = item->TextoIdioma.get()) t->text = idioma.texto;
    item->CodigoIdioma = idioma.codigo;
    item->PanelIdioma = this;
    if (Image* flag = item->Flag.get())
      if (SpritePtr sprite = FlagOf(engine(), idioma.codigo)) {
        flag->sprite = sprite;
        flag->color = Color::White();  // the template's stand-in colour would tint it
      }
    if (Image* mark = item->Selected.get()) mark->SetEnabled(idioma.codigo == current);
  }
}

std::vector<ItemIdioma*> UIIdioma::Items() const {
  std::vector<ItemIdioma*> out;
  GameObject* container = PanelContenedor.get();
  if (!container) return out;
  for (Transform* child : container->transform().children())
    if (ItemIdioma* item = child->gameObject().GetComponentInChildren<ItemIdioma>(true)) out.push_back(item);
  return out;
}

void UIIdioma::Show() {
  gameObject().SetActive(true);
  Build();
}

void UIIdioma::Hide() { gameObject().SetActive(false); }

bool UIIdioma::Showing() const { return gameObject().activeInHierarchy(); }

void UIIdioma::CambiaIdioma(const std::string& codigo) {
  ILocalization& loc = *ServicesOf(engine()).localization;
  // Only a switch that happened is remembered: a code the package refuses would otherwise be
  // applied again at every start.
  const bool switched = loc.SetLanguage(codigo);
  // The marks follow the language really in use, not the one asked for, so after a refusal the old
  // one stays marked.
  const std::string current = loc.CurrentLanguage();
  for (ItemIdioma* item : Items())
    if (Image* mark = item->Selected.get()) mark->SetEnabled(item->CodigoIdioma == current);
  if (switched) {
    GlobalDataManager& datos = GlobalDataManager::Instance(engine());
    datos.SetIdioma(codigo);
    datos.GuardarDatosConfig();
    FirebaseManager& firebase = FirebaseManager::Instance(engine());
    // Without Firebase neither the user property nor the event is sent; the choice itself has
    // already been stored above.
    if (firebase.Disponible()) {
      firebase.SetUserProp(EventIds::user_app_language, datos.Idioma());
      datos.LogEvent(EventIds::event_idioma_cambio, {{EventIds::param_idioma, codigo}});
    }
  } else {
    engine().log().Warningf("No se pudo cambiar al idioma '{}'", codigo);
  }
  AfterButtonSound(*this, &UIIdioma::Hide);
}

void UIIdioma::CloseSettingsIdioma() { AfterButtonLength(*this, &UIIdioma::Hide); }

// ---------------------------------------------------------------- settings panel

void SettingsManager::Start() {
  if (GameObject* group = GPlayGroup.get()) group->SetActive(true);
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  if (ToggleButton* b = BotonSonido.get()) b->SetValor(datos.GameSound());
  if (ToggleButton* b = BotonMusica.get()) b->SetValor(datos.GameMusic());
  if (ToggleButton* b = BotonGPlay.get()) b->SetValor(ServicesOf(engine()).gameServices->IsSignedIn());
  Ref<SettingsManager> self = this;
  languageSub_ = ServicesOf(engine()).localization->LanguageChanged.Subscribe([self](ILocalization&) {
    if (self) self->RefreshFlag();
  });
  // ToggleGPlay flips the button before the outcome is known; this sets it to the reported state.
  // SetValor only stores and redraws, so it starts no new sign-in.
  signInSub_ = datos.ConectadoGP.Subscribe([self](bool signedIn) {
    if (self)
      if (ToggleButton* b = self->BotonGPlay.get()) b->SetValor(signedIn);
  });
  subscribed_ = true;
  RefreshFlag();
}

void SettingsManager::OnDestroy() {
  // If Start never ran, there is nothing to unsubscribe.
  if (!subscribed_) return;
  subscribed_ = false;
  ILocalization& loc = *ServicesOf(engine()).localization;
  loc.LanguageChanged.Unsubscribe(languageSub_);
  GlobalDataManager::Instance(engine()).ConectadoGP.Unsubscribe(signInSub_);
}

void SettingsManager::RefreshFlag() {
  Image* icon = iconoImagen.get();
  if (!icon) return;
  if (SpritePtr flag = FlagOf(engine(), ServicesOf(engine()).localization->CurrentLanguage())) {
    icon->sprite = flag;
    icon->color = Color::White();
  }
}

void SettingsManager::ToggleMusica() {
  ToggleButton* b = BotonMusica.get();
  if (!b) return;
  b->Toggle();
  SoundManager::Instance(engine()).SetGameMusic(b->Valor());
}

void SettingsManager::ToggleSonido() {
  ToggleButton* b = BotonSonido.get();
  if (!b) return;
  b->Toggle();
  SoundManager& sound = SoundManager::Instance(engine());
  sound.SetGameSound(b->Valor());
  // Comes after SetGameSound so that the click is asked for under the new setting.
  sound.PlayBoton();
}

void SettingsManager::ToggleGPlay() {
  ToggleButton* b = BotonGPlay.get();
  if (!b) return;
  b->Toggle();
  GlobalDataManager& datos = GlobalDataManager::Instance(engine());
  if (b->Valor()) datos.googleAuthenticate(1);
  else datos.googleLogOut();
}

void SettingsManager::ShowIdioma() {
  ButtonSound(engine());
  if (UIIdioma* panel = uiIdioma.get()) panel->Show();
}

void SettingsManager::CloseSettings() { AfterButtonLength(*this, &SettingsManager::CerrarMenu); }

void SettingsManager::CerrarMenu() {
  // The toggle methods above make no save call of their own; closing the panel makes it for all of
  // them. A language change has already been saved by CambiaIdioma.
  GlobalDataManager::Instance(engine()).GuardarDatosConfig();
  gameObject().SetActive(false);
}

}  // namespace memoria
