#include "modes/AjusteTablero.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"
#include "ui/Kit.h"

namespace memoria {

// Projects both sides on each axis; the absolute values make the quadrant irrelevant. A 4 by 3
// rectangle at 90 degrees gives 3 by 4.
Vec2 CajaGirada(Vec2 tamanio, float grados) {
  const float r = grados * kDegToRad;
  const float c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
  return {tamanio.x * c + tamanio.y * s, tamanio.x * s + tamanio.y * c};
}

std::vector<float> Orientaciones(float rotGrados) {
  std::vector<float> angulos{0};
  if (!(rotGrados > 0)) return angulos;
  constexpr float kTolerancia = 0.01f;
  auto igual = [](float a, float b) {
    const float d = std::fabs(a - b);
    return d < kTolerancia || std::fabs(d - 360) < kTolerancia;
  };
  // A turn of any size comes back to a known angle within 360 turns, or near enough to one.
  for (int k = 1; k < 360; ++k) {
    // With 90 the list becomes 0, 90, 180, 270 and k = 4 lands on 0 and stops; with 100 it takes
    // 18 turns to return.
    const float a = std::fmod(static_cast<float>(k) * rotGrados, 360.0f);
    if (igual(a, 0)) break;
    if (std::none_of(angulos.begin(), angulos.end(), [&](float b) { return igual(a, b); })) angulos.push_back(a);
  }
  return angulos;
}

Vec2 TamanioQueCabe(Vec2 grilla, Vec2 espacio, float rotGrados) {
  if (grilla.x <= 0 || grilla.y <= 0 || espacio.x <= 0 || espacio.y <= 0) return {};
  float escala = std::numeric_limits<float>::max();
  for (float a : Orientaciones(rotGrados)) {
    const Vec2 caja = CajaGirada(grilla, a);
    // The tightest side over all the orientations wins: a 4 by 3 grid in 8 by 8 that turns by 90
    // gets min(2, 2.67), so 8 by 6.
    escala = std::min({escala, espacio.x / caja.x, espacio.y / caja.y});
  }
  return grilla * escala;
}

bool TurnedFitsBetter(Vec2 grilla, Vec2 espacio, float rotGrados) {
  if (grilla.x <= 0 || grilla.y <= 0) return false;
  const float derecho = TamanioQueCabe(grilla, espacio, rotGrados).x / grilla.x;
  const float girado = TamanioQueCabe({grilla.y, grilla.x}, espacio, rotGrados).x / grilla.y;
  return girado > derecho * 1.001f;  // a square board, or one that turns by quarters, stays as dealt
}

namespace {

bool MundoDe(Engine& engine, const RectTransform& rect, Rect& out) {
  const Camera* cam = Camera::Main(engine);
  if (!cam) return false;
  const auto corners = rect.GetWorldCorners();
  const Vec3 bl = cam->ScreenToWorldPoint(corners[0]);
  const Vec3 tr = cam->ScreenToWorldPoint(corners[2]);
  out = {bl.x, bl.y, tr.x - bl.x, tr.y - bl.y};
  return out.width > 0 && out.height > 0;
}

}  // namespace

bool AjusteTablero::RectanguloMundo(Rect& out) const {
  const RectTransform* r = contenedor.get();
  return r && MundoDe(engine(), *r, out);
}

bool AjusteTablero::AreaMundo(Vec2& out) const {
  const RectTransform* r = area.get();
  Rect mundo;
  if (!r || !MundoDe(engine(), *r, mundo)) return false;
  out = {mundo.width, mundo.height};
  return true;
}

void AjusteTablero::SizeContainer(bool girado) {
  RectTransform* a = area.get();
  RectTransform* c = contenedor.get();
  if (!a || !c || a == c || gridSize.x <= 0 || gridSize.y <= 0) return;
  const Vec2 dibujo = girado ? Vec2{gridSize.y, gridSize.x} : gridSize;
  const Vec2 size = TamanioQueCabe(dibujo, a->size(), turnDegrees);
  if (size.x > 0 && size.y > 0) c->Place({0.5f, 0.5f}, size);
}

bool AjusteTablero::Prepare() {
  ui::ShapeLayouts::ApplyAll(engine());
  const RectTransform* a = area.get();
  const bool girado = a && a != contenedor.get() && TurnedFitsBetter(gridSize, a->size(), turnDegrees);
  SizeContainer(girado);
  return girado;
}

void AjusteTablero::Fijar() {
  fijado_ = RectanguloMundo(base_);
  turnedAtLayout_ = tablero && tablero->drawnTurned;

  pantalla_ = engine().screenSize();
  centro_ = base_.Center();
  escala_ = respiro_ = aplicada_ = 1;
  transform().SetLocalPosition({0, 0, transform().localPosition().z});
  transform().SetLocalScale({1, 1, 1});
}

void AjusteTablero::Aplicar(Vec2 centro, float escala) {
  TableroFichas* t = tablero.get();
  if (!t || escala <= 0) return;
  // Where a running swap sends its cards was noted in the world as it was drawn before.
  const float cambio = escala / aplicada_;
  // These points must move before centro_ and aplicada_ are overwritten, because both still
  // describe the old drawing. Going from scale 1 to 0.5 halves each point's distance to the
  // centre.
  for (Vec3& p : t->swapPosOriginal) {
    const Vec2 q = centro + (p.xy() - centro_) * cambio;
    p = {q.x, q.y, p.z};
  }
  const Vec2 c0 = base_.Center();
  // Scaling also moves the layout centre to c0 * escala, so the offset makes up the difference and
  // the centre lands on centro.
  const Vec2 posicion = centro - c0 * escala;
  transform().SetLocalPosition({posicion.x, posicion.y, transform().localPosition().z});
  transform().SetLocalScale({escala, escala, 1});
  t->centro = centro;
  centro_ = centro;
  aplicada_ = escala;
}

void AjusteTablero::Update() {
  TableroFichas* t = tablero.get();
  if (!fijado_ || !t) return;
  const Vec2 pantalla = engine().screenSize();
  if (pantalla == pantalla_) return;
  pantalla_ = pantalla;
  // The screens move for the new shape first: the area may be elsewhere now.
  ui::ShapeLayouts::ApplyAll(engine());
  const RectTransform* a = area.get();
  if (a && a != contenedor.get() && gridSize.x > 0 && gridSize.y > 0) {
    const bool girado = TurnedFitsBetter(gridSize, a->size(), turnDegrees);
    t->TurnDrawing(girado);
    SizeContainer(girado);
  }
  Rect ahora;
  if (!RectanguloMundo(ahora)) return;
  // The board's drawn size at this object's plain scale: the container it was laid out in,
  // the other way round once the drawing has turned since.
  const bool traspuesto = t->drawnTurned != turnedAtLayout_;
  const Vec2 dibujo = traspuesto ? Vec2{base_.height, base_.width} : Vec2{base_.width, base_.height};
  escala_ = std::min(ahora.width / dibujo.x, ahora.height / dibujo.y);
  Aplicar(ahora.Center(), escala_ * respiro_);
}

void AjusteTablero::LateUpdate() {
  TableroFichas* t = tablero.get();
  if (!fijado_ || !t || aplicada_ <= 0) return;
  Vec2 espacio;
  if (!AreaMundo(espacio)) return;
  // How far the cards' faces reach from the board's centre, turned and spun as they are now,
  // at the size the board has at rest.
  Vec2 alcance;
  for (int x = 0; x < t->cardBoard.columnas(); ++x)
    for (int y = 0; y < t->cardBoard.filas(); ++y) {
      const MemoryCard* card = t->cardBoard(x, y).get();
      if (!card) continue;
      const Affine2D m = card->transform().LocalToWorld();
      const float h = card->tamanio / 2;
      for (Vec2 esquina : {Vec2{-h, -h}, Vec2{h, -h}, Vec2{h, h}, Vec2{-h, h}}) {
        // Dividing by the applied scale keeps the shrink from feeding back into its own
        // measurement. A reach of 5 with 4 available gives 0.8; next frame the drawn reach of 4
        // divided by 0.8 is 5 again.
        const Vec2 d = (m.Apply(esquina) - centro_) * (1 / aplicada_);
        alcance = {std::max(alcance.x, std::fabs(d.x)), std::max(alcance.y, std::fabs(d.y))};
      }
    }
  float respiro = 1;
  if (alcance.x > 0) respiro = std::min(respiro, espacio.x / 2 / (alcance.x * escala_));
  if (alcance.y > 0) respiro = std::min(respiro, espacio.y / 2 / (alcance.y * escala_));
  if (respiro > 0.999f) respiro = 1;  // at rest the board fits by construction: no rounding shrink
  if (respiro == respiro_) return;
  respiro_ = respiro;
  Aplicar(centro_, escala_ * respiro_);
}

}  // namespace memoria
