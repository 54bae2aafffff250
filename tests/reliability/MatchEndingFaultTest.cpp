// The match's own endings under faults: two phones (the headless game, each with its own link
// to a real memoria-server on loopback), the owner's link through the fault-injecting proxy.
// A link black-holed or cut for longer than the phones wait ends the match by the rules: the
// linked phone waits for its silent opponent and wins, the cut-off one shows the lost
// connection and records nothing. A short drop or black hole is ridden out: the owner's link
// comes back, the move made meanwhile reaches it, and the match plays on to one result on each
// side. Never a hang, a second result or a stuck board.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "FaultProxy.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/OnlinePhones.h"

namespace memoria::testing {
namespace {

using tools::Fault;
using tools::FaultProxy;
using tools::FaultSettings;
using Clock = std::chrono::steady_clock;

// A frame is 0.1 s of game time; it is given 25 ms of wall time, so the phones' 13 s watch of
// a turn and their 10.5 s wait take about 6 s while the links keep their own (wall) times,
// scaled alike: a silent link is found lost within 1 s, and counts as down after 0.5 s more;
// the server's 20 s of stillness before it takes an absent update becomes 5 s.
constexpr auto kFramePace = std::chrono::milliseconds(25);

std::shared_ptr<RemoteDocumentStore> LinkTo(std::uint16_t port, const std::string& token) {
  RemoteDocumentStore::Options options;
  options.port = std::to_string(port);
  options.token = token;
  options.requestTimeout = std::chrono::milliseconds(1000);
  options.reconnectDelay = std::chrono::milliseconds(100);
  options.keepAlive = std::chrono::milliseconds(1000);
  options.linkGrace = std::chrono::milliseconds(500);
  return std::make_shared<RemoteDocumentStore>(options);
}

struct Row {
  const char* name;
  FaultSettings fault;
  int healAfterMs;  // 0: the fault stays until both phones have ended
};

struct MatchEndingFaultTest : OnlineTest, ::testing::WithParamInterface<Row> {
  std::filesystem::path dir = MakeTempDir();
};

// What a phone showed and kept at the end of a row.
std::string Outcome(Phone& p) {
  std::string out = p.Showing(p.lm()->screens.ConnectionError) ? "lost connection" : "";
  if (const auto& r = p.lm()->result())
    out += std::string(r->gana ? "won" : r->empate ? "draw" : "lost") + " " + std::to_string(r->puntosJugador) + "-" +
           std::to_string(r->puntosOponente) + " (code " + std::to_string(r->codigo) + ")";
  return out + "; recorded " + std::to_string(p.onlineStats().played) + " played, " + std::to_string(p.onlineStats().won) +
         " won; tickets " + std::to_string(p.tickets());
}

TEST_P(MatchEndingFaultTest, EndsByTheRulesOnBothPhones) {
  const Row row = GetParam();
  // The server takes the absent update after the game stood still 20 s, scaled as the phones.
  auto config = TestServer::Defaults();
  config.absentSeconds = 5;
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false), config);
  FaultProxy proxy({0, "127.0.0.1", server.port(), 90});
  proxy.Start();
  const Identity a = SignIn(server.port()), b = SignIn(server.port());
  Phone& owner = AddPhone(a.uid);
  owner.ownStore = LinkTo(proxy.Port(), a.token);
  Phone& joiner = AddPhone(b.uid);
  auto joinerLink = LinkTo(server.port(), b.token);
  joiner.ownStore = joinerLink;
  PaceFrames(kFramePace);

  // The owner waits in the queue (its entry on the server) and the joiner finds it.
  owner.Open();
  ASSERT_TRUE(StepUntil([&] { return GetNow(*joinerLink, RutaCola(a.uid)).second.exists; }, 80)) << "the queue entry";
  joiner.Open();
  ASSERT_TRUE(StepUntil([&] {
    return owner.lm()->EstadoJuego == enmEstadoJuego::Activo && joiner.lm()->EstadoJuego == enmEstadoJuego::Activo;
  }, 200)) << "the match started";
  ASSERT_EQ(owner.lm()->playerNumber(), 0);
  const std::string game = RutaJuego(owner.lm()->gameId());
  const int pairs = static_cast<int>(OpenPairs(owner.board()->modelo()).size());
  ASSERT_GT(pairs, 1);

