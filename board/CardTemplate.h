#pragma once
// The card template: the object every card is built from, and the width of its face.
#include "engine/Resources.h"

namespace memoria {

inline constexpr float TAMANIO_CARTA = 1.0f;  // face width in world units; pictures are drawn to it

// A card: tagged "Carta", a MemoryCard, a collider over its face, a sprite and the
// never-turned marker in its top-right corner.
GameObject* CartaPrefab(Engine& engine, Transform* parent);

struct CardTemplate {
  Prefab prefab = CartaPrefab;
  float anchoCara = TAMANIO_CARTA;
};

}  // namespace memoria
