#pragma once
// The rematch as the results screen follows it, read from the finished game's document: the
// server keeps each player's answer there (Rematch1, Rematch2) and the new game's key
// (RematchID) once both asked. Plain functions of the snapshot, so they are tested alone.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/DocumentStore.h"

namespace memoria::rematch {

// The answers a player sends.
inline constexpr std::int64_t kPide = 1;   // asks
inline constexpr std::int64_t kDeja = 2;   // declines (leaves the results)
inline constexpr std::int64_t kSeFue = 8;  // the silent other player is gone

enum class Vista {
  Ninguna,       // not a match with a person, or this player has left
  Ofrece,        // nobody asked yet: the button asks
  Esperando,     // this player asked; the other has not answered
  RivalPide,     // the other asked: the button accepts
  RivalSeFue,    // the other left (or was declared gone)
  Empieza,       // both asked: the new game is named
};

struct Estado {
  Vista vista = Vista::Ninguna;
  std::string nuevoJuego;  // the new game's key once both asked
};

// `jugador` is this phone's player number (0 is the game's player 1).
Estado Leer(const DocSnapshot& juego, int jugador);

// This phone's player number in a rematch's new game (the game's player 1 plays as 0), when the
// game is between exactly this player and `rival`.
std::optional<int> NumeroEn(const DocSnapshot& juego, const std::string& yo, const std::string& rival);

}  // namespace memoria::rematch
