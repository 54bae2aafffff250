#pragma once
// Checks of everything that comes from the other phone before it is used. Each answers the
// reason for refusing (for the log) or nothing when the input is sound; a refusal ends the
// match as a technical end, never a win for the sender.
#include <cstdint>
#include <optional>
#include <string>

#include "board/Deal.h"
#include "board/ModeloTablero.h"
#include "protocol/Payloads.h"

namespace memoria {

inline constexpr int MAX_CARTAS_ONLINE = 72;
inline constexpr int CANT_PERSONAJES = 8;

// A dealt board: an even size up to 72 cells, as many codes as cells, every code in 0..35 and
// each used exactly twice, a known deck.
std::optional<std::string> CheckGameData(const protocol::datDatosJuego& datos);
// The grid [columna, fila] of a board that passed CheckGameData.
CodeGrid GridOf(const protocol::datDatosJuego& datos);
// The payload of a dealt grid: its codes column by column.
protocol::datDatosJuego GameDataOf(const CodeGrid& grilla, const std::string& tema);

// A move of the opponent `jugadorRival`, replayed on `tablero`: it must be its turn there, the
// move must name it, both cells must be on the board, distinct, and hold a card that is
// neither face up nor matched, and `Par` must say what the two cards are.
std::optional<std::string> CheckPeerMove(const protocol::datJugada& jugada, const ModeloTablero& tablero,
                                         int jugadorRival);

std::optional<std::string> CheckCharacter(std::int64_t codigo);

}  // namespace memoria
