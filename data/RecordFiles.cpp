#include "data/RecordFiles.h"

#include <optional>
#include <string>

#include "data/RecordCodec.h"
#include "engine/AtomicFile.h"

namespace memoria {
namespace {

// Far above any real record; a bigger file is damage, and reading it whole would cost memory.
constexpr std::size_t kMaxRecordFileBytes = 16u << 20;

// The record from the file, or nullopt with the reason when it cannot be read or decoded;
// `absent` when nothing is there (or a link leads nowhere), which is a first start.
template <class Record, class DecodeFn>
std::optional<Record> ReadRecord(const std::filesystem::path& path, DecodeFn decode, std::string& why, bool& absent) {
  ReadFailure failure = ReadFailure::None;
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxRecordFileBytes, &failure);
  absent = failure == ReadFailure::Absent;
  if (!bytes) {
    why = failure == ReadFailure::TooBig            ? "archivo demasiado grande"
          : failure == ReadFailure::NotARegularFile ? "no es un archivo normal"
                                                    : "no se pudo leer el archivo";
    return std::nullopt;
  }
  auto decoded = decode(*bytes);
  if (!decoded) why = decoded.error;
  return std::move(decoded.record);
}

void SetAside(const std::filesystem::path& path, const std::string& why, Logger& logger, SaveFaults* faults) {
  logger.Info("Motivo: " + why + " (" + path.string() + ")");
  // Told even when the rename fails: the player's progress starts afresh either way.
  if (faults) faults->Report(SaveFaults::Kind::SetAside);
  const std::filesystem::path aside = SetAsideBadFile(path);
  if (aside.empty())
    logger.Error("No se pudo apartar el archivo dañado " + path.string());
  else
    logger.Warning("Archivo dañado apartado en " + aside.string());
}

}  // namespace

DatosAGuardar CargarDatosLocal(const std::filesystem::path& path, const CargaDatosContext& context) {
  DatosAGuardar datos;
  std::string why;
  bool absent = false;
  if (auto read = ReadRecord<DatosAGuardar>(path, DecodeDatosAGuardar, why, absent)) {
    datos = std::move(*read);
    context.logger.Info("Se cargan los datos del JUEGO");
  } else if (!absent) {
    context.logger.Warning("Error de serialización: Se crean datos nuevos del JUEGO");
    SetAside(path, why, context.logger, context.faults);
  }
  if (MigrarDatos(datos, context.partidasRateRemoto)) GuardarDatosLocal(path, datos, context.logger, context.faults);
  return datos;
}

bool GuardarDatosLocal(const std::filesystem::path& path, const DatosAGuardar& datos, Logger& logger,
                       SaveFaults* faults) {
  // The writer answers with an error text, and an empty one means success.
  const std::string error = WriteFileAtomically(path, EncodeDatosAGuardar(datos));
  if (error.empty()) return true;
  logger.Error("Error saving game data: " + error);
  if (faults) faults->Report(SaveFaults::Kind::SaveFailed);
  return false;
}

DatosConfig CargarDatosConfig(const std::filesystem::path& path, Logger& logger, SaveFaults* faults) {
  std::string why;
  bool absent = false;
  if (auto read = ReadRecord<DatosConfig>(path, DecodeDatosConfig, why, absent)) return std::move(*read);
  if (absent) return DatosConfig{};
  logger.Error("ERROR DE SERIALIZACIÓN DE DATOS: Se cargan valores default");
  SetAside(path, why, logger, faults);
  return DatosConfig{};
}

bool GuardarDatosConfig(const std::filesystem::path& path, const DatosConfig& config, Logger& logger,
                        SaveFaults* faults) {
  const std::string error = WriteFileAtomically(path, EncodeDatosConfig(config));
  if (error.empty()) return true;
  logger.Error("Error saving config data: " + error);
  if (faults) faults->Report(SaveFaults::Kind::SaveFailed);
  return false;
}

}  // namespace memoria
