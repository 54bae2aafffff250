#pragma once
// The board's templates, registered on the world's resources: "Prefabs/Tablero",
// "Prefabs/Carta" and "Prefabs/PopupCombo".
#include "engine/Resources.h"

namespace memoria {

class TableroFichas;

inline constexpr float DURACION_POPUP = 0.8f;  // the popup's rise and fade, and so its life
inline constexpr float SUBIDA_POPUP = 120;     // reference pixels

// A board with its default values and the sounds and back designs found among the resources
// (a missing one stays empty and plays or shows nothing).
GameObject* TableroPrefab(Engine& engine, Transform* parent);
GameObject* PopupComboPrefab(Engine& engine, Transform* parent);

void RegisterBoardPrefabs(Resources& resources);

// Instantiates "Prefabs/Tablero"; nullptr when it is not registered.
TableroFichas* CrearTablero(Engine& engine, Transform* parent = nullptr);

}  // namespace memoria
