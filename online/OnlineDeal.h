#pragma once
// The deal of an online board by the joiner: its own uniform shuffle, not the board's pass
// (board/Shuffle.h), since nothing replays an online deal from a seed.
#include <vector>

#include "board/Grid.h"
#include "board/RandomSource.h"

namespace memoria::online {

// Fisher-Yates: entry i swaps with one drawn from i..n-1, both included.
void randomizeVector(std::vector<int>& valores, IRandomSource& random);
// A grid [columnas, filas] of filas x columnas / 2 distinct motifs from 0..35, each twice.
// filas x columnas must be even and at most 72; otherwise an empty grid.
CodeGrid GenerarTablero(int filas, int columnas, IRandomSource& random);

}  // namespace memoria::online
