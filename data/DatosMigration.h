#pragma once
// Brings a game data record of an older layout up to the current one.
#include <cstdint>
#include <functional>
#include <optional>

#include "data/DatosAGuardar.h"

namespace memoria {

// The remote "partidas_rate" value, only when the remote configuration is available right now.
using PartidasRateRemoto = std::function<std::optional<std::int32_t>()>;

// Returns true when the record was changed (its VERSION was below the current one).
bool MigrarDatos(DatosAGuardar& datos, const PartidasRateRemoto& partidasRateRemoto);

}  // namespace memoria
