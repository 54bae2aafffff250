#pragma once
// The game data record: progress, counters and unlocks. Strings, lists and the skins array are
// optional because a file of an older layout lacks them, and the migration must tell that
// apart from an empty value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/DatosNiveles.h"

namespace memoria {

struct DatosAGuardar {
  static constexpr std::int32_t VERSION_CONFIG_ULTIMA = 7;
  static constexpr std::int32_t PARTIDAS_HASTA_RATE = 20;
  static constexpr std::size_t CANT_SKINS = 50;
  // Level codes above this are quick-game boards, below it ladder levels.
  static constexpr std::int32_t PRIMER_CODIGO_RAPIDO = 10000;
  static constexpr std::size_t CANT_JUEGOS_RAPIDOS = 6;

  static std::int32_t UltimaVersion() { return VERSION_CONFIG_ULTIMA; }
  // Characters 1 and 5 unlocked, as on a first start.
  static std::vector<std::int32_t> SkinsIniciales();

  std::int32_t partidasHastaRate = PARTIDAS_HASTA_RATE;
  bool muestraRate = true;
  std::map<std::int32_t, DatosNiveles> datosNiveles;
  std::optional<std::vector<std::string>> LogrosDesbloqueados = std::vector<std::string>();
  std::int32_t VERSION = VERSION_CONFIG_ULTIMA;
  std::optional<std::vector<std::string>> EventosEnviados = std::vector<std::string>();
  float dontUpdateVersion = 0;  // reserved, never read
  std::optional<std::string> dontUpdVerString = std::string("0");
  std::int32_t cantJugadasTot = 0;
  std::int32_t cantOnlineWin = 0;
  std::int32_t rewardIndex = 0;
  std::int32_t rewardCount = 0;
  std::optional<std::vector<std::int32_t>> playerSkins = SkinsIniciales();

  // Highest ladder level finished so far; 0 when none.
  std::int32_t UltimoNivel() const;
  std::int32_t CantEstrellasNormal() const;
  std::int32_t CantEstrellasRapido() const;
  bool completaTodosJuegosRapido() const;
  std::int32_t GetJugadasHistoricasUpdate() const;

  bool operator==(const DatosAGuardar&) const = default;
};

}  // namespace memoria
