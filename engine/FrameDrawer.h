#pragma once
#include "engine/Render.h"

namespace memoria {
class Engine;
// Builds what the frame shows: world sprites through the main camera, then the interface.
void BuildDrawList(Engine& engine, DrawList& out);
}  // namespace memoria
