#include "board/MemoryCard.h"

#include <cmath>
#include <numbers>

#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"

namespace memoria {
namespace {
constexpr float kGiro = 0.2f;       // flip: width to 0 and back
constexpr float kSacudida = 0.2f;   // two shakes
constexpr float kAmplitud = 0.06f;  // world units, about 6 reference pixels at the usual fit
constexpr float kSalto = 0.2f;      // pop to 108% and back
}  // namespace

void MemoryCard::Awake() {
  // Done at creation rather than at the first frame, so a card turned in the frame it was dealt
  // (a replayed move) is not turned back by its own start.
  isTurned = false;
  Dibujar(imagenBack, false);
}

void MemoryCard::SetCard(SpritePtr spimagen, SpritePtr spback, bool showMarcador) {
  imagen = std::move(spimagen);
  imagenBack = std::move(spback);
  SetMarcador(showMarcador);
  Dibujar(imagenBack, false);
}

void MemoryCard::TurnCard() {
  isTurned = !isTurned;
  SetMarcador(false);
  if (isTurned) {
    ++vueltas;
    Dibujar(imagen, true);
  } else {
    Dibujar(imagenBack, true);
  }
}

void MemoryCard::Rotar(float angulo) {
  _rotarGrados = angulo;
  _rotarGradosPendientes = angulo;
}

void MemoryCard::MostrarCartaHint() {
  SetMarcador(false);
  Dibujar(imagen, false);
  if (SpriteRenderer* r = render.get()) r->color = matchFound ? Color::Grey() : Color::White();
  if (GameObject* p = Pista.get()) p->SetActive(!matchFound);
  if (!matchFound) ++vueltas;
}

void MemoryCard::OcultarCartaHint() {
  Dibujar(matchFound ? imagen : imagenBack, false);
  if (SpriteRenderer* r = render.get()) r->color = Color::White();
  if (GameObject* p = Pista.get()) p->SetActive(false);
  if (vueltas == 0) SetMarcador(true);
  if (!matchFound) isTurned = false;
}

bool MemoryCard::marcadorVisible() const {
  GameObject* m = Marcador.get();
  return m && m->activeSelf();
}

void MemoryCard::SetMarcador(bool visible) {
  if (GameObject* m = Marcador.get(); m && m->activeSelf() != visible) m->SetActive(visible);
}

void MemoryCard::Dibujar(const SpritePtr& sprite, bool conGiro) {
  dibujada_ = sprite;
  giro_ = conGiro ? 0.0f : -1.0f;
  if (!conGiro) {
    if (SpriteRenderer* r = render.get()) r->sprite = sprite;
    Animar(0);  // sized to the card from the first frame it is drawn
  }
}

void MemoryCard::Sacudir() { sacudida_ = 0; }
void MemoryCard::Saltar() { salto_ = 0; }

void MemoryCard::Update() {
  const float dt = engine().time().deltaTime();
  if (_rotarGrados > 0) {
    const float step = dt * SPEED_TURN;
    const float antes = _rotarGradosPendientes;
    _rotarGradosPendientes -= step;
    if (_rotarGradosPendientes > 0) {
      transform().Rotate(step);
    } else {
      transform().Rotate(antes);
      _rotarGrados = 0;
      _rotarGradosPendientes = 0;
    }
  }
  Animar(dt);
}

void MemoryCard::Animar(float dt) {
  if (GameObject* marco = Marco.get(); marco && marco->activeSelf() != matchFound) marco->SetActive(matchFound);
  SpriteRenderer* r = render.get();
  if (!r) return;
  float ancho = 1, escala = 1;
  if (giro_ >= 0) {
    giro_ += dt;
    if (giro_ >= kGiro / 2) r->sprite = dibujada_;  // the picture changes when the card is edge-on
    if (giro_ >= kGiro) {
      giro_ = -1;
    } else {
      ancho = std::fabs(1 - 2 * giro_ / kGiro);
    }
  }
  if (salto_ >= 0) {
    salto_ += dt;
    if (salto_ >= kSalto) {
      salto_ = -1;
    } else {
      escala = 1 + 0.08f * std::sin(std::numbers::pi_v<float> * salto_ / kSalto);
    }
  }
  r->visualOffset = {};
  if (sacudida_ >= 0) {
    sacudida_ += dt;
    if (sacudida_ >= kSacudida) {
      sacudida_ = -1;
    } else {
      r->visualOffset = {kAmplitud * std::sin(4 * std::numbers::pi_v<float> * sacudida_ / kSacudida), 0};
    }
  }
  const float ajuste = r->sprite && r->sprite->worldWidth() > 0 ? tamanio / r->sprite->worldWidth() : 1;
  r->visualScale = {ajuste * ancho * escala, ajuste * escala};
}

}  // namespace memoria
