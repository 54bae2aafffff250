#pragma once
// Dealing card codes onto a grid: the random full deal and the deal from a level template.
#include <vector>

#include "board/Grid.h"
#include "board/RandomSource.h"

namespace memoria {

inline constexpr int CANT_MOTIVOS_CARTA = 36;  // distinct motifs a deck offers
inline constexpr int CODIGO_CARTA_REPARTIDA = 99;  // template cell that receives a dealt card

// `cantidad` codes, each shuffled motif twice side by side, then shuffled. Past twice the
// motifs (72 codes with a full deck) they start over (four of a kind) rather than reading
// beyond the motif list. `motivos`: how many motifs the deck has (a player's own deck may
// have as few as 2); the deal is the same as ever for a full deck.
std::vector<int> ParesMezclados(int cantidad, IRandomSource& random, int motivos = CANT_MOTIVOS_CARTA);

// A full random deal [columnas, filas]; filas * columnas must be even and at most 72.
CodeGrid GenerarTablero(int filas, int columnas, IRandomSource& random, int motivos = CANT_MOTIVOS_CARTA);

// A deal from a template written top row first, left to right: 99 = a dealt card, a negative
// value = no card, 0..35 = that fixed motif. Cells the template does not cover hold 0.
CodeGrid CargaFichasRandom(const std::vector<int>& plantilla, int filas, int columnas, IRandomSource& random,
                           int motivos = CANT_MOTIVOS_CARTA);

}  // namespace memoria
