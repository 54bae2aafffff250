#include "common/Accessibility.h"
#include "board/BoardPrefabs.h"

#include <fmt/format.h>

#include "board/CardTemplate.h"
#include "board/PopupCombo.h"
#include "board/TableroFichas.h"
#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace memoria {
namespace {

constexpr int kDisenosDorso = 4;

// A missing one is left out (the board plays without it) and logged once with where it was
// looked for: a card without a back would otherwise be silently invisible.
AudioClipPtr SonidoOpcional(Resources& resources, const std::string& path) { return resources.LoadAudio(path); }
SpritePtr ImagenOpcional(Resources& resources, const std::string& path) { return resources.LoadSprite(path); }

}  // namespace

GameObject* TableroPrefab(Engine& engine, Transform* parent) {
  GameObject* root = engine.CreateObject("Tablero", parent);
  root->AddComponent<AudioSource>();
  auto* tablero = root->AddComponent<TableroFichas>();
  Resources& res = engine.resources();
  tablero->cardTemplate = CardTemplate{};
  tablero->EspacioCartas = 0.2f;
  tablero->tiempoError = 1.0f;
  // The high-contrast look has one back of its own.
  if (engine.prefs().GetInt(Accessibility::kAltoContraste, 0) == 1) {
    if (SpritePtr back = ImagenOpcional(res, "Cartas/BackContraste")) tablero->BackImage.push_back(back);
  }
  const bool contraste = !tablero->BackImage.empty();
  for (int i = 0; i < kDisenosDorso && !contraste; ++i)
    if (SpritePtr back = ImagenOpcional(res, fmt::format("Cartas/Back{}", i))) tablero->BackImage.push_back(back);
  tablero->AudioCarta = SonidoOpcional(res, "Sounds/Carta");
  tablero->AudioEncuentraPareja = SonidoOpcional(res, "Sounds/EncuentraPareja");
  tablero->AudioLucky = SonidoOpcional(res, "Sounds/Lucky");
  tablero->AudioCombo = SonidoOpcional(res, "Sounds/Combo");
  tablero->AudioCombo2 = SonidoOpcional(res, "Sounds/Combo2");
  return root;
}

namespace {
constexpr float kOpacidadFondoPopup = 0.7f;  // white words over it stay at 4.5:1 even over a white card
}  // namespace

GameObject* PopupComboPrefab(Engine& engine, Transform* parent) {
  GameObject* root = engine.CreateObject("PopupCombo", parent);
  root->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {640, 160});
  GameObject* texto = engine.CreateObject("Texto", &root->transform());
  texto->AddComponent<RectTransform>()->Stretch();
  // A dark pill behind the words keeps them readable over any card.
  auto* fondo = texto->AddComponent<Image>();
  fondo->color = Color::Hex(0x000000, kOpacidadFondoPopup);
  fondo->cornerRadius = 80;
  fondo->raycastTarget = false;
  auto* text = texto->AddComponent<Text>();
  text->fontSize = 96;
  text->bold = true;
  text->color = Color::White();

  // The animator comes before the popup so its clip is playing when the popup reads its length.
  auto* anim = root->AddComponent<Animator>();
  AnimationClip sube;
  sube.name = "Sube";
  sube.length = DURACION_POPUP;
  sube.apply = [](GameObject& popup, float t) {
    const float k = Clamp01(t / DURACION_POPUP);
    if (Transform* child = popup.transform().Find("Texto")) {
      if (auto* rt = child->gameObject().GetComponent<RectTransform>()) rt->anchoredPosition = {0, SUBIDA_POPUP * k};
      if (auto* tx = child->gameObject().GetComponent<Text>()) tx->color.a = 1 - k;
      if (auto* bg = child->gameObject().GetComponent<Image>()) bg->color.a = kOpacidadFondoPopup * (1 - k);
    }
  };
  anim->AddClip(std::move(sube));

  auto* popup = root->AddComponent<PopupCombo>();
  popup->anim = anim;
  popup->popupText = text;
  return root;
}

void RegisterBoardPrefabs(Resources& resources) {
  resources.RegisterPrefab("Prefabs/Tablero", TableroPrefab);
  resources.RegisterPrefab("Prefabs/Carta", CartaPrefab);
  resources.RegisterPrefab("Prefabs/PopupCombo", PopupComboPrefab);
}

TableroFichas* CrearTablero(Engine& engine, Transform* parent) {
  GameObject* go = engine.Instantiate("Prefabs/Tablero", parent);
  return go ? go->GetComponent<TableroFichas>() : nullptr;
}

}  // namespace memoria
