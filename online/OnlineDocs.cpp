/*
 * Turns queue entries and game documents into the fields the store keeps, builds their paths,
 * makes and checks game keys, and reads the turn field in either of its two types.
 */
#include "online/OnlineDocs.h"

#include <random>

namespace memoria {

DocFields MatchmakingItem::ToFields() const {
  return {{"PlayerID", PlayerID},
          {"AvatarID", std::int64_t{AvatarID}},
          {"GameID", GameID},
          {"Match", Match},
          {"Timestamp", Timestamp}};
}

DocFields GameItem::ToFields() const {
  return {{"Player1ID", Player1ID}, {"Player2ID", Player2ID}, {"GameID", GameID},
          {"Estado", std::int64_t{Estado}}, {"Timestamp", Timestamp}, {"EP1", std::int64_t{EP1}},
          {"EP2", std::int64_t{EP2}}};
}

std::string RutaCola(std::string_view playerID) { return std::string(COLECCION_COLA) + "/" + std::string(playerID); }
std::string RutaJuego(std::string_view gameID) { return std::string(COLECCION_JUEGOS) + "/" + std::string(gameID); }

std::string NuevoGameKey() {
  // One generator per thread: join transactions make keys on worker threads.
  thread_local std::mt19937_64 engine{std::random_device{}() ^ (std::uint64_t(std::random_device{}()) << 32)};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(36);
  const std::uint64_t halves[2] = {engine(), engine()};
  for (int i = 0; i < 32; ++i) {
    // `i` counts digits, not characters: hyphens put before digits 8, 12, 16 and 20 land at
    // positions 8, 13, 18 and 23 of the finished key, where EsGameKey looks for them.
    if (i == 8 || i == 12 || i == 16 || i == 20) key.push_back('-');
    const std::uint64_t half = halves[i / 16];
    key.push_back(kHex[(half >> (4 * (i % 16))) & 0xF]);
  }
  return key;
}

// Checks the shape alone, not whether such a game exists. Upper-case digits fail, as NuevoGameKey
// writes lower case.
bool EsGameKey(std::string_view key) {
  if (key.size() != 36) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::optional<ValorTurno> LeerTurno(const DocSnapshot& snapshot) {
  // A field holds one value of one type, so at most one of these two reads succeeds.
  if (auto n = snapshot.Int("Turno")) return ValorTurno{*n};
  if (auto s = snapshot.String("Turno")) return ValorTurno{*s};
  return std::nullopt;
}

}  // namespace memoria
