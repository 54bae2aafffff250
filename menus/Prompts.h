#pragma once
// The small panels that ask or tell the player something: the rate prompt and its star row,
// the more-games panel, the no-connection panel with its retry, the first-open age prompt, the
// online invitation and a button that opens a popup.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Resources.h"

namespace memoria {

class Button;
class Image;
class RectTransform;
class Slider;
class Text;
class ToggleButton;

class UIRateApp : public Component {
 public:
  Ref<GameObject> btnDontRate;
  // "Later" shares the bottom row with btnDontRate, or takes the whole row while it is hidden.
  Ref<RectTransform> btnLater;
  float anchoFila = 840, hueco = 24;
  void setDontRate(bool dontRate);
  void RateNow();
  void RateLater();
  void DontRate();
  void Show() { gameObject().SetActive(true); }
  bool Showing() const { return gameObject().activeInHierarchy(); }
  void Hide() { gameObject().SetActive(false); }
};

class RateStars : public Component {
 public:
  std::vector<Ref<ToggleButton>> Estrellas;
  int ValorEstrellas = 0;
  Ref<Button> BotonEnviar;
  void Start() override;
  void SetValor(int Valor);
};

class MenuMoreGames : public Component {
 public:
  int gamePromotion = 0;
  // The promoted game's picture on the panel, by promotion number (may be empty).
  Ref<Image> icono;
  std::vector<SpritePtr> iconos;
  void SetGame(int gameID, const std::string& origenFirebase);
  void LoadMasJuegos();
  void InvokeMasJuegos();
  void Close();
  void CloseMenu();
  void Show() { gameObject().SetActive(true); }
  bool Showing() const { return gameObject().activeInHierarchy(); }
  // The "prom_juego" key of a promotion number.
  static const char* Clave(int gamePromotion);
};

// "No_Internet_Master": waits for the network and runs the pending deck downloads again.
class MenuNoInternet : public Component {
 public:
  static constexpr int kPruebas = 10;  // one-second waits before the retry button comes back
  Ref<GameObject> RetryButton;
  Ref<GameObject> Wait;
  bool block = false;

  void OnEnable() override;
  void Reintentar();
  void CloseMenu();

 private:
  Routine Retry();
};

class FirstOpenMenu : public Component {
 public:
  Ref<Text> AgeText;
  Ref<Slider> AgeSlider;
  Ref<Button> OKButton;
  void Start() override;
  void UpdateAgeText();
  // The OK button: the prompt closes (the age is not kept).
  void Aceptar();
  // What the age text shows for a slider value.
  static std::string Texto(int edad);
};

// Writes the slider's value into the text of its own object.
class AgeSlider : public Component {
 public:
  void SetTextValue(const Slider& slider);
};

class UIOpenPopup : public Component {
 public:
  Ref<GameObject> popup;
  void OpenMenu();
};

// The invitation to online play (main menu and deck screens).
class UIOnLineInvitation : public Component {
 public:
  void Show() { gameObject().SetActive(true); }
  bool Showing() const { return gameObject().activeInHierarchy(); }
  void Close();
  void GoToOnline();
};

// What the online button and the invitation do: the lobby once it exists, else the
// no-connection panel of the scene ("No_Internet_Master").
void AbrirOnline(Engine& engine);

}  // namespace memoria
