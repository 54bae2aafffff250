#pragma once
// Keeps every card of a board on the screen and as large as fits. The grid is drawn the way
// round that gives the larger cards in its area (a tall board lies down in a wide window: only
// the drawing turns). A board that turns is sized so that its box fits its area in each
// orientation it comes to rest at; while it turns it is shrunk about its centre just enough that
// its corners stay inside the area; and when the window changes size or shape the whole board
// (turned, mid-swap or not) is laid out again for its area. The fitting happens on the board's
// parent object, so the board's own layout and rules never see it.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace memoria {

class RectTransform;
class TableroFichas;

// Width and height of the box around a rectangle of `tamanio` turned by `grados`.
Vec2 CajaGirada(Vec2 tamanio, float grados);
// The angles, in [0, 360), at which a board that turns by `rotGrados` each time comes to rest;
// {0} when it never turns.
std::vector<float> Orientaciones(float rotGrados);
// The largest rectangle of the proportions of `grilla` whose box fits inside `espacio` at every
// resting orientation.
Vec2 TamanioQueCabe(Vec2 grilla, Vec2 espacio, float rotGrados);
// Whether a grid of `grilla` (model columns across) gets larger cards in `espacio` drawn a
// quarter turn round.
bool TurnedFitsBetter(Vec2 grilla, Vec2 espacio, float rotGrados);

class AjusteTablero : public Component {
 public:
  Ref<TableroFichas> tablero;
  Ref<RectTransform> area;        // the space the board may use
  Ref<RectTransform> contenedor;  // the board's rectangle at rest
  // The grid's size in card units as the model lays it out, and its turn each time: with them
  // the board is laid out again when its area changes shape.
  Vec2 gridSize;
  float turnDegrees = 0;

  // Before the board is built: sizes the container inside the area for the way round that fits
  // best; returns whether the grid is drawn turned.
  bool Prepare();
  // Once the board is laid out in its container, with this object's transform still plain.
  void Fijar();
  // The factor the board is drawn at now: 1 at rest, below 1 while it turns.
  float respiro() const { return respiro_; }

  void Update() override;      // a new window size: before the board reads this frame's touch
  void LateUpdate() override;  // after the controller turned the board this frame

 private:
  // The container's rectangle in the world, from the screen as it is now.
  bool RectanguloMundo(Rect& out) const;
  bool AreaMundo(Vec2& out) const;
  void Aplicar(Vec2 centro, float escala);

  // Sizes the container for the grid drawn as `girado`, inside the area as it is now.
  void SizeContainer(bool girado);

  bool fijado_ = false;
  bool turnedAtLayout_ = false;
  Vec2 pantalla_;
  Rect base_;         // the container in the world when the board was laid out
  Vec2 centro_;       // where the board's centre is drawn now
  float escala_ = 1;  // the container's size now over its size at the layout
  float respiro_ = 1;
  float aplicada_ = 1;  // escala_ * respiro_ as last applied
};

}  // namespace memoria
