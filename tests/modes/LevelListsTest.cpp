// The shipped level lists: they parse, every entry can be played, the ladder climbs, the
// calibrated files match their design, and a template level deals what its template says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "board/BoardPrefabs.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "modes/LevelItem.h"
#include "support/World.h"
#include "tools/calibrate-levels/PartidaSimulada.h"

namespace memoria {
namespace {

// The path starts from the source folder, so the working directory does not matter. A file that
// cannot be opened gives an empty text, and it is left to the parser to refuse it.
std::string LeerArchivo(const std::string& relativa) {
  std::ifstream in(std::string(MEMORIA_SOURCE_DIR) + "/" + relativa, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A list that does not parse marks the test as failed but still returns an empty list, so callers
// check the size before they index into it.
LevelItemList Lista(const std::string& relativa) {
  std::string error;
  auto lista = LevelItemList::Parse(LeerArchivo(relativa), &error);
  if (!lista) ADD_FAILURE() << relativa << ": " << error;
  return lista.value_or(LevelItemList{});
}

// Parsed on the first call and then shared by the tests, so a parse failure is reported only in
// the test that happens to call first. The reference stays valid until the program ends.
const LevelItemList& Escalera() {
  static const LevelItemList l = Lista("assets/Niveles/LevelList.json");
  return l;
}
const LevelItemList& Rapido() {
  static const LevelItemList l = Lista("assets/Niveles/JuegoRapidoList.json");
  return l;
}

// In a template a negative entry is a hole and anything else is a card, including 99. A 2 x 2
// board with the template 5, 5, -1, -1 therefore counts 2 cards, while without a template it
// counts 4.
int Cartas(const LevelItem& l) {
  if (l.tableroDef.empty()) return l.filas * l.columnas;
  return static_cast<int>(std::count_if(l.tableroDef.begin(), l.tableroDef.end(), [](int c) { return c >= 0; }));
}

bool ConModificador(const LevelItem& l) { return l.RotGrados > 0 || l.SwapCantidad > 0; }

TEST(LevelListsTest, EveryEntryIsPlayableAndScored) {
  const std::set<std::string> mazos = {"c_musica", "c_frutas", "c_cartoon", "c_animales",
                                       "c_logos",  "c_mobile", "c_vehiculos"};
  struct Caso {
    const char* nombre;
    const LevelItemList& lista;
    std::size_t entradas;
    bool conMazo;
  };
  // The quick list is not held to a deck name, so its tema is left unchecked.
  for (const Caso& caso : {Caso{"escalera", Escalera(), 80, true}, Caso{"rápido", Rapido(), 6, false}}) {
    SCOPED_TRACE(caso.nombre);
    ASSERT_EQ(caso.lista.levelList.size(), caso.entradas);
    std::map<std::string, int> usos;
    for (std::size_t i = 0; i < caso.lista.levelList.size(); ++i) {
      const LevelItem& l = caso.lista.levelList[i];
      SCOPED_TRACE("entrada " + std::to_string(i + 1));
      EXPECT_EQ(l.Problem(), "");
      EXPECT_EQ(l.levelNumber, static_cast<int>(i) + 1);
      EXPECT_GE(l.filas, l.columnas) << "boards are portrait";
      EXPECT_GT(l.puntos1Estrella, 0);
      EXPECT_LT(l.puntos1Estrella, l.puntos2Estrella);
      EXPECT_LT(l.puntos2Estrella, l.puntos3Estrella);
      // The bonus must fall every second of the window, not drop all at once at its end.
      EXPECT_GT(l.MinTiempo, 0);
      // This one is an ASSERT because the next line divides by the difference. A bonus of 60 over
      // a window of 30 gives 2 and passes; a bonus of 20 over the same window falls short of 1.
      ASSERT_GT(l.MaxTiempo, l.MinTiempo);
      EXPECT_GE(l.puntosTiempo / (l.MaxTiempo - l.MinTiempo), 1);
      if (l.RotGrados > 0) {
        EXPECT_TRUE(l.RotGrados == 90 || l.RotGrados == 180) << l.RotGrados;
        EXPECT_GT(l.RotSegundos, 3);
        // A quarter turn lays a tall board on its side; only near-square boards take one.
        if (l.RotGrados == 90) {
          // The limit lets 7 x 6 through (1.167) and stops 6 x 5 (1.2).
          EXPECT_LE(static_cast<float>(l.filas) / static_cast<float>(l.columnas), 1.17f);
        }
      }
      if (l.SwapCantidad > 0) {
        EXPECT_GT(l.SwapTiempo, 1);
      }
      if (caso.conMazo) {
        EXPECT_TRUE(mazos.count(l.tema)) << l.tema;
        ++usos[l.tema];
      }
    }
    if (caso.conMazo) {
      // Names outside the set have already failed above, so equal sizes mean that no deck was left
      // out.
      EXPECT_EQ(usos.size(), mazos.size()) << "every deck takes part in the ladder";
    }
  }
}

TEST(LevelListsTest, ABoardTooLargeForAnIntIsRefusedNotWrapped) {
  // 6 x 816143815 wraps to a small int in 32 bits; it is a board of far more than 72 cells.
  for (auto [filas, columnas] : {std::pair{6, 816143815}, std::pair{65536, 65536}, std::pair{13, 6}}) {
    LevelItem l;
    l.filas = filas;
    l.columnas = columnas;
    // 65536 x 65536 is 2^32, which becomes 0 in 32 bits and would slip under the limit. 13 x 6 is
    // 78, an ordinary board just over it, and must be refused with the same message.
    EXPECT_EQ(l.Problem(), "más de 72 celdas") << filas << " x " << columnas;
  }
}

TEST(LevelListsTest, QuickSizesGrowAndTheSecondIsTheOnlineBoard) {
  const auto& l = Rapido().levelList;
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[1].filas, 5);
  EXPECT_EQ(l[1].columnas, 4);
  EXPECT_FALSE(ConModificador(l[1]));
  for (std::size_t i = 1; i < l.size(); ++i) EXPECT_GT(Cartas(l[i]), Cartas(l[i - 1])) << "entrada " << i + 1;
  EXPECT_EQ(Cartas(l.back()), 72);
}

TEST(LevelListsTest, TheLadderClimbsAndModifiersArriveLate) {
  const auto& l = Escalera().levelList;
  ASSERT_EQ(l.size(), 80u);
  int maximo = 0;
  int primerGiro = 0, primerSwap = 0, ambos = 0, plantillas = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    // Compared with the biggest board before this level, since maximo is updated only afterwards.
    // Whole numbers avoid rounding: after a board of 40 cards, 28 passes (280 against 280) and 27
    // fails (270). The first level passes because maximo starts at 0.
    const int cartas = Cartas(l[i]);
    // A breather may step back, but never to less than 70% of the biggest board so far.
    EXPECT_GE(cartas * 10, maximo * 7) << "nivel " << n << ": " << cartas << " cartas tras " << maximo;
    maximo = std::max(maximo, cartas);
    // 0 means not found yet, which works because levels count from 1. If no level had a turn, the
    // 0 would fail the lower limit below.
    if (l[i].RotGrados > 0 && !primerGiro) primerGiro = n;
    if (l[i].SwapCantidad > 0 && !primerSwap) primerSwap = n;
    if (l[i].RotGrados > 0 && l[i].SwapCantidad > 0) ++ambos;
    if (!l[i].tableroDef.empty()) ++plantillas;
  }
  EXPECT_EQ(maximo, 72);
  EXPECT_EQ(Cartas(l.back()), 72);
  EXPECT_GE(primerGiro, 15);
  EXPECT_LE(primerGiro, 20);
  EXPECT_GE(primerSwap, 25);
  EXPECT_LE(primerSwap, 30);
  EXPECT_GE(ambos, 10);
  EXPECT_GE(plantillas, 5);
  // Late levels ask for more: the swaps come faster and bigger, the turns more often.
  auto ultimo = [&](auto campo) {
    for (auto it = l.rbegin(); it != l.rend(); ++it)
      if (campo(*it) > 0) return campo(*it);
    return 0.0f;
  };
  auto primero = [&](auto campo) {
    for (const auto& x : l)
      if (campo(x) > 0) return campo(x);
    return 0.0f;
  };
  // Tied to RotGrados so that a RotSegundos left in a level that does not turn is not taken for a
  // real interval.
  auto rotSeg = [](const LevelItem& x) { return x.RotGrados > 0 ? x.RotSegundos : 0.0f; };
  auto swapSeg = [](const LevelItem& x) { return x.SwapCantidad > 0 ? x.SwapTiempo : 0.0f; };
  auto swapCant = [](const LevelItem& x) { return static_cast<float>(x.SwapCantidad); };
  // The comparison is strict, so a modifier that never appears fails too, as 0 against 0.
  EXPECT_LT(ultimo(rotSeg), primero(rotSeg));
  EXPECT_LT(ultimo(swapSeg), primero(swapSeg));
  EXPECT_GT(ultimo(swapCant), primero(swapCant));
}

// The calibration changes the thresholds only: a design edited without running the tool again
// shows up here.
TEST(LevelListsTest, ShippedListsAreTheirDesignWithThresholds) {
  struct Par {
    const char* diseno;
    const LevelItemList& calibrada;
  };
  for (const Par& p : {Par{"tools/levels/ladder_design.json", Escalera()}, Par{"tools/levels/quick_design.json", Rapido()}}) {
    SCOPED_TRACE(p.diseno);
    LevelItemList diseno = Lista(p.diseno);
    ASSERT_EQ(diseno.levelList.size(), p.calibrada.levelList.size());
    for (std::size_t i = 0; i < diseno.levelList.size(); ++i) {
      LevelItem esperado = diseno.levelList[i];
      EXPECT_EQ(esperado.puntos3Estrella, 0) << "the design leaves the thresholds to the tool";
      const LevelItem& real = p.calibrada.levelList[i];
      // The three thresholds are copied from the shipped entry, so they cannot cause a difference.
      // Comparing as JSON then covers whatever members LevelItem writes out, without naming them
      // here.
      esperado.puntos1Estrella = real.puntos1Estrella;
      esperado.puntos2Estrella = real.puntos2Estrella;
      esperado.puntos3Estrella = real.puntos3Estrella;
      EXPECT_EQ(nlohmann::json(esperado), nlohmann::json(real)) << "entrada " << i + 1;
    }
  }
}

// Each template level, dealt on the real board: holes stay empty, fixed motifs sit where they
// are written (top row first), and every dealt card has its partner.
TEST(LevelListsTest, TemplateLevelsDealWhatTheirTemplateSays) {
  testing::World mundo;
  mundo.OpenEmptyScene();
  RegisterBoardPrefabs(mundo.engine.resources());
  int huecos = 0, fijas = 0, niveles = 0;
  for (const LevelItem& l : Escalera().levelList) {
    if (l.tableroDef.empty()) continue;
    SCOPED_TRACE(l.levelName);
    ++niveles;
    TableroFichas& t = *CrearTablero(mundo.engine);
    // 36 empty picture slots match the codes 0 to 35 that the checks below accept; no real images
    // are needed to look at the deal.
    t.CardImages.assign(36, nullptr);
    t.random = std::make_shared<calibracion::AzarFijo>(99 + static_cast<std::uint64_t>(l.levelNumber));
    // The template is dealt while the arguments are evaluated, before initTablero runs, so the
    // pictures and the random source must already be set.
    t.initTablero(l.filas, l.columnas, t.CargaFichasRandom(l.tableroDef, l.filas, l.columnas));
    std::map<int, int> porCodigo;
    for (std::size_t i = 0; i < l.tableroDef.size(); ++i) {
      const int columna = static_cast<int>(i) % l.columnas;
      // The template starts at the top row, while row 0 of the board is the bottom one. On 4 rows
      // by 3 columns, entry 0 lands on row 3, column 0, and entry 11 on row 0, column 2.
      const int fila = l.filas - 1 - static_cast<int>(i) / l.columnas;
      const int plantilla = l.tableroDef[i];
      const MemoryCard* carta = t.Carta(fila, columna);
      if (plantilla < 0) {
        EXPECT_EQ(carta, nullptr) << "hueco en " << fila << "," << columna;
        ++huecos;
        continue;
      }
      ASSERT_NE(carta, nullptr) << "carta en " << fila << "," << columna;
      EXPECT_EQ(carta->fila, fila);
      EXPECT_EQ(carta->columna, columna);
      // 99 leaves the motif to the deal, so only its range can be checked; other non-negative
      // entries must appear exactly as written.
      if (plantilla == 99) {
        EXPECT_GE(carta->codigo, 0);
        EXPECT_LT(carta->codigo, 36);
      } else {
        EXPECT_EQ(carta->codigo, plantilla);
        ++fijas;
      }
      ++porCodigo[carta->codigo];
    }
    // Even rather than exactly 2, because a motif may be dealt in more than one pair.
    for (const auto& [codigo, n] : porCodigo) EXPECT_EQ(n % 2, 0) << "motivo " << codigo;
  }
  // Without these totals the test would pass on a ladder with no templates, holes or fixed motifs,
  // having checked nothing.
  EXPECT_GE(niveles, 5);
  EXPECT_GT(huecos, 0);
  EXPECT_GT(fijas, 0);
}

// The three numbers lie outside the 32-bit int range, above it or below it. They are tried on
// single members and inside the template array, and a refusal must also leave an error text.
TEST(LevelListsTest, ANumberTooBigForItsMemberRefusesTheList) {
  for (const char* number : {"1e300", "-3e9", "2147483648.5"}) {
    for (const char* member : {"MinTiempo", "RotGrados", "tableroDef"}) {
      const bool array = std::string(member) == "tableroDef";
      const std::string text = std::string(R"({"levelList": [{"filas": 2, "columnas": 2, ")") + member + "\": " +
                               (array ? "[" : "") + number + (array ? "]" : "") + "}]}";
      std::string error;
      EXPECT_FALSE(LevelItemList::Parse(text, &error)) << text;
      EXPECT_FALSE(error.empty()) << text;
    }
  }
  std::string error;
  // The opposite case: 90.5 is accepted with its fraction kept, so the refusals above are about
  // size and not about decimals.
  const auto fits = LevelItemList::Parse(R"({"levelList": [{"filas": 2, "columnas": 2, "RotGrados": 90.5}]})", &error);
  ASSERT_TRUE(fits) << error;
  EXPECT_FLOAT_EQ(fits->levelList.at(0).RotGrados, 90.5f);
}

}  // namespace
}  // namespace memoria