  // A miss on `p`'s board (it must be on turn), then the other phone on turn.
  auto miss = [&](Phone& p) {
    ASSERT_TRUE(StepUntil([&] { return p.CanMove(); }, 60));
    const auto open = OpenPairs(p.board()->modelo());
    p.Touch(open[0].first.fila, open[0].first.columna);
    Step(2);
    p.Touch(open[1].first.fila, open[1].first.columna);
  };
  miss(owner);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StepUntil([&] { return joiner.CanMove(); }, 60)) << "the owner's miss reached the joiner";

  // The fault hits the owner's link; the joiner's move goes to the server meanwhile.
  proxy.Set(row.fault);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the proxy looks at its links every 20 ms
  const auto faultStart = Clock::now();
  miss(joiner);
  if (HasFatalFailure()) return;

  bool ownerWaited = false, joinerWaited = false;
  auto watch = [&] {
    ownerWaited |= owner.Showing(owner.lm()->screens.WaitOpponentTurnMenu);
    joinerWaited |= joiner.Showing(joiner.lm()->screens.WaitOpponentTurnMenu);
  };
  if (row.healAfterMs == 0) {
    ASSERT_TRUE(StepUntil([&] {
      watch();
      return owner.lm()->PartidaTerminadaYa() && joiner.lm()->result().has_value();
    }, 400)) << "both phones ended within 40 s of game time";
    // The link heals after both ended: nothing more happens on either phone.
    proxy.Set({});
    Step(40);

    EXPECT_TRUE(owner.Showing(owner.lm()->screens.ConnectionError)) << "the owner sees the lost connection";
    EXPECT_FALSE(owner.lm()->result().has_value()) << "and has no result";
    EXPECT_EQ(owner.played(), 0);
    EXPECT_EQ(owner.onlineStats().played, 0);
    EXPECT_EQ(owner.tickets(), 5);
    EXPECT_EQ(owner.scene(), LevelManagerVsOnline::kEscena) << "the overlay's button leads on";

    EXPECT_TRUE(joinerWaited) << "the joiner waited for its silent opponent";
    ASSERT_TRUE(joiner.lm()->result().has_value());
    const auto& r = *joiner.lm()->result();
    EXPECT_TRUE(r.tecnico);
    EXPECT_TRUE(r.gana);
    EXPECT_EQ(r.codigo, 2);
    EXPECT_FALSE(joiner.Showing(joiner.lm()->screens.ConnectionError));
    EXPECT_FALSE(joiner.Showing(joiner.lm()->screens.WaitOpponentTurnMenu));
    EXPECT_EQ(joiner.played(), 1);
    EXPECT_EQ(joiner.wins(), 1);
    EXPECT_EQ(joiner.onlineStats().played, 1);
    EXPECT_EQ(joiner.onlineStats().won, 1);
    EXPECT_EQ(joiner.tickets(), 6) << "a win gives the ticket back";
    // The absent update the joiner wrote tells the owner it lost, had its link been there.
    const auto [read, doc] = GetNow(*joinerLink, game);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(doc.Int("Estado"), 8);
    EXPECT_EQ(doc.String("Turno"), a.uid);
  } else {
    while (Clock::now() - faultStart < std::chrono::milliseconds(row.healAfterMs)) Step(1);
    proxy.Set({});
    // The joiner's miss reaches the owner once its link is back: the owner is on turn.
    ASSERT_TRUE(StepUntil([&] { return owner.CanMove(); }, 100)) << "the owner resumed";
    EXPECT_EQ(owner.lm()->JugadasPendientes(), 0u);
    EXPECT_FALSE(joiner.lm()->TurnoLocal()) << "both boards have the owner on turn";
    // The owner takes every pair: the match ends on both phones.
    ASSERT_TRUE(StepUntil([&] {
      watch();
      if (owner.CanMove()) {
        const auto open = OpenPairs(owner.board()->modelo());
        owner.Touch(open[0].first.fila, open[0].first.columna);
        Step(2);
        owner.Touch(open[0].second.fila, open[0].second.columna);
      }
      return owner.lm()->result().has_value() && joiner.lm()->result().has_value();
    }, 600)) << "the match ended on both phones";
    Step(20);

    EXPECT_FALSE(ownerWaited);
    EXPECT_FALSE(joinerWaited) << "a short fault never looks like a silent opponent";
    for (Phone* p : {&owner, &joiner}) EXPECT_FALSE(p->Showing(p->lm()->screens.ConnectionError)) << p->userId;
    const auto& o = *owner.lm()->result();
    const auto& j = *joiner.lm()->result();
    EXPECT_FALSE(o.tecnico);
    EXPECT_FALSE(j.tecnico);
    EXPECT_TRUE(o.gana);
    EXPECT_FALSE(j.gana);
    EXPECT_EQ(o.puntosJugador, pairs);
    EXPECT_EQ(o.puntosOponente, 0);
    EXPECT_EQ(j.puntosJugador, 0);
    EXPECT_EQ(j.puntosOponente, pairs);
    EXPECT_EQ(owner.played(), 1);
    EXPECT_EQ(joiner.played(), 1);
    EXPECT_EQ(owner.onlineStats().won, 1);
    EXPECT_EQ(joiner.onlineStats().won, 0);
    EXPECT_EQ(owner.onlineStats().scores, std::vector<int>{pairs});
    EXPECT_EQ(joiner.onlineStats().scores, std::vector<int>{0});
    EXPECT_EQ(owner.tickets(), 6);
    EXPECT_EQ(joiner.tickets(), 5);
    const auto [read, doc] = GetNow(*joinerLink, game);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(doc.Int("Estado"), 4);
  }
  std::cout << "[ fault ] " << row.name << ": owner (faulty link) " << Outcome(owner)
            << (ownerWaited ? "; waited for the opponent" : "") << " | joiner " << Outcome(joiner)
            << (joinerWaited ? "; waited for the opponent" : "") << "\n";
  proxy.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MatchEndingFaultTest,
    ::testing::Values(Row{"BlackHole", {Fault::BlackHole, 0, 0}, 0}, Row{"Cut", {Fault::Drop, 0, 0}, 0},
                      Row{"CutMidMessage", {Fault::Cut, 0, 5}, 0}, Row{"ShortDrop", {Fault::Drop, 0, 0}, 300},
                      Row{"ShortBlackHole", {Fault::BlackHole, 0, 0}, 300}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace memoria::testing
