#pragma once
// One card on the board: back or face, face up for the rules or not, matched, how often seen,
// its own spin after a board rotation, and the hint reveal. Motion here is cosmetic: the rules
// read isTurned and the drawn picture at once, never the animation.
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Resources.h"

namespace memoria {

class GameObject;
class SpriteRenderer;

inline constexpr const char* TAG_CARTA = "Carta";

class MemoryCard : public Component {
 public:
  static constexpr float SPEED_TURN = 180;  // degrees per second of the card's own spin

  SpritePtr imagen;      // face
  SpritePtr imagenBack;  // back design
  int codigo = 0;
  int fila = 0;
  int columna = 0;
  Ref<GameObject> Marcador;  // shown on a card never turned
  Ref<GameObject> Marco;     // the outline of a card whose pair was found (cosmetic)
  Ref<GameObject> Pista;     // high contrast only: the mark of a card the hint shows
  bool isTurned = false;
  bool matchFound = false;
  int vueltas = 0;
  float _rotarGrados = 0;
  float _rotarGradosPendientes = 0;

  // Set by the card template: the face's width in world units; pictures are drawn at this size.
  float tamanio = 1;
  Ref<SpriteRenderer> render;

  void SetCard(SpritePtr spimagen, SpritePtr spback, bool showMarcador = false);
  void TurnCard();
  void Rotar(float angulo);
  void MostrarCartaHint();
  void OcultarCartaHint();

  // What the rules have drawn on the card (the renderer catches up through the flip).
  const SpritePtr& dibujada() const { return dibujada_; }
  bool marcadorVisible() const;

  // Cosmetic cues the board gives.
  void Sacudir();  // mismatch shake
  void Saltar();   // pair pop

  void Awake() override;
  void Update() override;

 private:
  void Dibujar(const SpritePtr& sprite, bool conGiro);
  void SetMarcador(bool visible);
  void Animar(float dt);

  SpritePtr dibujada_;
  float giro_ = -1;     // time into the flip, -1 when none
  float sacudida_ = -1;
  float salto_ = -1;
};

}  // namespace memoria
