/*
 * Deals a board with two shuffles: one of the motifs, which decides the ones in play, and one of
 * the cards, which decides where the pairs lie.
 */
#include "online/OnlineDeal.h"

#include <utility>

#include "online/PeerChecks.h"

namespace memoria::online {

void randomizeVector(std::vector<int>& valores, IRandomSource& random) {
  const int n = static_cast<int>(valores.size());
  for (int i = 0; i + 1 < n; ++i) {
    const int j = random.Range(i, n);
    std::swap(valores[static_cast<std::size_t>(i)], valores[static_cast<std::size_t>(j)]);
  }
}

CodeGrid GenerarTablero(int filas, int columnas, IRandomSource& random) {
  // Each side is bounded before multiplying, so the product cannot overflow.
  if (filas <= 0 || columnas <= 0 || filas > MAX_CARTAS_ONLINE || columnas > MAX_CARTAS_ONLINE) return {};
  const int celdas = filas * columnas;
  if (celdas % 2 != 0 || celdas > MAX_CARTAS_ONLINE) return {};
  std::vector<int> motivos(CANT_MOTIVOS_CARTA);
  for (int i = 0; i < CANT_MOTIVOS_CARTA; ++i) motivos[static_cast<std::size_t>(i)] = i;
  randomizeVector(motivos, random);
  std::vector<int> cartas(static_cast<std::size_t>(celdas));
  // Halving the index makes pairs: cards 0 and 1 get motivos[0], cards 2 and 3 motivos[1]. A 5 x 4
  // board uses the first 10.
  for (int i = 0; i < celdas; ++i) cartas[static_cast<std::size_t>(i)] = motivos[static_cast<std::size_t>(i / 2)];
  randomizeVector(cartas, random);
  CodeGrid grilla(columnas, filas, -1);
  for (int c = 0; c < columnas; ++c)
    for (int f = 0; f < filas; ++f) grilla(c, f) = cartas[static_cast<std::size_t>(c * filas + f)];
  return grilla;
}

}  // namespace memoria::online
