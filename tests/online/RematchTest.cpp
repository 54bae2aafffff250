// What the results screen reads of a rematch from the finished game: each player's answer seen
// from either side, the new game once named, and who plays what in it.
#include <gtest/gtest.h>

#include "online/Rematch.h"

namespace memoria {
namespace {

using rematch::Vista;

DocSnapshot Game(std::optional<std::int64_t> r1, std::optional<std::int64_t> r2, std::string nuevo = "") {
  DocSnapshot s{"games/k", true, 3, {{"Player1ID", std::string("ana")}, {"Player2ID", std::string("bea")}, {"Estado", std::int64_t{4}}}};
  if (r1) s.fields["Rematch1"] = *r1;
  if (r2) s.fields["Rematch2"] = *r2;
  if (!nuevo.empty()) s.fields["RematchID"] = nuevo;
  return s;
}

TEST(RematchViewTest, EachSideReadsItsOwnAnswerAndTheOthers) {
  struct Case {
    const char* name;
    DocSnapshot game;
    Vista player1, player2;  // as the game's player 1 (number 0) and player 2 (number 1) see it
  };
  const std::vector<Case> cases = {
      {"nobody answered", Game({}, {}), Vista::Ofrece, Vista::Ofrece},
      {"player 1 asked", Game(1, {}), Vista::Esperando, Vista::RivalPide},
      {"player 2 asked", Game({}, 1), Vista::RivalPide, Vista::Esperando},
      {"player 1 left", Game(2, {}), Vista::Ninguna, Vista::RivalSeFue},
      {"player 2 asked and then left", Game({}, 2), Vista::RivalSeFue, Vista::Ninguna},
      {"player 1 asked, player 2 left", Game(1, 2), Vista::RivalSeFue, Vista::Ninguna},
      {"both asked: the new game", Game(1, 1, "nuevo"), Vista::Empieza, Vista::Empieza},
      {"no game", DocSnapshot{"games/k", false, 0, {}}, Vista::Ninguna, Vista::Ninguna},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rematch::Leer(c.game, 0).vista, c.player1) << c.name;
    EXPECT_EQ(rematch::Leer(c.game, 1).vista, c.player2) << c.name;
  }
  EXPECT_EQ(rematch::Leer(Game(1, 1, "nuevo"), 1).nuevoJuego, "nuevo");
  EXPECT_EQ(rematch::Leer(Game({}, {}), -1).vista, Vista::Ninguna) << "a player number never settled";
}

TEST(RematchViewTest, ThePlayerNumberInTheNewGameOnlyBetweenTheTwo) {
  const DocSnapshot nuevo = Game({}, {});  // ana is player 1, bea player 2
  EXPECT_EQ(rematch::NumeroEn(nuevo, "ana", "bea"), 0);
  EXPECT_EQ(rematch::NumeroEn(nuevo, "bea", "ana"), 1);
  EXPECT_EQ(rematch::NumeroEn(nuevo, "ana", "eva"), std::nullopt) << "another opponent";
  EXPECT_EQ(rematch::NumeroEn(nuevo, "eva", "bea"), std::nullopt) << "not this player's game";
  EXPECT_EQ(rematch::NumeroEn(nuevo, "ana", "ana"), std::nullopt);
  EXPECT_EQ(rematch::NumeroEn(DocSnapshot{"games/k", false, 0, {}}, "ana", "bea"), std::nullopt);
}

}  // namespace
}  // namespace memoria
