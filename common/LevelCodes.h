#pragma once
// The integer that keys per-level records and is the level parameter of events.
#include "common/Enums.h"

namespace memoria::LevelCode {

inline constexpr int kQuickGameBase = 10000;
inline constexpr int kTwoPlayerBase = 20000;
inline constexpr int kOnlineBase = 30000;

// `nivel` is the 1-based ladder level or quick-game size entry.
constexpr int For(enmTipoJuego tipo, int nivel) {
  switch (tipo) {
    case enmTipoJuego::Normal: return nivel;
    case enmTipoJuego::JuegoRapido: return kQuickGameBase + nivel;
    case enmTipoJuego::Multiplayer: return kTwoPlayerBase + nivel;
    case enmTipoJuego::Online: return kOnlineBase + nivel;
  }
  return nivel;
}

// Normal levels are keyed below 10000, quick-game boards above it.
constexpr bool IsNormal(int code) { return code < kQuickGameBase; }
constexpr bool IsQuickGame(int code) { return code > kQuickGameBase && code < kTwoPlayerBase; }

}  // namespace memoria::LevelCode
