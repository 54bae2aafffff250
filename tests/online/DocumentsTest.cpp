// What travels between the phones: the two payloads byte for byte, the deal, the game key,
// the fields whose type depends on the writer, and the checks of everything from the peer.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "online/OnlineDocs.h"
#include "online/OnlineDeal.h"
#include "online/PeerChecks.h"

namespace memoria {
namespace {

using protocol::datDatosJuego;
using protocol::datJugada;

// The engine's sequence is fixed by the standard, but the distributions' is not, so the same seed
// may deal differently under another standard library. The tests therefore check properties of a
// deal, not a particular board.
class SeededRandom : public IRandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  int Range(int minInclusive, int maxExclusive) override {
    // An empty range has to be caught here: uniform_int_distribution with its upper bound below
    // its lower one is undefined behaviour.
    if (maxExclusive <= minInclusive) return minInclusive;
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(engine_);
  }
  float Value() override { return std::uniform_real_distribution<float>(0, 1)(engine_); }

 private:
  std::mt19937_64 engine_;
};

// Compared as text, so the order of the keys and the absence of spaces count as much as the
// values.
constexpr const char* kMove = R"({"Jugador":1,"F1":0,"C1":2,"F2":4,"C2":3,"Par":0})";
constexpr const char* kBoard =
    R"({"F":5,"C":4,"T":[12,3,27,3,8,30,12,19,5,8,27,1,19,30,33,1,5,14,33,14],"Tem":"c_frutas"})";

TEST(OnlinePayloads, BothExamplesByteForByteAndTheBoardReadColumnByColumn) {
  datJugada move{1, 0, 2, 4, 3, 0};
  EXPECT_EQ(protocol::Encode(move), kMove);
  datDatosJuego board{5, 4, {12, 3, 27, 3, 8, 30, 12, 19, 5, 8, 27, 1, 19, 30, 33, 1, 5, 14, 33, 14}, "c_frutas"};
  EXPECT_EQ(protocol::Encode(board), kBoard);

  auto decoded = protocol::DecodeDatosJuego(kBoard);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(CheckGameData(*decoded), std::nullopt);
  const CodeGrid grid = GridOf(*decoded);
  EXPECT_EQ(grid.columnas(), 4);
  EXPECT_EQ(grid.filas(), 5);
  EXPECT_EQ(grid(0, 4), 8);   // entry 4: column 0, row 4
  EXPECT_EQ(grid(1, 0), 30);  // entry 5: column 1, row 0
  // Entry 19, the last one: column 3 times 5 rows, plus row 4.
  EXPECT_EQ(grid(3, 4), 14);
  EXPECT_EQ(protocol::Encode(GameDataOf(grid, "c_frutas")), kBoard);
}

TEST(OnlineDeal, GenerarTableroDealsDistinctMotifsTwiceAndShufflesUniformly) {
  SeededRandom random(7);
  for (int round = 0; round < 50; ++round) {
    const CodeGrid grid = online::GenerarTablero(5, 4, random);
    ASSERT_EQ(grid.columnas(), 4);
    ASSERT_EQ(grid.filas(), 5);
    std::map<int, int> uses;
    for (int c = 0; c < 4; ++c)
      for (int f = 0; f < 5; ++f) ++uses[grid(c, f)];
    // 20 cells with each code used twice leave 10 codes.
    EXPECT_EQ(uses.size(), 10u);
    for (auto [code, n] : uses) {
      EXPECT_GE(code, 0);
      EXPECT_LT(code, CANT_MOTIVOS_CARTA);
      EXPECT_EQ(n, 2);
    }
    EXPECT_EQ(CheckGameData(GameDataOf(grid, "c_logos")), std::nullopt);
  }
  // A size that cannot be dealt comes back as a grid without columns: 25 cells cannot be paired,
  // and 8 x 10 is 80.
  EXPECT_EQ(online::GenerarTablero(5, 5, random).columnas(), 0);  // odd
  EXPECT_EQ(online::GenerarTablero(8, 10, random).columnas(), 0);  // over 72

  // The last entry can move: the board's own pass never draws it, this shuffle must.
  int lastMoved = 0;
  std::vector<int> counts(4, 0);
  for (int i = 0; i < 4000; ++i) {
    std::vector<int> v{0, 1, 2, 3};
    // In a uniform shuffle each value is equally likely in each place, so the last entry moves in
    // 3/4 of the 4000 rounds, 3000, and each value leads 1000 times. The standard deviation is
    // about 27 in both, so the tolerances leave more than four of them.
    online::randomizeVector(v, random);
    if (v[3] != 3) ++lastMoved;
    ++counts[static_cast<std::size_t>(v[0])];
  }
  EXPECT_NEAR(lastMoved, 3000, 150);
  for (int n : counts) EXPECT_NEAR(n, 1000, 120);
}

TEST(OnlineDocs, GameKeysTurnoAndTheRecordsFields) {
  std::set<std::string> keys;
  for (int i = 0; i < 200; ++i) {
    auto key = NuevoGameKey();
    EXPECT_TRUE(EsGameKey(key)) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 200u);
  // 36 characters, the right length, but no hyphens; the next one differs from the accepted key
  // only by a capital A.
  EXPECT_FALSE(EsGameKey("0123456789abcdef0123456789abcdef0123"));
  EXPECT_FALSE(EsGameKey("0123456A-89ab-cdef-0123-456789abcdef"));
  EXPECT_TRUE(EsGameKey("01234567-89ab-cdef-0123-456789abcdef"));

  DocSnapshot snap{"games/k", true, 1, {{"Turno", std::int64_t{1}}}};
  EXPECT_EQ(LeerTurno(snap), ValorTurno{std::int64_t{1}});
  snap.fields["Turno"] = std::string("user-2");
  EXPECT_EQ(LeerTurno(snap), ValorTurno{std::string("user-2")});
  // A bool can be stored in the field but is neither of the two kinds of turn, so nothing is read
  // rather than a converted 1.
  snap.fields["Turno"] = true;
  EXPECT_EQ(LeerTurno(snap), std::nullopt);

  MatchmakingItem entry{"u1", 5, "", false, DocServerTimestamp{}};
  const DocFields expected{{"PlayerID", std::string("u1")}, {"AvatarID", std::int64_t{5}},
                           {"GameID", std::string()},        {"Match", false},
                           {"Timestamp", DocServerTimestamp{}}};
  EXPECT_EQ(entry.ToFields(), expected);
  EXPECT_EQ(GameItem({"a", "b", "k", 0, DocServerTimestamp{}, 0, 0}).ToFields().size(), 7u);
}

// F in the first payload that must not decode is 2^32 + 5, which cut to 32 bits would pass for the
// valid 5.
TEST(OnlinePeerInput, ALevelInfoPayloadIsRefusedUnlessItIsASoundBoard) {
  auto valid = *protocol::DecodeDatosJuego(kBoard);
  struct Case {
    const char* name;
    std::function<void(datDatosJuego&)> forge;
  };
  // Where it can, a case keeps the other rules intact: entries 0 and 6 are the two cards of code
  // 12, so changing both keeps the pair and leaves the range to refuse it. 65536 x 65536 is 2^32,
  // which 32 bits would wrap to 0.
  const std::vector<Case> cases = {
      {"odd size", [](auto& d) { d.F = 5; d.C = 5; d.T.resize(25, 0); }},
      {"more than 72 cards", [](auto& d) { d.F = 8; d.C = 10; }},
      {"no rows", [](auto& d) { d.F = 0; }},
      {"negative columns", [](auto& d) { d.C = -4; }},
      {"product overflows", [](auto& d) { d.F = 65536; d.C = 65536; }},
      {"length short", [](auto& d) { d.T.pop_back(); }},
      {"length long", [](auto& d) { d.T.push_back(14); }},
      {"code over 35", [](auto& d) { d.T[0] = 36; d.T[6] = 36; }},
      {"negative code", [](auto& d) { d.T[0] = -1; d.T[6] = -1; }},
      {"code three times", [](auto& d) { d.T[1] = 12; }},
      {"unknown deck", [](auto& d) { d.Tem = "../../etc"; }},
      {"empty deck", [](auto& d) { d.Tem = ""; }},
  };
  for (const auto& c : cases) {
    auto forged = valid;
    c.forge(forged);
    EXPECT_NE(CheckGameData(forged), std::nullopt) << c.name;
  }
  // Numbers that do not fit 32 bits, and wrong types, do not even decode.
  EXPECT_FALSE(protocol::DecodeDatosJuego(R"({"F":4294967301,"C":4,"T":[],"Tem":"c_frutas"})"));
  EXPECT_FALSE(protocol::DecodeDatosJuego(R"({"F":5,"C":4,"T":"x","Tem":"c_frutas"})"));
  EXPECT_FALSE(protocol::DecodeJugada(R"({"Jugador":1,"F1":1e40})"));
  EXPECT_FALSE(protocol::DecodeJugada("not json"));
}

TEST(OnlinePeerInput, AMoveIsRefusedOutOfTurnOffTheBoardOnTheSameCellOrOnAShownCard) {
  auto datos = *protocol::DecodeDatosJuego(kBoard);
  const CodeGrid grid = GridOf(datos);
  // Cells (fila, columna) of code 12: entries 0 and 6 = (0,0) and (1,1); of 3: (1,0) and (3,0).
  const int rival = 1;
  // A new model starts with player 0 on turn, so one pass hands it to the rival, player 1.
  auto onRivalTurn = [&] {
    ModeloTablero t(grid, 2);
    t.PasarTurno();
    return t;
  };
  {
    ModeloTablero t = onRivalTurn();
    // The fields run Jugador, F1, C1, F2, C2, Par: here (0,0) and (1,1), both 12, declared a pair;
    // then (1,0) and (0,0), 3 and 12, declared a miss.
    EXPECT_EQ(CheckPeerMove({1, 0, 0, 1, 1, 1}, t, rival), std::nullopt);
    EXPECT_EQ(CheckPeerMove({1, 1, 0, 0, 0, 0}, t, rival), std::nullopt);
  }
  struct Case {
    const char* name;
    datJugada jugada;
    bool ownTurn = false;
    bool matchFirst = false;
  };
  const std::vector<Case> cases = {
      {"names the local player", {0, 0, 0, 1, 1, 1}},
      {"out of turn", {1, 0, 0, 1, 1, 1}, true},
      {"row off the board", {1, 5, 0, 0, 0, 0}},
      {"column off the board", {1, 0, 4, 0, 0, 0}},
      {"negative cell", {1, -1, 0, 0, 0, 0}},
      {"the same cell twice", {1, 0, 0, 0, 0, 1}},
      {"claims a pair that is not", {1, 1, 0, 0, 0, 1}},
      {"hides a pair", {1, 0, 0, 1, 1, 0}},
      {"a matched card", {1, 0, 0, 1, 1, 1}, false, true},
  };
  for (const auto& c : cases) {
    ModeloTablero t(grid, 2);
    if (c.matchFirst) {
      ASSERT_EQ(t.Jugar(0, 0, 1, 1).tipo, TipoJugada::Par);  // player 0 keeps the turn
    }
    // After the pair above player 0 is still on turn, so this pass puts the rival on turn there
    // too and the matched card is the only thing wrong.
    if (!c.ownTurn) t.PasarTurno();
    EXPECT_NE(CheckPeerMove(c.jugada, t, rival), std::nullopt) << c.name;
  }
  {
    ModeloTablero t = onRivalTurn();
    // (1,0) and (3,0) are both 3, so the pair itself is true and only the card already face up can
    // refuse it.
    t.Seleccionar(1, 0);  // a card already face up
    EXPECT_NE(CheckPeerMove({1, 1, 0, 3, 0, 1}, t, rival), std::nullopt);
  }
  EXPECT_EQ(CheckCharacter(0), std::nullopt);
  EXPECT_EQ(CheckCharacter(7), std::nullopt);
  EXPECT_NE(CheckCharacter(8), std::nullopt);
  EXPECT_NE(CheckCharacter(-1), std::nullopt);
}

}  // namespace
}  // namespace memoria
