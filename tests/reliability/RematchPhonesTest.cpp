// The rematch on two phones (the headless game, each with its own link to a real
// memoria-server on loopback): a match played to its results, then both ask and a new match
// starts on both with the roles swapped and a ticket spent; or one leaves, or falls silent, and
// the other is told.
#include <gtest/gtest.h>

#include "platform/remote/RemoteDocumentStore.h"
#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/OnlinePhones.h"

namespace memoria::testing {
namespace {

using rematch::Vista;

// As in the other tests of phones on a server: a frame is 0.1 s of game time in 25 ms of wall
// time, so the phones' waits run four times faster than the links' and the server's.
constexpr auto kFramePace = std::chrono::milliseconds(25);

std::shared_ptr<RemoteDocumentStore> LinkTo(std::uint16_t port, const std::string& token) {
  RemoteDocumentStore::Options options;
  options.port = std::to_string(port);
  options.token = token;
  return std::make_shared<RemoteDocumentStore>(options);
}

struct RematchPhonesTest : OnlineTest {
  void SetUp() override {
    OnlineTest::SetUp();
    auto config = TestServer::Defaults();
    // The silent opponent may be claimed gone after 2 s (the phones wait 25 s of game time, 6 s).
    config.absentSeconds = 2;
    server = std::make_unique<TestServer>(std::make_shared<server::SqliteStorage>((dir / "db").string(), false), config);
  }
  void TearDown() override {
    OnlineTest::TearDown();
    server.reset();
  }
  struct Pair {
    Phone& owner;   // waited in the queue: player 0 of the first match
    Phone& joiner;  // joined and dealt: player 1
    std::shared_ptr<RemoteDocumentStore> ownerLink;
  };
  // Two phones on the server with a whole match played (the owner takes every pair) and both
  // on the results.
  Pair PlayedMatch() {
    Afresh();
    const Identity a = SignIn(server->port()), b = SignIn(server->port());
    Phone& owner = AddPhone(a.uid);
    auto ownerLink = LinkTo(server->port(), a.token);
    owner.ownStore = ownerLink;
    Phone& joiner = AddPhone(b.uid);
    joiner.ownStore = LinkTo(server->port(), b.token);
    PaceFrames(kFramePace);
    owner.Open();
    EXPECT_TRUE(StepUntil([&] { return GetNow(*ownerLink, RutaCola(a.uid)).second.exists; }, 80)) << "the queue entry";
    joiner.Open();
    EXPECT_TRUE(StepUntil([&] {
      return owner.lm()->EstadoJuego == enmEstadoJuego::Activo && joiner.lm()->EstadoJuego == enmEstadoJuego::Activo;
    }, 200)) << "the match started";
    EXPECT_TRUE(StepUntil([&] {
      if (owner.CanMove()) {
        const auto open = OpenPairs(owner.board()->modelo());
        owner.Touch(open[0].first.fila, open[0].first.columna);
        Step(2);
        owner.Touch(open[0].second.fila, open[0].second.columna);
      }
      return owner.lm()->result().has_value() && joiner.lm()->result().has_value();
    }, 600)) << "the match ended on both phones";
    Step(5);
    return {owner, joiner, ownerLink};
  }

