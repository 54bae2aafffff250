// The model player the level thresholds are calibrated with, playing the board's rules.
#include <gtest/gtest.h>

#include "tools/calibrate-levels/PartidaSimulada.h"

namespace memoria::calibracion {
namespace {

LevelItem Nivel(int filas, int columnas) {
  LevelItem l;
  l.filas = filas;
  l.columnas = columnas;
  l.MinTiempo = 10;
  l.MaxTiempo = 100;
  l.puntosTiempo = 900;
  return l;
}

PerfilJugador MemoriaPerfecta() { return {"perfecto", 1, 0, 1e9f, 0, 1, 0.3f, 0.3f}; }

// With a perfect memory a miss needs four unknown cards (both turned and both partners), so
// at most pairs - 1 moves miss: 6 pairs take at most 11 moves, and every pair is found.
TEST(ModeloJugadorTest, PerfectMemoryFinishesFourByThreeInAtMostElevenMoves) {
  PartidaSimulada partida(0.1);
  int sinFallo = 0;
  for (std::uint64_t i = 0; i < 30; ++i) {
    const ResultadoPartida r = partida.Jugar(Nivel(4, 3), MemoriaPerfecta(), MezclarSemilla(5, i), i);
    ASSERT_TRUE(r.completa);
    EXPECT_LE(r.movimientos, 11) << "reparto " << i;
    EXPECT_GE(r.movimientos, 6);
    EXPECT_GE(r.puntos, 600);
    EXPECT_EQ(r.puntos - r.bonus, 600) << "the board scored six pairs";
    EXPECT_EQ(r.resultado.total, r.puntos + r.resultado.bonusTiempo);
    sinFallo += r.movimientos == 6;
  }
  EXPECT_LT(sinFallo, 30) << "a random deal is not always guessed blind";
}

// Over the same deals the three models rank as named: fewer moves and less time with skill.
TEST(ModeloJugadorTest, SkillShowsInMovesTimeAndScore) {
  PartidaSimulada partida(0.1);
  const LevelItem nivel = Nivel(5, 4);
  double movimientos[3] = {}, segundos[3] = {}, total[3] = {};
  constexpr int kPartidas = 20;
  for (std::size_t p = 0; p < 3; ++p)
    for (std::uint64_t i = 0; i < kPartidas; ++i) {
      const ResultadoPartida r = partida.Jugar(nivel, Perfiles()[p], MezclarSemilla(9, i), MezclarSemilla(p, i));
      ASSERT_TRUE(r.completa);
      movimientos[p] += r.movimientos;
      segundos[p] += r.segundos;
      total[p] += r.resultado.total;
    }
  EXPECT_GT(movimientos[0], movimientos[1]);
  EXPECT_GT(movimientos[1], movimientos[2]);
  EXPECT_GT(segundos[0], segundos[1]);
  EXPECT_GT(segundos[1], segundos[2]);
  EXPECT_LT(total[0], total[1]);
  EXPECT_LT(total[1], total[2]);
}

// A model that loses its memory on every modifier needs more moves than one that keeps it, on
// boards that really turn and swap.
TEST(ModeloJugadorTest, ModifiersCostMovesOnlyToWhoLosesTrack) {
  struct Caso {
    const char* nombre;
    float rotGrados, rotSegundos, swapTiempo;
    int swapCantidad;
  };
  for (const Caso& c : {Caso{"giro", 180, 6, 0, 0}, Caso{"swap", 0, 0, 4, 8}}) {
    SCOPED_TRACE(c.nombre);
    LevelItem nivel = Nivel(6, 4);
    nivel.RotGrados = c.rotGrados;
    nivel.RotSegundos = c.rotSegundos;
    nivel.SwapTiempo = c.swapTiempo;
    nivel.SwapCantidad = c.swapCantidad;
    PerfilJugador firme = MemoriaPerfecta();
    PerfilJugador perdido = firme;
    perdido.olvidoGiro = 1;
    perdido.sigueSwap = 0;
    PartidaSimulada partida(0.1);
    int movFirme = 0, movPerdido = 0, eventos = 0;
    for (std::uint64_t i = 0; i < 12; ++i) {
      const ResultadoPartida a = partida.Jugar(nivel, firme, MezclarSemilla(3, i), i);
      const ResultadoPartida b = partida.Jugar(nivel, perdido, MezclarSemilla(3, i), i);
      ASSERT_TRUE(a.completa && b.completa);
      EXPECT_LE(a.movimientos, 23) << "a perfect memory is not fooled";
      movFirme += a.movimientos;
      movPerdido += b.movimientos;
      eventos += c.rotGrados > 0 ? b.giros : b.swaps;
    }
    EXPECT_GT(eventos, 12);
    EXPECT_GT(movPerdido, movFirme + 12);
  }
}

// A swap the player does not follow leaves each remembered face on the card now standing in
// its place; a followed one keeps every memory on its card.
TEST(ModeloJugadorTest, AnUnfollowedSwapMovesMemoriesToTheWrongCards) {
  PerfilJugador ciego = MemoriaPerfecta();
  ciego.sigueSwap = 0;
  ModeloJugador m(ciego, 2, 3, 1);
  const Celda a{0, 0}, b{0, 1}, c{1, 2};
  m.Ver(a, 4);
  m.Ver(b, 5);
  m.Ver(c, 6);
  m.TrasSwap({a, b, c});  // a now stands where b stood, b where c stood, c where a stood
  EXPECT_EQ(m.Recuerdo(a), 5);
  EXPECT_EQ(m.Recuerdo(b), 6);
  EXPECT_EQ(m.Recuerdo(c), 4);
  // Believing c holds 4, the model turns it to answer a face-up 4.
  EXPECT_EQ(m.Elegir({b, c, Celda{1, 0}}, std::pair{Celda{1, 1}, 4}), c);

  ModeloJugador atento(MemoriaPerfecta(), 2, 3, 1);
  atento.Ver(a, 4);
  atento.Ver(b, 5);
  atento.TrasSwap({a, b});
  EXPECT_EQ(atento.Recuerdo(a), 4);
  EXPECT_EQ(atento.Recuerdo(b), 5);
}

}  // namespace
}  // namespace memoria::calibracion
