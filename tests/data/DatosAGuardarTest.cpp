// The new-record values and the queries over the per-level results.
#include <gtest/gtest.h>

#include "data/DatosAGuardar.h"

namespace memoria {
namespace {

// Builds a record from code and star pairs. Each play count comes from the last digit of the code
// plus one, so 3 gives 4 plays, 10001 gives 2 and 9999 gives 10; the expected sums below are
// written from that.
DatosAGuardar WithLevels(std::initializer_list<std::pair<std::int32_t, std::int32_t>> starsByCode) {
  DatosAGuardar d;
  for (const auto& [code, stars] : starsByCode) {
    d.datosNiveles[code].estrellas = stars;
    d.datosNiveles[code].cantJugadasHistoricas = code % 10 + 1;
  }
  return d;
}

TEST(DatosAGuardar, NewRecordValues) {
  const DatosAGuardar d;
  EXPECT_EQ(d.partidasHastaRate, 20);
  EXPECT_TRUE(d.muestraRate);
  EXPECT_EQ(d.VERSION, 7);
  EXPECT_EQ(DatosAGuardar::UltimaVersion(), 7);
  EXPECT_EQ(d.dontUpdVerString, "0");
  EXPECT_EQ(d.LogrosDesbloqueados, std::vector<std::string>{});
  EXPECT_EQ(d.EventosEnviados, std::vector<std::string>{});
  ASSERT_TRUE(d.playerSkins);
  ASSERT_EQ(d.playerSkins->size(), 50u);
  for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ((*d.playerSkins)[i], i == 1 || i == 5 ? 1 : 0) << i;
}

TEST(DatosAGuardar, QueriesSplitLevelsFromQuickGames) {
  struct Case {
    DatosAGuardar datos;
    std::int32_t ultimo, normal, rapido;
    bool todosRapidos;
    std::int32_t jugadas;
  };
  // In the second row the levels give 3 + 1 + 2 = 6 stars and the quick games 2 + 3 = 5, and the
  // last level stays 3 although 10004 is a larger code. Code 9999 still counts as a level. Six
  // quick games answer true, while five or seven answer false.
  const Case cases[] = {
      {WithLevels({}), 0, 0, 0, false, 0},
      {WithLevels({{1, 3}, {2, 1}, {3, 2}, {10001, 2}, {10004, 3}}), 3, 6, 5, false, 2 + 3 + 4 + 2 + 5},
      {WithLevels({{9999, 1}, {10002, 1}}), 9999, 1, 1, false, 10 + 3},
      {WithLevels({{10001, 1}, {10002, 1}, {10003, 1}, {10004, 1}, {10005, 1}}), 0, 0, 5, false, 2 + 3 + 4 + 5 + 6},
      {WithLevels({{10001, 1}, {10002, 1}, {10003, 1}, {10004, 1}, {10005, 1}, {10006, 1}}), 0, 0, 6, true, 27},
      {WithLevels({{4, 0}, {10001, 1}, {10002, 1}, {10003, 1}, {10004, 1}, {10005, 1}, {10006, 1}, {10007, 1}}), 4, 0, 7,
       false, 5 + 2 + 3 + 4 + 5 + 6 + 7 + 8},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.datos.UltimoNivel(), c.ultimo) << "case " << i;
    EXPECT_EQ(c.datos.CantEstrellasNormal(), c.normal) << "case " << i;
    EXPECT_EQ(c.datos.CantEstrellasRapido(), c.rapido) << "case " << i;
    EXPECT_EQ(c.datos.completaTodosJuegosRapido(), c.todosRapidos) << "case " << i;
    EXPECT_EQ(c.datos.GetJugadasHistoricasUpdate(), c.jugadas) << "case " << i;
  }
}

// Adding 1 to the largest 32-bit value has to land on the smallest one, -2147483648. It is spelled
// -2147483647 - 1 because 2147483648 does not fit in an int, so negating that literal would give a
// wider type.
TEST(DatosAGuardar, SumsOfHostileCountsWrapInsteadOfOverflowing) {
  DatosAGuardar d;
  d.datosNiveles[1].cantJugadasHistoricas = 2147483647;
  d.datosNiveles[2].cantJugadasHistoricas = 1;
  EXPECT_EQ(d.GetJugadasHistoricasUpdate(), -2147483647 - 1);
}

}  // namespace
}  // namespace memoria
