#pragma once
// The two collections of online play and what the phones write in them: the queue entry
// (`MatchmakingItem`), the game document (`GameItem`), the game key, and the reading of the
// fields whose type depends on the writer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/services/DocumentStore.h"
#include "protocol/Payloads.h"

namespace memoria {

inline constexpr const char* COLECCION_COLA = "matchmaking";
inline constexpr const char* COLECCION_JUEGOS = "games";

using protocol::EstadoPartida;
using protocol::Valor;

struct MatchmakingItem {
  std::string PlayerID;
  std::int32_t AvatarID = 0;
  std::string GameID;
  bool Match = false;
  DocValue Timestamp = DocServerTimestamp{};
  DocFields ToFields() const;
};

struct GameItem {
  std::string Player1ID;
  std::string Player2ID;
  std::string GameID;
  std::int32_t Estado = 0;
  DocValue Timestamp = DocServerTimestamp{};
  std::int32_t EP1 = 0;
  std::int32_t EP2 = 0;
  DocFields ToFields() const;
};

std::string RutaCola(std::string_view playerID);
std::string RutaJuego(std::string_view gameID);

// A new random 128-bit key: 36 characters, lower-case hexadecimal in groups 8-4-4-4-12.
std::string NuevoGameKey();
bool EsGameKey(std::string_view key);

// `Turno` holds a player number after a move and the addressee's user id after an absent or
// leave update; a reader gets whichever it is (nullopt when absent or of another type).
using ValorTurno = std::variant<std::int64_t, std::string>;
std::optional<ValorTurno> LeerTurno(const DocSnapshot& snapshot);

}  // namespace memoria
