#pragma once
// The player's settings, kept in the settings file. It has no layout version.
#include <optional>
#include <string>

namespace memoria {

struct DatosConfig {
  bool sonido = true;
  bool musica = true;
  bool conectadoGoogle = true;  // sign in to the game-services client at startup
  // Interface language; empty means not chosen yet. Absent only when a file held no string.
  std::optional<std::string> idioma = std::string();
  bool primeraCorrida = true;  // the main menu's first-run handling is still to come

  bool operator==(const DatosConfig&) const = default;
};

}  // namespace memoria
