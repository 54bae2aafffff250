#pragma once
// The two JSON payloads carried in string fields of a game document: the dealt board
// (`datDatosJuego`, in `Tablero`) and the latest move (`datJugada`, in `Jugada`). Compact JSON,
// members in this order; a missing member decodes as 0 or empty.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memoria::protocol {

struct datDatosJuego {
  std::int32_t F = 0;           // rows
  std::int32_t C = 0;           // columns
  std::vector<std::int32_t> T;  // motif codes, column by column: entry k is column k / F, row k % F
  std::string Tem;              // deck key
  bool operator==(const datDatosJuego&) const = default;
};

struct datJugada {
  std::int32_t Jugador = 0;
  std::int32_t F1 = 0, C1 = 0, F2 = 0, C2 = 0;
  std::int32_t Par = 0;
  bool operator==(const datJugada&) const = default;
};

std::string Encode(const datDatosJuego& board);
std::string Encode(const datJugada& move);
// nullopt when the text is not a JSON object or a member has the wrong type or range.
std::optional<datDatosJuego> DecodeDatosJuego(std::string_view text);
std::optional<datJugada> DecodeJugada(std::string_view text);

// `Estado` of a game document: the stage of a match, as both phones and the server read it.
// No other values are written.
enum class EstadoPartida : std::int64_t {
  Creada = 0,          // by the join; no board yet
  TableroEnviado = 1,  // player 2 has sent the board
  EnJuego = 2,         // running
  Completa = 4,        // the update carries the move that completed the board
  Ausente = 8,         // the sender waited in vain; the addressee counts as gone
  Abandono = 9,        // the sender left
};
constexpr std::int64_t Valor(EstadoPartida estado) { return std::int64_t(estado); }
constexpr bool EsFinal(EstadoPartida estado) {
  return estado == EstadoPartida::Completa || estado == EstadoPartida::Ausente || estado == EstadoPartida::Abandono;
}

// The deck keys an online board may be dealt with.
inline constexpr const char* kOnlineDecks[] = {"c_musica", "c_frutas",  "c_cartoon",  "c_animales",
                                               "c_logos",  "c_mobile", "c_vehiculos"};

}  // namespace memoria::protocol
