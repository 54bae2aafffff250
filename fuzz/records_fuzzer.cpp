// Any bytes read as a saved record: refused cleanly, or a record that survives being written
// and read again, and that the queries, the migration and the JSON view can handle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/DatosMigration.h"
#include "data/RecordCodec.h"
#include "data/RecordJson.h"

namespace {

// Compares encodings rather than records, so no equality operator is needed. The reference is the
// record's own first encoding, not the fuzzer's input, as a valid input may be laid out
// differently from what the encoder writes.
template <class Record, class Decode, class Encode>
void CheckStable(const Record& record, Decode decode, Encode encode) {
  const std::string bytes = encode(record);
  const auto again = decode(bytes);
  if (!again || encode(*again.record) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Wrapped in a lambda because the encoder has an optional second argument, and a default is lost
  // when a function is passed as a value.
  const auto encodeDatos = [](const DatosAGuardar& d) { return EncodeDatosAGuardar(d); };
  const auto encodeConfig = [](const DatosConfig& c) { return EncodeDatosConfig(c); };

  if (auto datos = DecodeDatosAGuardar(bytes)) {
    CheckStable(*datos.record, DecodeDatosAGuardar, encodeDatos);
    (void)datos.record->UltimoNivel();
    (void)datos.record->CantEstrellasNormal();
    (void)datos.record->CantEstrellasRapido();
    (void)datos.record->completaTodosJuegosRapido();
    (void)ToJson(*datos.record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Migration changes the record in place, so the queries above saw it as decoded and the
    // stability check has to run again on the result.
    MigrarDatos(*datos.record, [] { return std::optional<std::int32_t>(3); });
    if (datos.record->VERSION < DatosAGuardar::VERSION_CONFIG_ULTIMA) std::abort();
    CheckStable(*datos.record, DecodeDatosAGuardar, encodeDatos);
  } else if (datos.error.empty()) {
    // A refusal must come with a reason.
    std::abort();
  }
  // The same bytes are tried as settings too, whatever the first decoder made of them.
  if (auto config = DecodeDatosConfig(bytes)) {
    CheckStable(*config.record, DecodeDatosConfig, encodeConfig);
    (void)ToJson(*config.record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  return 0;
}
