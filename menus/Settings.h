#pragma once
// The settings panel (music, effects, game-services sign-in, language), the language panel and
// its entries, the two-picture on/off button and the labels that show a text key.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Resources.h"

namespace memoria {

class Image;
class Text;
class UIIdioma;

// Shows ImagenOn or ImagenOff on the image of its own object. Without pictures the image is
// tinted with the matching colour instead.
class ToggleButton : public Component {
 public:
  SpritePtr ImagenOn;
  SpritePtr ImagenOff;
  bool usarColores = false;
  Color colorOn = Color::White();
  Color colorOff = Color::White();

  bool Valor() const { return _valor; }
  void SetValor(bool value);
  void Toggle() { SetValor(!_valor); }
  void Awake() override;

 private:
  void Show();
  bool _valor = false;
  Ref<Image> _imagenBoton;
};

// A fixed text of a screen: shows its key's text in the current language, again after every
// language change.
class LocalizedLabel : public Component {
 public:
  std::string key;
  bool upperCase = false;
  void Awake() override;
  void Start() override { Refresh(); }
  void OnDestroy() override;
  void Refresh();

 private:
  SubscriptionId subscription_ = 0;
  bool subscribed_ = false;
};

// Upper case of UTF-8 text for the six languages' letters (ASCII and Latin-1 accents).
std::string UpperText(const std::string& text);

// The flag of a language from the sheet "Flags/Banderas", or nothing.
SpritePtr FlagOf(Engine& engine, const std::string& code);

class ItemIdioma : public Component {
 public:
  Ref<Text> TextoIdioma;
  Ref<Image> Flag;
  Ref<Image> Selected;
  std::string CodigoIdioma;
  Ref<UIIdioma> PanelIdioma;
  void SetIdioma();
};

class UIIdioma : public Component {
 public:
  struct Idioma {
    std::string codigo;
    std::string texto;  // the language's own name, upper case
  };
  // Makes one entry (an object holding an ItemIdioma with its fields set) under `parent`.
  std::function<GameObject*(Engine&, Transform& parent)> entryTemplate;
  Ref<GameObject> PanelContenedor;
  std::vector<Idioma> Idiomas;

  void Start() override;
  void Show();
  void Hide();
  bool Showing() const;
  void CambiaIdioma(const std::string& codigo);
  void CloseSettingsIdioma();
  std::vector<ItemIdioma*> Items() const;

 private:
  void Build();
  bool built_ = false;
};

class ToggleButton;

class SettingsManager : public Component {
 public:
  Ref<ToggleButton> BotonMusica;
  Ref<ToggleButton> BotonSonido;
  Ref<ToggleButton> BotonGPlay;
  Ref<GameObject> GPlayGroup;  // the game-services toggle with its caption
  Ref<UIIdioma> uiIdioma;
  Ref<Image> iconoImagen;

  void Start() override;
  void OnDestroy() override;
  void ToggleMusica();
  void ToggleSonido();
  void ToggleGPlay();
  void ShowIdioma();
  void CloseSettings();
  void CerrarMenu();
  void RefreshFlag();

 private:
  SubscriptionId languageSub_ = 0, signInSub_ = 0;
  bool subscribed_ = false;
};

}  // namespace memoria
