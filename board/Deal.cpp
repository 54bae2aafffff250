/*
 * Deals motif codes onto a grid: ParesMezclados makes a shuffled list of pairs, GenerarTablero
 * fills a whole grid from it, and CargaFichasRandom fills only the template cells marked for
 * dealing. Both read the list column by column, so the same draws give the same deal.
 */
#include "board/Deal.h"

#include <algorithm>
#include <numeric>

#include "board/Shuffle.h"

namespace memoria {

std::vector<int> ParesMezclados(int cantidad, IRandomSource& random, int cuantos) {
  // At least one motif is kept, so the modulo below never divides by zero.
  std::vector<int> motivos(static_cast<std::size_t>(std::clamp(cuantos, 1, CANT_MOTIVOS_CARTA)));
  std::iota(motivos.begin(), motivos.end(), 0);
  randomizeVector(motivos, random);
  std::vector<int> codigos;
  codigos.reserve(static_cast<std::size_t>(std::max(cantidad, 0)));
  // k / 2 gives neighbours the same motif: with 2 motifs, six codes take entries 0,0,1,1,0,0.
  for (int k = 0; k < cantidad; ++k) codigos.push_back(motivos[static_cast<std::size_t>(k / 2) % motivos.size()]);
  randomizeVector(codigos, random);
  return codigos;
}

CodeGrid GenerarTablero(int filas, int columnas, IRandomSource& random, int motivos) {
  CodeGrid grid(columnas, filas);
  const std::vector<int> codigos = ParesMezclados(grid.columnas() * grid.filas(), random, motivos);
  for (int x = 0; x < grid.columnas(); ++x)
    for (int y = 0; y < grid.filas(); ++y) grid(x, y) = codigos[static_cast<std::size_t>(x * grid.filas() + y)];
  return grid;
}

CodeGrid CargaFichasRandom(const std::vector<int>& plantilla, int filas, int columnas, IRandomSource& random, int motivos) {
  CodeGrid grid(columnas, filas, 0);
  if (grid.columnas() == 0 || grid.filas() == 0) return grid;
  const int celdas = std::min(static_cast<int>(plantilla.size()), grid.columnas() * grid.filas());
  int repartidas = 0;
  for (int i = 0; i < celdas; ++i) {
    const int valor = plantilla[static_cast<std::size_t>(i)];
    // The template starts at the top but row 0 is the bottom: with 4 columns and 3 rows, entry 5
    // lands in column 1, row 1.
    grid(i % grid.columnas(), grid.filas() - 1 - i / grid.columnas()) = valor;
    if (valor == CODIGO_CARTA_REPARTIDA) ++repartidas;
  }
  // One code per marked cell, so next cannot run past the list.
  const std::vector<int> codigos = ParesMezclados(repartidas, random, motivos);
  std::size_t next = 0;
  for (int x = 0; x < grid.columnas(); ++x)
    for (int y = 0; y < grid.filas(); ++y)
      if (grid(x, y) == CODIGO_CARTA_REPARTIDA) grid(x, y) = codigos[next++];
  return grid;
}

}  // namespace memoria
