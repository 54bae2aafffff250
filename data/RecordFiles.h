#pragma once
// Reading and writing the game data and settings files. Writes replace a file in one step, so
// a crash leaves the old content or the new one. Only regular files of a bounded size are read;
// a file that cannot be read is set aside as "<name>.bad" ("<name>.2.bad"... beside earlier
// copies) when it is found, so no later save can destroy it.
#include <filesystem>

#include "data/DatosAGuardar.h"
#include "data/DatosConfig.h"
#include "data/DatosMigration.h"
#include "engine/Log.h"
#include "engine/SaveFaults.h"

namespace memoria {

struct CargaDatosContext {
  Logger& logger;
  PartidasRateRemoto partidasRateRemoto;  // may be empty: the remote configuration is unavailable
  SaveFaults* faults = nullptr;            // hears of a file set aside or a failed write-back
};

// A migrated record is written back to `path` at once.
DatosAGuardar CargarDatosLocal(const std::filesystem::path& path, const CargaDatosContext& context);
// Returns false (after logging) when the file could not be written; the record is unchanged.
// A failed write also goes to `faults` when given.
bool GuardarDatosLocal(const std::filesystem::path& path, const DatosAGuardar& datos, Logger& logger,
                       SaveFaults* faults = nullptr);

DatosConfig CargarDatosConfig(const std::filesystem::path& path, Logger& logger, SaveFaults* faults = nullptr);
bool GuardarDatosConfig(const std::filesystem::path& path, const DatosConfig& config, Logger& logger,
                        SaveFaults* faults = nullptr);

}  // namespace memoria