  std::filesystem::path dir = MakeTempDir();
  std::unique_ptr<TestServer> server;
};

TEST_F(RematchPhonesTest, BothAskAndANewMatchStartsOnBothWithTheRolesSwapped) {
  auto [owner, joiner, ownerLink] = PlayedMatch();
  if (HasFatalFailure()) return;
  const std::string first = owner.lm()->gameId();
  for (Phone* p : {&owner, &joiner}) {
    EXPECT_TRUE(p->lm()->RematchWithPerson()) << p->userId;
    EXPECT_EQ(p->lm()->rematchView(), Vista::Ofrece) << p->userId;
  }
  const int ownerTickets = owner.tickets(), joinerTickets = joiner.tickets();

  owner.Run([&] { EXPECT_TRUE(owner.lm()->AskRematch()); });
  EXPECT_EQ(owner.lm()->rematchView(), Vista::Esperando);
  owner.Run([&] { EXPECT_FALSE(owner.lm()->AskRematch()) << "once is enough"; });
  EXPECT_TRUE(StepUntil([&] { return joiner.lm()->rematchView() == Vista::RivalPide; }, 80)) << "the joiner is told";
  EXPECT_EQ(owner.lm()->gameId(), first) << "nothing starts on one ask";

  joiner.Run([&] { EXPECT_TRUE(joiner.lm()->AskRematch()); });
  ASSERT_TRUE(StepUntil([&] {
    return owner.lm() && joiner.lm() && owner.lm()->isRematch() && joiner.lm()->isRematch() &&
           owner.lm()->EstadoJuego == enmEstadoJuego::Activo && joiner.lm()->EstadoJuego == enmEstadoJuego::Activo;
  }, 300)) << "the new match started on both phones";
  EXPECT_NE(owner.lm()->gameId(), first);
  EXPECT_EQ(owner.lm()->gameId(), joiner.lm()->gameId());
  // The roles swapped: the joiner now starts, the owner dealt.
  EXPECT_EQ(owner.lm()->playerNumber(), 1);
  EXPECT_EQ(joiner.lm()->playerNumber(), 0);
  EXPECT_TRUE(joiner.lm()->TurnoLocal());
  EXPECT_FALSE(owner.lm()->vsComputer());
  EXPECT_FALSE(joiner.lm()->vsComputer());
  EXPECT_EQ(owner.board()->board(), joiner.board()->board()) << "one deal on both phones";
  // A rematch of a matched game spends a ticket, as a new search does.
  EXPECT_EQ(owner.tickets(), ownerTickets - 1);
  EXPECT_EQ(joiner.tickets(), joinerTickets - 1);
  // The old game names the new one.
  const auto [read, old] = GetNow(*ownerLink, RutaJuego(first));
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(old.String("RematchID"), owner.lm()->gameId());

  // And it plays on: the joiner, on turn, finds a pair on both boards.
  ASSERT_TRUE(StepUntil([&] { return joiner.CanMove(); }, 60));
  const auto open = OpenPairs(joiner.board()->modelo());
  joiner.Touch(open[0].first.fila, open[0].first.columna);
  Step(2);
  joiner.Touch(open[0].second.fila, open[0].second.columna);
  EXPECT_TRUE(StepUntil([&] { return owner.lm()->scores()[1] == 1 && joiner.lm()->scores()[0] == 1; }, 100));
}

TEST_F(RematchPhonesTest, WhoLeavesTheResultsDeclinesAndWhoAskedIsTold) {
  auto [owner, joiner, ownerLink] = PlayedMatch();
  if (HasFatalFailure()) return;
  owner.Run([&] { EXPECT_TRUE(owner.lm()->AskRematch()); });
  ASSERT_TRUE(StepUntil([&] { return joiner.lm()->rematchView() == Vista::RivalPide; }, 80));
  const int tickets = owner.tickets();
  joiner.Run([&] { joiner.lm()->VolverMenuOnline(true); });
  EXPECT_TRUE(StepUntil([&] { return owner.lm()->rematchView() == Vista::RivalSeFue; }, 80)) << "the owner is told";
  EXPECT_TRUE(StepUntil([&] { return joiner.scene() == LevelManagerVsOnline::kEscenaLobby; }, 40));
  Step(20);
  EXPECT_EQ(owner.scene(), LevelManagerVsOnline::kEscena) << "still on its results";
  EXPECT_FALSE(owner.lm()->isRematch());
  EXPECT_EQ(owner.tickets(), tickets) << "nothing spent";
  owner.Run([&] { EXPECT_FALSE(owner.lm()->AskRematch()); });
}

TEST_F(RematchPhonesTest, AnOpponentSilentOnItsResultsIsClaimedGoneAndWhoAskedIsTold) {
  auto [owner, joiner, ownerLink] = PlayedMatch();
  if (HasFatalFailure()) return;
  const std::string game = RutaJuego(owner.lm()->gameId());
  owner.Run([&] { EXPECT_TRUE(owner.lm()->AskRematch()); });
  // The joiner's game stands still (its phone runs no frame): the owner waits, then claims it gone.
  const bool told = StepUntil([&] { return owner.lm()->rematchView() == Vista::RivalSeFue; },
                              int(LevelManagerVsOnline::LIMITE_ESPERA_REVANCHA * 10) + 200, &joiner);
  EXPECT_TRUE(told) << "the owner is told its opponent has left";
  const auto [read, doc] = GetNow(*ownerLink, game);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(doc.Int(owner.lm()->playerNumber() == 0 ? "Rematch2" : "Rematch1"), rematch::kDeja);
  EXPECT_FALSE(doc.String("RematchID"));
}

}  // namespace
}  // namespace memoria::testing
