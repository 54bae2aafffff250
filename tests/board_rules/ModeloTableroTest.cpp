// The board's rules on their own. This binary links the rules library and nothing of the engine,
// which is what the server relies on.
#include <gtest/gtest.h>

#include "board/ModeloTablero.h"
#include "board/ScriptedRandom.h"

namespace memoria {
namespace {

// Two rows, column k holding pair k: the partner of (0, k) is (1, k).
CodeGrid ParesPorColumna(int columnas) {
  CodeGrid grid(columnas, 2);
  for (int x = 0; x < columnas; ++x) grid(x, 0) = grid(x, 1) = x;
  return grid;
}

struct Contadores {
  int Movimientos, Puntos, Bonus;
  bool operator==(const Contadores&) const = default;
};
Contadores De(const DatosJugadorTablero& d) { return {d.Movimientos, d.Puntos, d.Bonus}; }

TEST(ModeloTableroTest, SinglePlayerScoringAlongAGame) {
  // Pairs tried in order, with what each earns; the streak and the bonus kinds follow the rules
  // of the first move, the lucky pair (second card never seen) and combos.
  ModeloTablero m(ParesPorColumna(6), 1);
  struct Paso {
    int f1, c1, f2, c2;
    TipoJugada tipo;
    TipoBonus bonus;
    int puntos;  // after the move
    int racha;
  } pasos[] = {
      {0, 0, 1, 0, TipoJugada::Par, TipoBonus::PrimerMovimiento, 300, 1},
      {0, 1, 0, 2, TipoJugada::Fallo, TipoBonus::Ninguno, 300, 0},
      {0, 1, 1, 1, TipoJugada::Par, TipoBonus::Lucky, 500, 1},  // (1, 1) never seen before
      {0, 2, 1, 2, TipoJugada::Par, TipoBonus::Lucky, 700, 2},  // lucky beats the combo
      {1, 3, 1, 4, TipoJugada::Fallo, TipoBonus::Ninguno, 700, 0},
      {1, 3, 0, 3, TipoJugada::Par, TipoBonus::Lucky, 900, 1},
      {1, 4, 0, 4, TipoJugada::Par, TipoBonus::Lucky, 1100, 2},
      {0, 5, 1, 5, TipoJugada::Par, TipoBonus::Ninguno, 1200, 3},  // completes: base points only
  };
  for (const Paso& p : pasos) {
    SCOPED_TRACE(testing::Message() << p.f1 << "," << p.c1 << " " << p.f2 << "," << p.c2);
    ASSERT_EQ(m.Seleccionar(p.f1, p.c1).tipo, TipoSeleccion::Primera);
    ASSERT_EQ(m.Seleccionar(p.f2, p.c2).tipo, TipoSeleccion::Segunda);
    const Jugada j = m.Resolver();
    EXPECT_EQ(j.tipo, p.tipo);
    EXPECT_EQ(j.bonus.tipo, p.bonus);
    EXPECT_EQ(m.Jugador()[0].Puntos, p.puntos);
    EXPECT_EQ(m.paresSeguidos(), p.racha);
    if (j.tipo == TipoJugada::Fallo) m.TerminarFallo();
  }
  EXPECT_TRUE(m.Completo());
  EXPECT_EQ(De(m.Jugador()[0]), (Contadores{8, 1200, 600}));
  EXPECT_EQ(m.primera(), (Casilla{0, 5})) << "the completing pair keeps its first-card record";
  EXPECT_EQ(m.ParesRestantes(), 0);
}

TEST(ModeloTableroTest, CombosFromTheSecondPairInARowAndTheirAchievements) {
  // 10 pairs; the first move is a miss, so no first-move bonus. Every pair's second card is seen
  // once before it is matched, so no lucky bonus either: pure combos.
  ModeloTablero m(ParesPorColumna(10), 1);
  for (int c = 0; c < 10; ++c) {
    m.Jugar(1, c, 1, (c + 1) % 10);  // the top row two by two: all misses
    m.TerminarFallo();
  }
  std::vector<Bonus> bonus;
  for (int c = 0; c < 9; ++c) bonus.push_back(m.Jugar(0, c, 1, c).bonus);
  ASSERT_EQ(bonus.size(), 9u);
  EXPECT_EQ(bonus[0].tipo, TipoBonus::Ninguno);
  EXPECT_EQ(bonus[1].puntos, 100);
  EXPECT_EQ(bonus[1].sufijo, " X2");
  EXPECT_EQ(bonus[2].puntos, 150);
  EXPECT_FALSE(bonus[2].comboStrike);
  EXPECT_TRUE(bonus[3].comboStrike);
  EXPECT_FALSE(bonus[6].killerCombo);
  EXPECT_TRUE(bonus[7].killerCombo);
  EXPECT_EQ(bonus[8].sufijo, " X9");
  EXPECT_EQ(m.Jugar(0, 9, 1, 9).bonus.tipo, TipoBonus::Ninguno) << "the completing pair";
  EXPECT_EQ(m.Jugador()[0].Bonus, 100 + 150 * 7);
}

TEST(ModeloTableroTest, AMissHoldsInputUntilItGoesBack) {
  ModeloTablero m(ParesPorColumna(3), 1);
  EXPECT_EQ(m.ultimaJugada().tipo, TipoJugada::Ninguna);
  EXPECT_EQ(m.Jugar(0, 0, 0, 1).tipo, TipoJugada::Fallo);
  EXPECT_EQ(m.ultimaJugada().primera, (Casilla{0, 0}));
  EXPECT_EQ(m.ultimaJugada().segunda, (Casilla{0, 1}));
  EXPECT_TRUE(m.isTurning());
  const Seleccion s = m.Seleccionar(0, 2);
  EXPECT_EQ(s.tipo, TipoSeleccion::Ignorada);
  EXPECT_EQ(s.codigo, 2) << "an ignored selection still reads the code";
  EXPECT_FALSE(m.Carta(0, 2).isTurned);
  EXPECT_TRUE(m.FinTiempoTurno().ignorada) << "the miss is already being undone";

  const VueltaAtras v = m.TerminarFallo();
  EXPECT_EQ(v.giradas, (std::vector<Casilla>{{0, 0}, {0, 1}}));
  EXPECT_FALSE(v.sinPrimera || v.sinSegunda);
  EXPECT_FALSE(m.isTurning());
  EXPECT_FALSE(m.Carta(0, 0).isTurned);
  EXPECT_EQ(m.Carta(0, 0).vueltas, 1);
  EXPECT_EQ(m.jugadorActual(), 0) << "one player: the turn never passes";

  // Selections that are ignored: a face-up card, a matched card, an empty cell, outside the grid.
  m.Seleccionar(0, 2);
  EXPECT_EQ(m.Seleccionar(0, 2).tipo, TipoSeleccion::Ignorada);
  EXPECT_EQ(m.Carta(0, 2).vueltas, 1);
  EXPECT_EQ(m.Seleccionar(5, 5).codigo, -1);
  EXPECT_EQ(m.Resolver().tipo, TipoJugada::Ninguna) << "no second card waits";
  EXPECT_EQ(m.Jugar(1, 2).tipo, TipoJugada::Par);
  EXPECT_EQ(m.Seleccionar(1, 2).tipo, TipoSeleccion::Ignorada);
  CodeGrid hueco = ParesPorColumna(2);
  hueco(1, 0) = hueco(1, 1) = -1;
  ModeloTablero h(hueco, 1);
  EXPECT_FALSE(h.HayCarta(0, 1));
  EXPECT_EQ(h.Seleccionar(0, 1).tipo, TipoSeleccion::Ignorada);
  EXPECT_TRUE(h.Jugar(0, 0, 1, 0).completa) << "empty cells do not hold the end back";
}

TEST(ModeloTableroTest, TwoPlayersPairsCountOneAndMissesAndTimeOutsPassTheTurn) {
  ModeloTablero m(ParesPorColumna(4), 2);
  EXPECT_EQ(m.Jugar(0, 0, 1, 0).puntos, 1);
  EXPECT_EQ(m.Jugar(0, 1, 1, 1).bonus.tipo, TipoBonus::Ninguno);
  EXPECT_EQ(m.jugadorActual(), 0) << "the finder goes on";
  m.Jugar(0, 2, 0, 3);
  m.SumarTiempo(2.5f);
  m.TerminarFallo();
  EXPECT_EQ(m.jugadorActual(), 0) << "the caller passes the turn after the cards go back";
  EXPECT_EQ(m.PasarTurno(), 1);

  // A time-out with one card up: it goes back and the turn passes at once.
  m.Seleccionar(1, 2);
  const VueltaAtras v = m.FinTiempoTurno();
  EXPECT_TRUE(v.turnoPasado);
  EXPECT_EQ(v.giradas, (std::vector<Casilla>{{1, 2}}));
  EXPECT_FALSE(m.primera());
  EXPECT_EQ(m.jugadorActual(), 0);
  m.SumarTiempo(1);
  EXPECT_TRUE(m.FinTiempoTurno().turnoPasado) << "also with no card up";
  EXPECT_EQ(m.Jugar(1, 3, 0, 3).tipo, TipoJugada::Par);
  EXPECT_EQ(m.Jugar(1, 2, 0, 2).completa, true);
  EXPECT_EQ(De(m.Jugador()[0]), (Contadores{3, 2, 0}));
  EXPECT_EQ(De(m.Jugador()[1]), (Contadores{2, 2, 0}));
  EXPECT_FLOAT_EQ(m.Jugador()[0].Tiempo, 3.5f);
}

TEST(ModeloTableroTest, HintRevealCountsAsSeenAndRestartsTheMove) {
  ModeloTablero m(ParesPorColumna(3), 1);
  m.Jugar(0, 0, 1, 0);
  m.Seleccionar(0, 1);
  m.MostrarHint();
  EXPECT_EQ(m.Carta(0, 0).vueltas, 1) << "matched cards keep their count";
  EXPECT_EQ(m.Carta(0, 1).vueltas, 2);
  EXPECT_EQ(m.Carta(1, 2).vueltas, 1);
  m.OcultarHint();
  EXPECT_FALSE(m.primera());
  EXPECT_FALSE(m.Carta(0, 1).isTurned);
  EXPECT_TRUE(m.Carta(0, 0).isTurned) << "matched cards stay up";
  EXPECT_EQ(m.Jugar(1, 2, 0, 2).bonus.tipo, TipoBonus::Combo) << "revealed by the hint: no lucky bonus";

  // A hint ending while a miss is shown: the first card is gone from the move, and neither card
  // is turned again when the miss ends.
  ModeloTablero n(ParesPorColumna(3), 1);
  n.Jugar(0, 0, 0, 1);
  n.OcultarHint();
  const VueltaAtras v = n.TerminarFallo();
  EXPECT_TRUE(v.sinPrimera);
  EXPECT_FALSE(v.sinSegunda);
  EXPECT_TRUE(v.giradas.empty());
  EXPECT_TRUE(n.Seleccionable(0, 0));
}

TEST(ModeloTableroTest, SwapsDrawAsTheBoardAlwaysDidAndMovePlacesAlongACycle) {
  struct Caso {
    const char* nombre;
    int cantidad;
    std::deque<int> draws;  // the shuffle of the index list
    std::vector<Casilla> ciclo;
  } casos[] = {
      // 6 unmatched cards (one face up): indices 0..5 in scan order; the shuffle pass draws 6.
      {"three", 3, {1, 0, 0, 0, 0, 0}, {{1, 2}, {1, 0}, {0, 0}}},
      {"more than there are", 9, {0, 0, 0, 0, 0, 0}, {{1, 2}, {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}},
      {"none asked", 0, {0, 0, 0, 0, 0, 0}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ModeloTablero m(ParesPorColumna(3), 1);
    m.Seleccionar(0, 0);
    ScriptedRandom r;
    r.ranges = c.draws;
    const std::vector<Lugar> antes = [&] {
      std::vector<Lugar> l;
      for (const Casilla& k : c.ciclo) l.push_back(m.LugarDe(k.fila, k.columna));
      return l;
    }();
    EXPECT_EQ(m.CambiarCartas(c.cantidad, r), c.ciclo);
    EXPECT_TRUE(r.ranges.empty());
    for (std::size_t i = 0; i < c.ciclo.size(); ++i)
      EXPECT_EQ(m.LugarDe(c.ciclo[i].fila, c.ciclo[i].columna), antes[(i + 1) % antes.size()]);
    EXPECT_TRUE(m.Carta(0, 0).isTurned) << "a swap changes places, not cards";
  }

  // Fewer than three unmatched cards: no swap and no draw (ScriptedRandom fails on one).
  ModeloTablero m(ParesPorColumna(2), 1);
  m.Jugar(0, 0, 1, 0);
  ScriptedRandom r;
  EXPECT_TRUE(m.CambiarCartas(3, r).empty());
  EXPECT_TRUE(r.rangesAsked.empty());
}

TEST(ModeloTableroTest, RotationsTurnEveryPlaceAboutTheCentre) {
  ModeloTablero m(ParesPorColumna(3), 1);  // centre (1, 0.5)
  m.Rotar(180);
  const Lugar l = m.LugarDe(0, 0);
  EXPECT_NEAR(l.x, 2, 1e-5);
  EXPECT_NEAR(l.y, 1, 1e-5);
  m.Rotar(90);
  const Lugar g = m.LugarDe(0, 0);
  EXPECT_NEAR(g.x, 0.5, 1e-5);
  EXPECT_NEAR(g.y, 1.5, 1e-5);
  EXPECT_FLOAT_EQ(m.giro(), 270);
  EXPECT_EQ(m.Jugar(0, 0, 1, 0).tipo, TipoJugada::Par) << "cells, not places, name the cards";
}

}  // namespace
}  // namespace memoria
