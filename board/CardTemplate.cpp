/*
 * Builds one card object: the face sprite and collider sit on the root, and the corner marker,
 * found-pair outline and hint mark are children that start inactive. MemoryCard receives all of
 * them at the end and switches the children on and off as the card's state changes. Child pictures
 * are loaded only when Resolve finds them, and each is scaled from its own world width, so art of
 * any resolution fits the card.
 */
#include "board/CardTemplate.h"

#include "board/MemoryCard.h"
#include "common/Accessibility.h"
#include "engine/Engine.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"

namespace memoria {
namespace {
constexpr const char* kMarcadorPath = "Cartas/Marcador";
constexpr const char* kMarcoPath = "Cartas/MarcoPareja";
constexpr const char* kPistaPath = "Cartas/PistaContraste";
constexpr float kTamanioMarcador = 0.18f * TAMANIO_CARTA;
}  // namespace

GameObject* CartaPrefab(Engine& engine, Transform* parent) {
  GameObject* carta = engine.CreateObject("Carta", parent);
  carta->SetTag(TAG_CARTA);
  auto* sprite = carta->AddComponent<SpriteRenderer>();
  sprite->sortingOrder = 10;
  carta->AddComponent<BoxCollider2D>()->size = {TAMANIO_CARTA, TAMANIO_CARTA};

  GameObject* marcador = engine.CreateObject("Marcador", &carta->transform());
  // The offset plus half the marker's width is 0.36 + 0.09 = 0.45 of the card, just inside its
  // edge at 0.5.
  marcador->transform().SetLocalPosition({TAMANIO_CARTA * 0.36f, TAMANIO_CARTA * 0.36f, -0.01f});
  auto* punto = marcador->AddComponent<SpriteRenderer>();
  // One above the face's 10, so the marker is drawn over the picture.
  punto->sortingOrder = 11;
  // The marker's picture is optional: a board without art still plays.
  if (engine.resources().Resolve(kMarcadorPath, {".png"})) {
    punto->sprite = engine.resources().LoadSprite(kMarcadorPath);
    if (punto->sprite && punto->sprite->worldWidth() > 0) {
      // A picture 0.5 units wide is scaled by 0.18 / 0.5 = 0.36; the width test above keeps this
      // from dividing by zero.
      const float s = kTamanioMarcador / punto->sprite->worldWidth();
      punto->visualScale = {s, s};
    }
  }
  marcador->SetActive(false);

  // The found-pair outline, drawn over the face at the card's size.
  GameObject* marco = engine.CreateObject("Marco", &carta->transform());
  marco->transform().SetLocalPosition({0, 0, -0.005f});
  auto* borde = marco->AddComponent<SpriteRenderer>();
  borde->sortingOrder = 11;
  if (engine.resources().Resolve(kMarcoPath, {".png"})) {
    borde->sprite = engine.resources().LoadSprite(kMarcoPath);
    if (borde->sprite && borde->sprite->worldWidth() > 0) {
      const float s = TAMANIO_CARTA / borde->sprite->worldWidth();
      borde->visualScale = {s, s};
    }
  }
  // MemoryCard::Animar shows it once matchFound is set.
  marco->SetActive(false);

  // High contrast: the mark of a card the hint shows, an outline and an eye over its face.
  GameObject* pista = nullptr;
  // Outside high contrast, or without the picture, pista stays null; MemoryCard tests for that
  // before using it.
  if (engine.prefs().GetInt(Accessibility::kAltoContraste, 0) == 1 && engine.resources().Resolve(kPistaPath, {".png"})) {
    pista = engine.CreateObject("Pista", &carta->transform());
    pista->transform().SetLocalPosition({0, 0, -0.006f});
    auto* ojo = pista->AddComponent<SpriteRenderer>();
    ojo->sortingOrder = 11;
    ojo->sprite = engine.resources().LoadSprite(kPistaPath);
    if (ojo->sprite && ojo->sprite->worldWidth() > 0) {
      const float s = TAMANIO_CARTA / ojo->sprite->worldWidth();
      ojo->visualScale = {s, s};
    }
    pista->SetActive(false);
  }

  auto* card = carta->AddComponent<MemoryCard>();
  card->render = sprite;
  card->Marcador = marcador;
  card->Marco = marco;
  card->Pista = pista;
  card->tamanio = TAMANIO_CARTA;
  return carta;
}

}  // namespace memoria
