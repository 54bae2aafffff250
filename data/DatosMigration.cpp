#include "data/DatosMigration.h"

namespace memoria {
namespace {

// Older layouts predate the remote value; this is what they fall back to.
constexpr std::int32_t kPartidasRateSinRemoto = 5;
constexpr std::size_t kPersonajesOriginales = 8;

}  // namespace

bool MigrarDatos(DatosAGuardar& datos, const PartidasRateRemoto& partidasRateRemoto) {
  if (datos.VERSION >= DatosAGuardar::VERSION_CONFIG_ULTIMA) return false;
  if (datos.VERSION < 2) {
    const std::optional<std::int32_t> remoto = partidasRateRemoto ? partidasRateRemoto() : std::nullopt;
    datos.partidasHastaRate = remoto.value_or(kPartidasRateSinRemoto);
    datos.muestraRate = true;
  }
  if (datos.VERSION < 3) datos.EventosEnviados = std::vector<std::string>();
  if (datos.VERSION <= 5) datos.cantJugadasTot = datos.GetJugadasHistoricasUpdate();
  if (datos.VERSION <= 6) {
    datos.cantOnlineWin = 0;
    datos.rewardIndex = 0;
    datos.rewardCount = 0;
    // Players from before the unlock ladder keep every character they could already pick.
    std::vector<std::int32_t> skins(DatosAGuardar::CANT_SKINS, 0);
    for (std::size_t i = 0; i < kPersonajesOriginales; ++i) skins[i] = 1;
    datos.playerSkins = std::move(skins);
  }
  datos.VERSION = DatosAGuardar::VERSION_CONFIG_ULTIMA;
  return true;
}

}  // namespace memoria
