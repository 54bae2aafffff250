// Two phones in one process playing through the embedded store: whole matches, matchmaking,
// every ending, and a peer that writes forged documents.
#include "support/OnlinePhones.h"

#include "engine/Animator.h"
#include "engine/ui/Graphic.h"
#include "common/SceneParam.h"
#include "menus/Barra.h"
#include "online/OnlineScreens.h"
#include "ui/Palette.h"

namespace memoria {
namespace {

using testing::OpenPairs;
using testing::OnlineTest;
using testing::Phone;

// Plays every move a phone may make now: `quota` pairs per turn, then a miss.
struct Player {
  Phone* phone;
  // Pairs to take before missing on purpose: 10 sweeps the board, 0 misses every turn while more
  // than one pair is left.
  int quota;
  int turnPairs = 0;
  int lastTurn = -1;
  int moves = 0;
  int firstQuota = -1;  // pairs on its first turn, when not `quota`
  int turnsDone = 0;
};

struct OnlineMatchTest : OnlineTest {
  // Gives each phone that may move one move of two touches. It reads the open pairs from the
  // phone's own board, so a test can choose to match or to miss; callers go on calling it, with
  // steps between, until the results are in. An ASSERT here only leaves this helper, so callers
  // check HasFatalFailure.
  void PlayTurns(std::vector<Player>& players) {
    for (auto& p : players) {
      if (!p.phone->CanMove()) continue;
      auto pairs = OpenPairs(p.phone->board()->modelo());
      ASSERT_FALSE(pairs.empty());
      const int quota = p.turnsDone == 0 && p.firstQuota >= 0 ? p.firstQuota : p.quota;
      // With one pair left the two cards on the table are that pair, so a miss is not possible and
      // the quota gives way. A miss takes the first card of two different pairs.
      const bool pair = p.turnPairs < quota || pairs.size() == 1;
      const Casilla a = pairs[0].first;
      const Casilla b = pair ? pairs[0].second : pairs[1].first;
      p.phone->Touch(a.fila, a.columna);
      Step(2);
      p.phone->Touch(b.fila, b.columna);
      ++p.moves;
      // A pair keeps the turn, so the count goes on; a miss passes it and starts the next turn
      // from zero.
      p.turnPairs = pair ? p.turnPairs + 1 : 0;
      if (!pair) ++p.turnsDone;
      Step(1);
    }
  }
};

TEST_F(OnlineMatchTest, TwoPhonesPlayAWholeMatchAndAgreeOnTheScoresTicketsAndResults) {
  struct Case {
    const char* name;
    int ownerQuota, joinerQuota;
    int ownerPoints, joinerPoints;
  };
  const std::vector<Case> cases = {
      {"owner sweeps the board", 10, 0, 10, 0},
      {"one pair a turn each: a draw", 1, 1, 5, 5},
      {"the joiner wins", 0, 10, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Match match = NewMatch();
    // A failed ASSERT inside NewMatch ends only that function, so the test has to stop itself.
    if (HasFatalFailure()) return;
    Phone& owner = match.owner;
    Phone& joiner = match.joiner;
    ASSERT_EQ(owner.lm()->playerNumber(), 0);
    ASSERT_EQ(joiner.lm()->playerNumber(), 1);
    EXPECT_FALSE(owner.lm()->vsComputer());
    EXPECT_FALSE(joiner.lm()->vsComputer());
    EXPECT_EQ(owner.board()->board(), joiner.board()->board()) << "one deal on both phones";
    EXPECT_EQ(owner.lm()->tema, joiner.lm()->tema);
    EXPECT_EQ(owner.lm()->gameId(), joiner.lm()->gameId());

    std::vector<Player> players{{&owner, c.ownerQuota}, {&joiner, c.joinerQuota}};
    if (c.ownerQuota == c.joinerQuota) {
      // Owner: a miss, then one pair a turn; joiner: two pairs first. The last two pairs go
      // to the owner, who has the tenth forced on it: 5 to 5.
      players[0].firstQuota = 0;
      // Pairs by turn, owner first: 0, 2, 1, 1, 1, 1, 1, 1, 2, which is 0+1+1+1+2 for the owner
      // and 2+1+1+1 for the joiner. With a plain quota of one the owner would take the first,
      // third, fifth, seventh and ninth pair and then the forced tenth, ending 6 to 4.
      players[1].firstQuota = 2;
    }
    // The bound keeps a stuck match from running for ever; the two ASSERTs after the loop then
    // report it.
    for (int i = 0; i < 3000 && !(owner.lm()->result() && joiner.lm()->result()); ++i) {
      PlayTurns(players);
      if (HasFatalFailure()) return;
      Step(1);
    }
    ASSERT_TRUE(owner.lm()->result());
    ASSERT_TRUE(joiner.lm()->result());
    const auto& o = *owner.lm()->result();
    const auto& j = *joiner.lm()->result();
    EXPECT_EQ(o.puntosJugador, c.ownerPoints);
    EXPECT_EQ(o.puntosOponente, c.joinerPoints);
    EXPECT_EQ(j.puntosJugador, c.joinerPoints);
    EXPECT_EQ(j.puntosOponente, c.ownerPoints);
    EXPECT_FALSE(o.tecnico);
    EXPECT_FALSE(j.tecnico);
    EXPECT_EQ(o.gana, c.ownerPoints > c.joinerPoints);
    EXPECT_EQ(j.gana, c.joinerPoints > c.ownerPoints);
    EXPECT_EQ(o.empate, c.ownerPoints == c.joinerPoints);
    // A win or a draw gives the ticket back; a loss does not.
    EXPECT_EQ(owner.tickets(), 5 + (c.ownerPoints >= c.joinerPoints ? 1 : 0));
    // Both phones are counted from 5, so a draw leaves 6 on each and a decided match 6 and 5.
    EXPECT_EQ(joiner.tickets(), 5 + (c.joinerPoints >= c.ownerPoints ? 1 : 0));
    EXPECT_EQ(owner.played(), 1);
    EXPECT_EQ(joiner.played(), 1);
    EXPECT_EQ(owner.wins(), o.gana ? 1 : 0);
    EXPECT_EQ(joiner.wins(), j.gana ? 1 : 0);
    // The statistics hold the match once on each phone, with that phone's own score.
    for (auto [phone, r] : {std::pair{&owner, o}, std::pair{&joiner, j}}) {
      const auto& figures = phone->onlineStats();
      EXPECT_EQ(figures.played, 1);
      EXPECT_EQ(figures.won, r.gana ? 1 : 0);
      EXPECT_EQ(figures.scores, std::vector<int>{r.puntosJugador});
    }
    EXPECT_EQ(Read(RutaJuego(owner.lm()->gameId())).Int("Estado"), 4);
  }
}

// A friend's match as the lobby starts it: the game the server's join made, each phone told
// its side. `number` 0 created the match, 1 joined it.
void OpenFriendMatch(Phone& phone, const std::string& key, const std::string& friendId, int number) {
  // Scene parameters are text, hence the number as a string. The character is given as 4 for
  // either side, and the frame run before returning lets the caller go on with the loaded scene.
  phone.Run([&] {
    SceneParam::LoadScene(phone.engine(), LevelManagerVsOnline::kEscena,
                          {{FriendMatchParams::kGame, key}, {FriendMatchParams::kOpponent, friendId},
                           {FriendMatchParams::kNumber, std::to_string(number)}, {FriendMatchParams::kCharacter, "4"}});
    phone.world->run.Frame();
  });
}

TEST_F(OnlineMatchTest, AFriendsMatchPlaysAsAnyMatchWithoutTicketOrRewardAndTheComputerNeverComes) {
  Phone& creator = AddPhone("creator");
  Phone& joiner = AddPhone("joiner");
  const std::string key = NuevoGameKey();
  // The embedded store has no private matches, so the test writes the game that a server's join
  // would have made. The creator is Player1ID and so has to be opened as number 0.
  Write(RutaJuego(key), GameItem{"creator", "joiner", key, 0, DocServerTimestamp{}, 0, 0}.ToFields(), false);
  const int rewardsBefore = GlobalDataManager::Instance(creator.engine()).datos().rewardCount;
  OpenFriendMatch(creator, key, "joiner", 0);
  // The creator waits for the deal past the queue's five seconds: nobody stands in.
  Step(80);
  ASSERT_NE(creator.lm(), nullptr);
  EXPECT_TRUE(creator.lm()->friendMatch());
  EXPECT_FALSE(creator.lm()->vsComputer());
  EXPECT_EQ(creator.lm()->stage(), enmEstadoMultijugador::Iniciando);
  OpenFriendMatch(joiner, key, "creator", 1);
  ASSERT_TRUE(StepUntil([&] {
    return creator.lm()->EstadoJuego == enmEstadoJuego::Activo && joiner.lm()->EstadoJuego == enmEstadoJuego::Activo;
  }, 200));
  EXPECT_EQ(creator.lm()->playerNumber(), 0);
  EXPECT_EQ(joiner.lm()->playerNumber(), 1);
  EXPECT_EQ(creator.board()->board(), joiner.board()->board()) << "the joiner's deal on both";
  EXPECT_EQ(creator.lm()->opponentCharacter(), 4);

  // The creator takes every pair.
  std::vector<Player> players{{&creator, 10}, {&joiner, 0}};
  for (int i = 0; i < 3000 && !(creator.lm()->result() && joiner.lm()->result()); ++i) {
    PlayTurns(players);
    if (HasFatalFailure()) return;
    Step(1);
  }
  ASSERT_TRUE(creator.lm()->result());
  ASSERT_TRUE(joiner.lm()->result());
  EXPECT_TRUE(creator.lm()->result()->gana);
  EXPECT_EQ(creator.lm()->result()->puntosJugador, 10);
  EXPECT_EQ(creator.lm()->result()->premioAntes, 0) << "no reward bar for a friend's match";
  EXPECT_FALSE(creator.lm()->vsComputer());
  // No ticket spent or won, no step towards a reward; the statistics count it.
  EXPECT_EQ(creator.tickets(), 5);
  EXPECT_EQ(joiner.tickets(), 5);
  EXPECT_EQ(GlobalDataManager::Instance(creator.engine()).datos().rewardCount, rewardsBefore);
  EXPECT_EQ(creator.wins(), 1);
  EXPECT_EQ(creator.played(), 1);
  EXPECT_EQ(joiner.played(), 1);
  EXPECT_EQ(creator.onlineStats().played, 1);
  EXPECT_EQ(creator.onlineStats().won, 1);
  EXPECT_EQ(joiner.onlineStats().won, 0);
  EXPECT_EQ(Read(RutaJuego(key)).Int("Estado"), 4);

  // A friend who never deals: the wait ends as a lost connection, still without the computer.
  Afresh();
  Phone& alone = AddPhone("alone");
  const std::string other = NuevoGameKey();
  Write(RutaJuego(other), GameItem{"alone", "gone", other, 0, DocServerTimestamp{}, 0, 0}.ToFields(), false);
  OpenFriendMatch(alone, other, "gone", 0);
  // A step is a tenth of a second, so there is no error at about 15 s and there must be one by
  // about 25 s. The two checks bracket the limit without fixing its exact value.
  Step(150);
  EXPECT_FALSE(alone.Showing(alone.lm()->screens.ConnectionError));
  ASSERT_TRUE(StepUntil([&] { return alone.Showing(alone.lm()->screens.ConnectionError); }, 100));
  EXPECT_FALSE(alone.lm()->vsComputer());
  EXPECT_EQ(alone.board(), nullptr);
  EXPECT_EQ(alone.tickets(), 5);
  // The parameters are taken once: the next match from the lobby is a queue match.
  EXPECT_TRUE(SceneParam::Get(alone.engine(), FriendMatchParams::kGame).empty());
}

TEST_F(OnlineMatchTest, NobodyWaitingMeansTheComputerAfterTenSecondsWithThePlayerFirst) {
  Phone& p = AddPhone("alone");
  p.Open();
  Step(2);
  ASSERT_EQ(p.lm()->stage(), enmEstadoMultijugador::EnCola);
  EXPECT_TRUE(Read(RutaCola("alone")).exists);
  Step(95);  // 9.7 s
  EXPECT_EQ(p.lm()->stage(), enmEstadoMultijugador::EnCola);
  // 97 steps are behind, so the computer has to come between 9.7 and 10.7 s.
  ASSERT_TRUE(StepUntil([&] { return p.lm()->vsComputer(); }, 10));
  EXPECT_EQ(p.lm()->playerNumber(), 0);
  // The entry goes as the computer comes; left in the queue, it could still be claimed by someone
  // who would then wait for a player already in a match.
  EXPECT_FALSE(Read(RutaCola("alone")).exists);
  ASSERT_TRUE(StepUntil([&] { return p.lm()->EstadoJuego == enmEstadoJuego::Activo; }, 100));
  EXPECT_EQ(p.lm()->turnoJugador, 0);
  EXPECT_TRUE(p.CanMove());
  EXPECT_EQ(p.tickets(), 5);

  // The computer moves about a second a card and the match ends with a result.
  std::vector<Player> players{{&p, 0}};
  for (int i = 0; i < 4000 && !p.lm()->result(); ++i) {
    // A quota of 0 misses until one pair is left, so the computer keeps getting turns, which is
    // what lets the check below expect points for it.
    PlayTurns(players);
    if (HasFatalFailure()) return;
    Step(1);
  }
  ASSERT_TRUE(p.lm()->result());
  EXPECT_EQ(p.lm()->result()->puntosJugador + p.lm()->result()->puntosOponente, 10);
  EXPECT_GT(p.lm()->result()->puntosOponente, 0);
  EXPECT_EQ(p.played(), 1);
}

TEST_F(OnlineMatchTest, TheOwnLeftoverEntryIsDeletedAndThePlayerQueuesAnew) {
  // Same id as the phone opened next, as if an earlier run had ended without clearing its entry.
  // Were it taken for a waiting opponent, the player would join itself as number 1; number 0 with
  // an unclaimed entry shows that it did not.
  Write(RutaCola("me"), MatchmakingItem{"me", 1, "", false, DocServerTimestamp{}}.ToFields(), false);
  Phone& p = AddPhone("me");
  p.Open();
  Step(3);
  EXPECT_EQ(p.lm()->stage(), enmEstadoMultijugador::EnCola);
  EXPECT_EQ(p.lm()->playerNumber(), 0);
  auto entry = Read(RutaCola("me"));
  EXPECT_TRUE(entry.exists);
  EXPECT_EQ(entry.Bool("Match"), false);
}

TEST_F(OnlineMatchTest, AllCandidatesClaimedFirstSendsThePlayerBackWithTheTicket) {
  Write(RutaCola("w1"), MatchmakingItem{"w1", 1, "", false, DocServerTimestamp{}}.ToFields(), false);
  Write(RutaCola("w2"), MatchmakingItem{"w2", 1, "", false, DocServerTimestamp{}}.ToFields(), false);
  Phone& p = AddPhone("late");
  p.Open();
  // Once the query has answered, others claim both entries before the joins run.
  for (int i = 0; i < 10 && dbMain.Pending() == 0; ++i) {
    // Frames and the store run here by hand, without Step, so that the query's answer is left in
    // dbMain. That is the gap in which both entries can be claimed under the joiner.
    p.world->run.Frame();
    store->Drain();
  }
  ASSERT_EQ(dbMain.Pending(), 1u);
  // The joiner still holds the old list with both entries free, so each join has to look at the
  // entry again and find it taken.
  Write(RutaCola("w1"), {{"Match", true}});
  Write(RutaCola("w2"), {{"Match", true}});
  ASSERT_TRUE(StepUntil([&] { return p.scene() == LevelManagerVsOnline::kEscenaLobby; }, 20));
  EXPECT_EQ(p.tickets(), 6);
  EXPECT_FALSE(Read(RutaCola("late")).exists) << "the player does not queue itself";
}

TEST_F(OnlineMatchTest, CancelInTheQueueReturnsTheTicketOnceAndAfterTheMatchIsFoundDoesNothing) {
  Phone& p = AddPhone("c1");
  p.Open();
  Step(2);
  ASSERT_EQ(p.lm()->stage(), enmEstadoMultijugador::EnCola);
  p.lm()->CancelQueue();
  p.lm()->CancelQueue();  // a second press
  ASSERT_TRUE(StepUntil([&] { return p.scene() == LevelManagerVsOnline::kEscenaLobby; }, 10));
  // 6 and not 7: the second press gave nothing more.
  EXPECT_EQ(p.tickets(), 6);
  EXPECT_FALSE(Read(RutaCola("c1")).exists);

  Phone& owner = AddPhone("o");
  Phone& joiner = AddPhone("j");
  owner.Open();
  // The owner has to be in the queue before the joiner opens, so that the joiner finds its entry
  // and the sides are settled.
  Step(2);
  joiner.Open();
  ASSERT_TRUE(StepUntil([&] { return owner.lm()->stage() == enmEstadoMultijugador::Iniciando ||
                                     owner.lm()->stage() == enmEstadoMultijugador::Jugando; }, 20));
  // From Iniciando on both phones are bound to the match. A cancel that worked now would hand back
  // a ticket and leave the other phone alone in the game.
  owner.lm()->CancelQueue();
  joiner.lm()->CancelQueue();
  Step(5);
  EXPECT_EQ(owner.tickets(), 5);
  EXPECT_EQ(joiner.tickets(), 5);
  EXPECT_EQ(owner.scene(), LevelManagerVsOnline::kEscena);
}

TEST_F(OnlineMatchTest, AnAbandonedClaimableEntryCostsTheJoinerFiveSecondsThenTheComputerPlaysOnce) {
  // No phone stands behind this entry, so the claim succeeds, the joiner sends its board and
  // nobody answers.
  Write(RutaCola("ghost"), MatchmakingItem{"ghost", 4, "", false, DocServerTimestamp{}}.ToFields(), false);
  Phone& p = AddPhone("joiner");
  p.Open();
  ASSERT_TRUE(StepUntil([&] { return p.lm()->stage() == enmEstadoMultijugador::Iniciando; }, 10));
  EXPECT_EQ(p.lm()->playerNumber(), 1);
  EXPECT_EQ(p.lm()->opponentCharacter(), 4);
  const std::string game = p.lm()->gameId();
  EXPECT_EQ(Read(RutaJuego(game)).Int("Estado"), 1) << "the board was sent";
  // 4.5 s without the computer, then at most one more second: the switch falls around five.
  Step(45);
  EXPECT_FALSE(p.lm()->vsComputer());
  ASSERT_TRUE(StepUntil([&] { return p.lm()->vsComputer(); }, 10));
  EXPECT_EQ(p.lm()->playerNumber(), 0);
  // A start update that comes too late is not played into the match against the computer.
  Write(RutaJuego(game), {{"O", std::string("ghost")}, {"D", std::string("joiner")}, {"Estado", std::int64_t{2}}});
  // The late update names the same game and the right players; the reason to drop it is that this
  // phone now plays the computer. A move left pending would show that it had been listened to.
  ASSERT_TRUE(StepUntil([&] { return p.lm()->EstadoJuego == enmEstadoJuego::Activo; }, 100));
  EXPECT_TRUE(p.lm()->vsComputer());
  EXPECT_EQ(p.lm()->JugadasPendientes(), 0u);
}

// ---------------------------------------------------------------- endings

TEST_F(OnlineMatchTest, EveryTechnicalEndWithItsCodeTicketAndResult) {
  enum class Fin { OpponentLeaves, DeclaredGone, OpponentSilent, LostNetwork, Background25, Background15 };
  struct Case {
    const char* name;
    Fin fin;
    bool ended;     // the owner's match ended with a result
    bool win;
    // The codigo of the result. It is compared only when `ended` is true, so the 0 of the other
    // cases says nothing.
    int code;
    int tickets;    // the owner's afterwards (5 before)
    std::string scene;
  };
  // The two ends in which the opponent goes away count as wins and return the ticket, 5 to 6.
  // Losing the network or staying in the background too long records no match at all; being
  // declared gone by the opponent is a recorded loss.
  const std::vector<Case> cases = {
      {"the opponent leaves", Fin::OpponentLeaves, true, true, 1, 6, LevelManagerVsOnline::kEscena},
      {"declared gone", Fin::DeclaredGone, true, false, 9, 5, LevelManagerVsOnline::kEscena},
      {"the opponent goes silent", Fin::OpponentSilent, true, true, 2, 6, LevelManagerVsOnline::kEscena},
      {"lost network", Fin::LostNetwork, false, false, 0, 5, LevelManagerVsOnline::kEscena},
      {"25 s in the background", Fin::Background25, false, false, 0, 5, LevelManagerVsOnline::kEscenaLobby},
      {"15 s in the background", Fin::Background15, false, false, 0, 5, LevelManagerVsOnline::kEscena},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Match match = NewMatch();
    if (HasFatalFailure()) return;
    Phone& owner = match.owner;
    Phone& joiner = match.joiner;
    const std::string game = owner.lm()->gameId();
    // Touches one card of each of two pairs. The wait is needed because the joiner may move only
    // after the owner's miss has reached it through the store.
    auto missOnOwner = [&] {
      // The owner misses, so the joiner is on turn.
      auto pairs = OpenPairs(owner.board()->modelo());
      owner.Touch(pairs[0].first.fila, pairs[0].first.columna);
      Step(2);
      owner.Touch(pairs[1].first.fila, pairs[1].first.columna);
      ASSERT_TRUE(StepUntil([&] { return joiner.CanMove(); }, 40));
    };
    switch (c.fin) {
      case Fin::OpponentLeaves:
        joiner.lm()->LeaveMatch();
        joiner.lm()->LeaveOK();
        ASSERT_TRUE(StepUntil([&] { return joiner.scene() == LevelManagerVsOnline::kEscenaLobby; }, 20));
        EXPECT_EQ(joiner.played(), 0) << "leaving records nothing";
        EXPECT_EQ(joiner.tickets(), 5);
        break;
      case Fin::DeclaredGone:
        // Estado 8 goes with Turno naming the player who is gone. Here it names the owner itself,
        // so its match ends as a loss; in the silent case below the game holds the same kind of
        // update about the joiner.
        Write(RutaJuego(game), {{"O", std::string("joiner")}, {"D", std::string("owner")},
                                {"Turno", std::string("owner")}, {"Estado", std::int64_t{8}}});
        break;
      case Fin::OpponentSilent:
        missOnOwner();
        // The joiner's phone stops: 13 s watched, then 10.5 s of waiting.
        Step(130, &joiner);
        // At 13 s the owner may be on either side of the change, so both are accepted. 12 s more
        // makes 25, past the 23.5 at which the end is due.
        EXPECT_TRUE(owner.lm()->waitingForOpponent() || owner.lm()->result());
        Step(120, &joiner);
        EXPECT_EQ(Read(RutaJuego(game)).Int("Estado"), 8) << "the absent update";
        EXPECT_EQ(Read(RutaJuego(game)).String("Turno"), "joiner");
        break;
      case Fin::LostNetwork:
        missOnOwner();
        owner.network->SetReachable(false);
        Step(140, &joiner);
        // The game is over on this phone but without a result, so played and the statistics stay
        // at 0 below.
        EXPECT_EQ(owner.lm()->EstadoJuego, enmEstadoJuego::Terminado);
        EXPECT_TRUE(owner.lm()->screens.ConnectionError.get() == nullptr || owner.lm()->screens.ConnectionError->activeSelf());
        break;
      case Fin::Background25:
      case Fin::Background15:
        owner.engine().SetApplicationPaused(true);
        // The clock moves with no frame run in between, so the time away can only be noticed on
        // the return. 25 s sends the player to the lobby and 15 s does not; the limit lies
        // between.
        owner.world->backend.AdvanceClock(c.fin == Fin::Background25 ? 25 : 15);
        owner.engine().SetApplicationPaused(false);
        Step(2);
        break;
    }
    Step(3);
    // In the lobby there is no level manager, which counts as not ended.
    EXPECT_EQ(owner.lm() ? owner.lm()->result().has_value() : false, c.ended);
    if (c.ended) {
      EXPECT_TRUE(owner.lm()->result()->tecnico);
      EXPECT_EQ(owner.lm()->result()->gana, c.win);
      EXPECT_EQ(owner.lm()->result()->codigo, c.code);
      EXPECT_EQ(owner.played(), 1);
      EXPECT_EQ(owner.wins(), c.win ? 1 : 0);
      EXPECT_EQ(owner.onlineStats().played, 1);
      EXPECT_EQ(owner.onlineStats().won, c.win ? 1 : 0);
    } else {
      EXPECT_EQ(owner.played(), 0);
      EXPECT_EQ(owner.onlineStats().played, 0);
    }
    EXPECT_EQ(owner.tickets(), c.tickets);
    EXPECT_EQ(owner.scene(), c.scene);
  }
}

// ---------------------------------------------------------------- a cheating peer

TEST_F(OnlineMatchTest, ForgedBoardsMovesAndEndingsGainTheSenderNothing) {
  // The cheater claims the honest owner's entry through the store and then writes whatever it
  // likes into the game document.
  struct Case {
    const char* name;
    // Writes to the game once the honest phone is in play (or, with `board`, instead of a board).
    std::function<DocFields(const ModeloTablero*)> forge;
    bool board;          // forged at the level-info step
    bool endsMatch;      // the honest phone ends the match (never as a loss)
  };
  auto boardPayload = [](std::vector<int> t, int f, int c, const char* tema) {
    return protocol::Encode(protocol::datDatosJuego{f, c, std::move(t), tema});
  };
  // The cards come from the honest phone's own board, so the cells and the pair are real and what
  // is forged is the state, the sender or the player number.
  auto move = [](const ModeloTablero& m, bool pair, bool sameCell, int jugador) {
    auto pairs = OpenPairs(m);
    Casilla a = pairs[0].first, b = pair ? pairs[0].second : pairs[1].first;
    if (sameCell) b = a;
    return protocol::Encode(protocol::datJugada{jugador, a.fila, a.columna, b.fila, b.columna, pair ? 1 : 0});
  };
  const std::vector<Case> cases = {
      {"odd board", [&](auto*) { return DocFields{{"Tablero", boardPayload(std::vector<int>(15, 0), 5, 3, "c_frutas")}}; },
       true, true},
      {"codes not in pairs",
       [&](auto*) { return DocFields{{"Tablero", boardPayload(std::vector<int>(20, 7), 5, 4, "c_frutas")}}; }, true, true},
      {"unknown deck",
       [&](auto*) {
         // 0, 0, 1, 1 up to 9, 9: a sound set of pairs, so the deck's name is the only thing to
         // refuse.
         std::vector<int> t;
         for (int i = 0; i < 20; ++i) t.push_back(i / 2);
         return DocFields{{"Tablero", boardPayload(t, 5, 4, "c_../../x")}};
       },
       true, true},
      {"not JSON", [&](auto*) { return DocFields{{"Tablero", std::string("{{{")}}; }, true, true},
      {"a move out of turn", [&](auto* m) { return DocFields{{"Estado", std::int64_t{2}}, {"Jugada", move(*m, true, false, 1)}}; },
       false, true},
      {"an ending with the board not complete",
       [&](auto* m) { return DocFields{{"Estado", std::int64_t{4}}, {"Jugada", move(*m, true, false, 1)}}; }, false, true},
      {"a move in the owner's name",
       [&](auto* m) { return DocFields{{"Estado", std::int64_t{2}}, {"Jugada", move(*m, true, false, 0)}}; }, false, false},
      {"a sender that is not the opponent",
       [&](auto* m) {
         return DocFields{{"O", std::string("someone")}, {"Estado", std::int64_t{9}}, {"Jugada", move(*m, true, false, 1)}};
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The ids honest and cheat are used again in each case, so what the last one left in the store
    // has to go first.
    Afresh();
    Phone& honest = AddPhone("honest");
    honest.Open();
    Step(2);
    ASSERT_EQ(honest.lm()->stage(), enmEstadoMultijugador::EnCola);
    std::string game;
    DatabaseAPI::TryToJoin("cheat", 3, RutaCola("honest"), [&](std::string key, std::optional<std::string>, int) { game = key; });
    Step(2);
    ASSERT_FALSE(game.empty());
    DocFields base{{"O", std::string("cheat")}, {"D", std::string("honest")}, {"Estado", std::int64_t{1}}};
    if (c.board) {
      // There is no board yet, so the forger gets a null model and must not read it; the board
      // cases ignore it.
      for (auto& [k, v] : c.forge(nullptr)) base[k] = v;
      Write(RutaJuego(game), base);
    } else {
      // The later forgeries need a match in play, so the cheater first sends a board that the
      // honest phone accepts.
      std::vector<int> t;
      for (int i = 0; i < 20; ++i) t.push_back(i / 2);
      base["Tablero"] = boardPayload(t, 5, 4, "c_frutas");
      Write(RutaJuego(game), base);
      ASSERT_TRUE(StepUntil([&] { return honest.lm()->EstadoJuego == enmEstadoJuego::Activo; }, 100));
      EXPECT_EQ(Read(RutaJuego(game)).Int("Estado"), 2) << "the honest start update";
      DocFields forged{{"O", std::string("cheat")}, {"D", std::string("honest")}};
      // The case's fields go over the two set above, which is how one case replaces the sender.
      for (auto& [k, v] : c.forge(&honest.board()->modelo())) forged[k] = v;
      Write(RutaJuego(game), forged);
    }
    Step(10);
    ASSERT_NE(honest.lm(), nullptr);
    // A refused board can leave no table on the phone, so the points are looked at only when there
    // is one.
    if (TableroFichas* t = honest.board()) {
      EXPECT_EQ(t->Jugador()[1].Puntos, 0) << "no point for the cheater";
    }
    if (c.endsMatch) {
      ASSERT_TRUE(honest.lm()->result());
      EXPECT_TRUE(honest.lm()->result()->tecnico);
      EXPECT_TRUE(honest.lm()->result()->gana);
    } else {
      // These updates are ignored: a move under the owner's own number, and one from a sender
      // outside the match. The honest player stays on turn.
      EXPECT_FALSE(honest.lm()->result());
      EXPECT_EQ(honest.lm()->EstadoJuego, enmEstadoJuego::Activo);
      EXPECT_TRUE(honest.CanMove()) << "the board is not stuck";
    }
  }
}

// What the player sees of the turn: the clock fills in the colour of the player on turn, from
// the left on this phone's turn and from the right on the opponent's; both characters stand
// beside the scores and the one whose player found a pair cheers, then rests.
TEST_F(OnlineMatchTest, TheTurnClockAndTheCharactersShowWhoseTurnItIsAndWhoScored) {
  // Built from a list of characters because it holds zero bytes, at which a string made from plain
  // text would stop.
  const std::string png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 64};
  // One picture for each character that can be chosen, 0 to 7, since both the player's and the
  // computer's are looked up by number.
  for (int i = 0; i < 8; ++i) testing::WriteAsset(assets / "Sprites" / ("Personaje" + std::to_string(i) + ".png"), png);
  Phone& p = AddPhone("alone");
  p.Open();
  Engine& e = p.engine();
  LevelManagerVsOnline* lm = p.lm();
  auto* barra = e.CreateObject("PistaTiempo")->AddComponent<Barra>();
  auto* relleno = e.CreateObject("Relleno")->AddComponent<Image>();
  barra->Content = relleno;
  barra->Maximo = LevelManagerVsOnline::TIEMPO_TURNO;
  auto* fondo = e.CreateObject("FondoTurno")->AddComponent<Image>();
  // An alpha other than 1, so the test can see that colouring the backing changes only red, green
  // and blue.
  fondo->color.a = 0.35f;
  Image* figuras[2];
  Animator* anims[2];
  for (int i = 0; i < 2; ++i) {
    GameObject* o = e.CreateObject(i == 0 ? "AvatarPuntosJugador" : "AvatarPuntosOponente");
    figuras[i] = o->AddComponent<Image>();
    anims[i] = o->AddComponent<Animator>();
    anims[i]->AddClip({"Reposo", 0, true, nullptr, ""});
    // The cheer lasts one second and goes back to Reposo by itself; the last check, three seconds
    // on, relies on that.
    anims[i]->AddClip({kPersonajeFesteja, 1.0f, false, nullptr, "Reposo"});
    anims[i]->AddTransition({"", kPersonajeFesteja, kPersonajeFesteja, "", true});
    anims[i]->defaultClip = "Reposo";
  }
  lm->screens.BarraTiempo = barra;
  lm->screens.BackGround = fondo;
  lm->screens.AvatarPuntosJugador = figuras[0];
  lm->screens.AvatarPuntosOponente = figuras[1];
  lm->screens.animPuntosJugador = anims[0];
  lm->screens.animPuntosOponente = anims[1];

  // 40 s of room: the ten in the queue before the computer comes, then the start of the match.
  ASSERT_TRUE(StepUntil([&] { return lm->vsComputer() && lm->EstadoJuego == enmEstadoJuego::Activo; }, 400));
  ASSERT_TRUE(figuras[0]->sprite && figuras[1]->sprite);
  EXPECT_EQ(figuras[0]->sprite->name, "Personaje" + std::to_string(GlobalDataManager::Instance(e).CodPersonajeOnline));
  EXPECT_EQ(figuras[1]->sprite->name, "Personaje" + std::to_string(lm->opponentCharacter()));
  // Compares the colour alone, with the alpha set to 1 as in the palette.
  auto colourOf = [](const Color& c) { return Color{c.r, c.g, c.b, 1}; };

  // This phone's turn: blue, from the left, filling with the time used.
  ASSERT_TRUE(lm->TurnoLocal());
  EXPECT_EQ(relleno->color, ui::kPlayerBlue);
  EXPECT_EQ(colourOf(fondo->color), ui::kPlayerBlue);
  EXPECT_FLOAT_EQ(fondo->color.a, 0.35f) << "the backing keeps its own transparency";
  EXPECT_EQ(relleno->fillOrigin, 0);
  Step(40);
  EXPECT_NEAR(relleno->fillAmount, lm->turnTime() / LevelManagerVsOnline::TIEMPO_TURNO, 0.02f);
  EXPECT_GT(relleno->fillAmount, 0.3f);
  EXPECT_LT(relleno->fillAmount, 0.6f);

  // Left to run out, the clock is full and the turn passes: red, from the right, empty again.
  ASSERT_TRUE(StepUntil([&] { return !lm->TurnoLocal(); }, 120));
  EXPECT_EQ(relleno->color, ui::kPlayerRed);
  EXPECT_EQ(colourOf(fondo->color), ui::kPlayerRed);
  EXPECT_EQ(relleno->fillOrigin, 1);
  Step(1);
  EXPECT_LT(relleno->fillAmount, 0.1f);

  // Whoever finds a pair makes their own character cheer; the other stays at rest.
  for (int i = 0; i < 6000 && !lm->result(); ++i) {
    // Scores before the move, so a change after the step tells who has just found a pair. The
    // clips are checked straight after, while the cheer still runs.
    const int antes[2] = {lm->scores()[0], lm->scores()[1]};
    if (p.CanMove()) {
      const auto pairs = OpenPairs(p.board()->modelo());
      ASSERT_FALSE(pairs.empty());
      // One pair, then misses, so the computer gets its turns.
      const Casilla b = lm->scores()[0] == 0 || pairs.size() == 1 ? pairs[0].second : pairs[1].first;
      p.Touch(pairs[0].first.fila, pairs[0].first.columna);
      Step(2);
      p.Touch(b.fila, b.columna);
    }
    Step(1);
    for (int k = 0; k < 2; ++k) {
      if (lm->scores()[static_cast<std::size_t>(k)] == antes[k]) continue;
      EXPECT_EQ(anims[k]->currentClip(), kPersonajeFesteja) << "player " << k;
      if (lm->scores()[static_cast<std::size_t>(1 - k)] == antes[1 - k]) {
        EXPECT_NE(anims[1 - k]->currentClip(), kPersonajeFesteja) << "player " << 1 - k;
      }
    }
    if (lm->scores()[0] > 0 && lm->scores()[1] > 0) break;
  }
  EXPECT_GT(lm->scores()[0], 0);
  EXPECT_GT(lm->scores()[1], 0) << "the computer found a pair";
  Step(30);
  EXPECT_EQ(anims[0]->currentClip(), "Reposo") << "a cheer ends";
}

}  // namespace
}  // namespace memoria
