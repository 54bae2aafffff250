// The calibration, rerun for a few shipped levels with the shipped seed and play count, sets
// exactly the thresholds the level list carries: games on the rules alone give what they gave on
// the board the thresholds were first computed with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/calibrate-levels/Calibracion.h"

namespace memoria::calibracion {
namespace {

constexpr std::uint64_t kSemillaDeLasListas = 20240611;  // tools/levels/README.md
constexpr int kPartidasDeLasListas = 200;

LevelItemList Escalera() {
  std::ifstream in(std::string(MEMORIA_SOURCE_DIR) + "/assets/Niveles/LevelList.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string error;
  auto lista = LevelItemList::Parse(s.str(), &error);
  EXPECT_TRUE(lista) << error;
  return lista.value_or(LevelItemList{});
}

TEST(CalibracionTest, ShippedThresholdsComeBackFromTheRulesAlone) {
  const LevelItemList escalera = Escalera();
  // The first level, a template, a turning board, a swapping one, and one that does both.
  for (std::size_t n : {0u, 10u, 14u, 24u, 42u}) {
    ASSERT_LT(n, escalera.levelList.size());
    const LevelItem& nivel = escalera.levelList[n];
    SCOPED_TRACE(nivel.levelName);
    const Calibrado c = CalibrarNivel(nivel, SemillaNivel(kSemillaDeLasListas, 0, n), kPartidasDeLasListas, 0.05);
    ASSERT_EQ(c.sinTerminar, "");
    EXPECT_EQ(c.umbral[0], nivel.puntos1Estrella);
    EXPECT_EQ(c.umbral[1], nivel.puntos2Estrella);
    EXPECT_EQ(c.umbral[2], nivel.puntos3Estrella);
  }
}

}  // namespace
}  // namespace memoria::calibracion
