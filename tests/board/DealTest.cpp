/*
 * Checks how card codes are shuffled and laid out on the grid, for random boards and for boards
 * made from a template. A deal shuffles the motifs, takes each used one in pairs, shuffles that
 * list and fills the columns one after another from the bottom up. Sources with fixed draws pin
 * down exact layouts, so a change in the number or order of draws shows up here; seeded generators
 * check counts and ranges over many sizes. Grids are read as (column, row) with row 0 at the
 * bottom.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BoardWorld.h"
#include "ScriptedRandom.h"
#include "board/Deal.h"
#include "board/EngineRandomSource.h"
#include "board/Shuffle.h"

namespace memoria {
namespace {

TEST(Shuffle, SwapsEachIndexWithADrawThatNeverReachesTheLastIndex) {
  ScriptedRandom random;
  random.ranges = {1, 0, 2, 0};
  std::vector<char> v{'a', 'b', 'c', 'd'};
  randomizeVector(v, random);
  // i=0<->1: bacd; i=1<->0: abcd; i=2<->2: abcd; i=3<->0: dbca
  EXPECT_EQ(v, (std::vector<char>{'d', 'b', 'c', 'a'}));
  // The upper bound is exclusive, so four elements give draws from 0 to 2. There is one draw per
  // element, the last one included.
  EXPECT_EQ(random.rangesAsked, (std::vector<std::pair<int, int>>(4, {0, 3})));

  random.rangesAsked.clear();
  random.ranges = {0};
  std::vector<char> one{'x'};
  randomizeVector(one, random);
  EXPECT_EQ(one, std::vector<char>{'x'});
  // A single element still costs one draw, with the empty range (0, 0), and is swapped with
  // itself.
  EXPECT_EQ(random.rangesAsked, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST(RandomDeal, AShortDeckDealsOnlyItsOwnMotifsEachAnEvenNumberOfTimes) {
  Random engineRandom(42);
  EngineRandomSource random(engineRandom);
  for (int motivos : {2, 5, 36}) {
    for (int n : {12, 36, 72}) {
      std::map<int, int> counts;
      for (int code : ParesMezclados(n, random, motivos)) ++counts[code];
      const int pares = n / 2;
      // Motifs repeat only when the deck is too short. Twelve cards are six pairs: with 5 motifs
      // all five appear, one of them four times; with 36 motifs six appear, twice each.
      EXPECT_EQ(static_cast<int>(counts.size()), std::min(pares, motivos)) << motivos << " motifs, " << n << " cards";
      for (const auto& [code, count] : counts) {
        EXPECT_GE(code, 0);
        EXPECT_LT(code, motivos);
        EXPECT_EQ(count % 2, 0) << "code " << code << " is dealt an odd number of times";
      }
    }
  }
}

TEST(RandomDeal, EveryUsedMotifExactlyTwiceForEveryEvenSizeUpTo72) {
  std::set<std::vector<int>> distinctDeals;
  for (int n = 2; n <= 72; n += 2) {
    // Tries each shape that holds exactly n cards, single rows and single columns included. At n =
    // 72 the 36 pairs use up all the motifs.
    for (int filas = 1; filas <= n; ++filas) {
      if (n % filas != 0) continue;
      const int columnas = n / filas;
      for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        Random engineRandom(seed * 7919 + static_cast<std::uint64_t>(n));
        EngineRandomSource random(engineRandom);
        const CodeGrid grid = GenerarTablero(filas, columnas, random);
        ASSERT_EQ(grid.columnas(), columnas);
        ASSERT_EQ(grid.filas(), filas);
        std::map<int, int> count;
        std::vector<int> flat;
        for (int x = 0; x < columnas; ++x)
          for (int y = 0; y < filas; ++y) {
            ++count[grid(x, y)];
            flat.push_back(grid(x, y));
          }
        ASSERT_EQ(static_cast<int>(count.size()), n / 2) << filas << "x" << columnas;
        for (const auto& [motif, times] : count) {
          ASSERT_GE(motif, 0);
          ASSERT_LT(motif, CANT_MOTIVOS_CARTA);
          ASSERT_EQ(times, 2) << "motif " << motif << " on " << filas << "x" << columnas << " seed " << seed;
        }
        // Twelve cards come in six shapes, so 30 deals are inserted. Since flat is read in the
        // order in which the grid is filled, the shape leaves no trace in it and only the five
        // seeds can make a difference.
        if (n == 12) distinctDeals.insert(flat);
      }
    }
  }
  EXPECT_EQ(distinctDeals.size(), 5u);  // each seed its own deal: the deal really follows the draws
}

TEST(RandomDeal, FillsTheGridColumnByColumnFromTheShuffledList) {
  // With every draw at 0 the motif list becomes 35,0,1,...,34 and the pair list 35,35,0,0
  // becomes 0,35,35,0; column 0 gets the first two codes, bottom row first.
  LowestRandom random;
  // When each draw is 0, every step swaps position i with the front, which in the end moves the
  // last element to the front and shifts the others by one.
  const CodeGrid grid = GenerarTablero(2, 2, random);
  EXPECT_EQ(grid(0, 0), 0);
  EXPECT_EQ(grid(0, 1), 35);
  EXPECT_EQ(grid(1, 0), 35);
  EXPECT_EQ(grid(1, 1), 0);
}

// A template for 3 rows and 4 columns: -1 is an empty cell, 99 a cell to be dealt, and another
// number a fixed motif. The text runs from the top row down while grid rows count upwards, so cell
// (x, y) is entry (2 - y) * 4 + x; the lower 7 is entry 10, at (2, 0).
const std::vector<int> kPlantilla = {
    7,  99, -1, 99,  // top row
    99, -1, 99, 99,  //
    99, 99, 7,  99,  // bottom row
};

TEST(TemplateDeal, FixedMotifsAndEmptyCellsStayWhereWrittenTopRowFirst) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Random engineRandom(seed);
    EngineRandomSource random(engineRandom);
    const CodeGrid grid = CargaFichasRandom(kPlantilla, 3, 4, random);
    EXPECT_EQ(grid(0, 2), 7);
    EXPECT_EQ(grid(2, 0), 7);
    EXPECT_EQ(grid(2, 2), -1);
    EXPECT_EQ(grid(1, 1), -1);
    std::map<int, int> dealt;
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 3; ++y) {
        const bool fixed = (x == 0 && y == 2) || (x == 2 && y == 0) || (x == 2 && y == 2) || (x == 1 && y == 1);
        if (fixed) continue;
        ASSERT_GE(grid(x, y), 0);
        ASSERT_LT(grid(x, y), CANT_MOTIVOS_CARTA);
        ++dealt[grid(x, y)];
      }
    // Eight cells are dealt, hence four motifs twice each. The fixed 7s are left out of the count,
    // so a dealt 7 would not upset it.
    EXPECT_EQ(dealt.size(), 4u);
    for (const auto& [motif, times] : dealt) EXPECT_EQ(times, 2) << motif;
  }
}

TEST(TemplateDeal, DealtCodesGoToThe99CellsColumnByColumnUpwards) {
  // Every draw 0: eight codes 35,35,0,0,1,1,2,2 shuffle to 2,35,35,0,0,1,1,2.
  LowestRandom random;
  // Column 0 takes 2 and 35 below its fixed 7, column 1 takes 35 and 0 around the gap, column 2
  // takes a single 0, and column 3 takes 1, 1, 2. Fixed and empty cells use up no code.
  const CodeGrid grid = CargaFichasRandom(kPlantilla, 3, 4, random);
  const CodeGrid expected = FilasArribaAbajo({
      {7, 0, -1, 2},
      {35, -1, 0, 1},
      {2, 35, 7, 1},
  });
  EXPECT_EQ(grid, expected);
}

TEST(TemplateDeal, BoardBuiltFromATemplateHasNoCardInItsEmptyCells) {
  BoardWorld w;
  LowestRandom random;
  const CodeGrid grid = CargaFichasRandom(kPlantilla, 3, 4, random);
  TableroFichas* t = w.Build(grid);
  int cards = 0;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 3; ++y) {
      const MemoryCard* c = t->cardBoard(x, y).get();
      // A negative code must leave the place without a card, so code that walks the board has to
      // expect null there.
      ASSERT_EQ(c != nullptr, grid(x, y) >= 0) << x << "," << y;
      if (!c) continue;
      ++cards;
      EXPECT_EQ(c->codigo, grid(x, y));
      EXPECT_EQ(c->fila, y);
      EXPECT_EQ(c->columna, x);
      EXPECT_EQ(c->imagen->name, "m" + std::to_string(grid(x, y)));
    }
  // Twelve cells less two empty ones: the eight dealt cards and the two fixed ones.
  EXPECT_EQ(cards, 10);
}

}  // namespace
}  // namespace memoria
