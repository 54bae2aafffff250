/*
 * Drives the computer player with scripted random draws, so that each choice it makes can be
 * foreseen. It keeps a memory of cells, filled by the cards it is shown and the pairs it is told
 * of, and for each card of a move one draw decides whether it trusts that memory or picks an
 * unseen cell. The order of calls matters: the turn flag is set first, then the first card is
 * asked for and shown to it, then the second. The last test leaves the script aside and plays
 * whole games on the rules model.
 */
#include <gtest/gtest.h>

#include <random>

#include "ScriptedRandom.h"
#include "board/Deal.h"
#include "board/EngineRandomSource.h"
#include "board/JugadorBot.h"
#include "engine/Log.h"
#include "support/RecordingServices.h"

namespace memoria {
namespace {

struct JugadorBotTest : ::testing::Test {
  // The random source, the log and the crash recorder stand before the bot because members are
  // initialised in this order and the bot is built from them.
  std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
  Logger log;
  std::shared_ptr<RecordingAnalytics> crash = std::make_shared<RecordingAnalytics>();
  JugadorBot bot{2, 3, random, log, crash};  // 2 rows, 3 columns

  void SetUp() override { log.SetSink(nullptr); }
  // Remembers cards as if the computer turned them itself (no draw).
  void Seen(std::initializer_list<std::tuple<int, int, int>> cards) {
    // On its own turn the bot stores a card without a draw, so the scripted values stay free for
    // GetJugada. The old flag is put back; going back to false also sets parSeguido to 0.
    const bool turno = bot.TurnoBot();
    bot.SetTurnoBot(true);
    for (const auto& [f, c, code] : cards) bot.GuardarCarta(f, c, code);
    bot.SetTurnoBot(turno);
  }
  // Leftover draws fail the test, so each script also fixes how many draws the bot makes.
  void TearDown() override {
    EXPECT_TRUE(random->ranges.empty()) << "a scripted draw was not used";
    EXPECT_TRUE(random->values.empty()) << "a scripted draw was not used";
  }
};

TEST_F(JugadorBotTest, SightingsOnThePlayersTurnAreKeptWithProbabilityPointEight) {
  // The limit itself still counts as kept: 0.8 stores the card, 0.81 does not.
  random->values = {0.8f, 0.81f};
  bot.GuardarCarta(0, 0, 5);
  ASSERT_TRUE(bot.Cartas(0, 0));
  EXPECT_EQ(bot.Cartas(0, 0)->codigo, 5);
  bot.GuardarCarta(0, 0, 9);  // overlooked: the older memory stays
  EXPECT_EQ(bot.Cartas(0, 0)->codigo, 5);
  bot.SetTurnoBot(true);
  bot.GuardarCarta(1, 2, 7);  // its own turn: always kept, no draw
  // Cartas takes the column first, while GuardarCarta and ParEncontrado take the row first.
  EXPECT_EQ(bot.Cartas(2, 1)->codigo, 7);
  EXPECT_EQ(bot.Cartas(2, 1)->fila, 1);
  EXPECT_EQ(bot.Cartas(2, 1)->columna, 2);
}

TEST_F(JugadorBotTest, PairsFoundAreMarkedAndCountedOnlyOnTheComputersTurn) {
  bot.ParEncontrado(0, 1, 1, 2);
  ASSERT_TRUE(bot.Cartas(1, 0));
  EXPECT_TRUE(bot.Cartas(1, 0)->matchFound);
  // Nothing was remembered of this cell, so its entry has code 0, which is also the code of a real
  // motif. Only matchFound tells the two apart.
  EXPECT_EQ(bot.Cartas(1, 0)->codigo, 0);
  EXPECT_TRUE(bot.Cartas(2, 1)->matchFound);
  EXPECT_EQ(bot.parSeguido, 0);
  bot.SetTurnoBot(true);
  bot.ParEncontrado(0, 0, 1, 0);
  // The same pair again: calls are counted, not different pairs.
  bot.ParEncontrado(0, 0, 1, 0);
  EXPECT_EQ(bot.parSeguido, 2);
  bot.SetTurnoBot(true);  // the same value: no reset
  EXPECT_EQ(bot.parSeguido, 2);
  bot.SetTurnoBot(false);
  EXPECT_EQ(bot.parSeguido, 0);
}

TEST_F(JugadorBotTest, TrustFallsWithEachPairFoundInTheTurn) {
  struct Case {
    int pairsThisTurn;
    float draw;
    bool trusts;
  };
  // The draws lie close on both sides of 0.7, 0.49 and 0.343, that is 0.7 multiplied by itself
  // once more for each pair already found in the turn.
  const Case cases[] = {{0, 0.69f, true}, {0, 0.71f, false}, {1, 0.48f, true},
                        {1, 0.50f, false}, {2, 0.34f, true}, {2, 0.35f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pairsThisTurn << " pairs, draw " << c.draw);
    auto r = std::make_shared<ScriptedRandom>();
    JugadorBot b(2, 3, r, log, crash);
    b.SetTurnoBot(true);
    b.GuardarCarta(0, 0, 4);
    b.GuardarCarta(1, 1, 4);  // a known pair
    // Reporting the same two cells each time is enough to raise the count, and column 2 lies
    // behind the cells this test expects as answers.
    for (int k = 0; k < c.pairsThisTurn; ++k) b.ParEncontrado(0, 2, 1, 2);
    r->values = {c.draw};
    if (!c.trusts) r->ranges = {0};  // the unseen pick: the first unseen cell, [0, 1]
    const JugadaBot first = b.GetJugada(1);
    // When it trusts, the scan meets (0, 0) first and completes the pair at (1, 1), and the
    // completing card is the one played first. Otherwise index 0 of the unseen cells is (1, 0).
    EXPECT_EQ(first, c.trusts ? (JugadaBot{1, 1}) : (JugadaBot{1, 0}));
    EXPECT_TRUE(r->values.empty() && r->ranges.empty());
  }
}

TEST_F(JugadorBotTest, AKnownPairIsPlayedInFullWhenTheFirstDrawTrustsMemory) {
  // Scan order is column by column, bottom row first: (0,0)=3, (1,0)=5, (0,1)=5 completes 5.
  Seen({{0, 0, 3}, {1, 0, 5}, {0, 1, 5}, {1, 1, 3}});
  // The second value has no influence on the answer, but it is drawn all the same.
  random->values = {0.1f, 0.99f};
  EXPECT_EQ(bot.GetJugada(1), (JugadaBot{0, 1}));
  EXPECT_EQ(bot.parFila, 1);
  EXPECT_EQ(bot.parColumna, 0);
  EXPECT_EQ(bot.GetJugada(2), (JugadaBot{1, 0}));  // planned partner, whatever the second draw
}

TEST_F(JugadorBotTest, UnseenPicksDrawAmongUnknownCellsInScanOrder) {
  Seen({{0, 0, 3}, {1, 1, 8}});
  random->values = {0.99f};
  random->ranges = {2};  // unseen: (1,0), (0,1), (0,2), (1,2)
  EXPECT_EQ(bot.GetJugada(1), (JugadaBot{0, 2}));
  // The exclusive upper bound is the number of unseen cells: six less the two remembered.
  EXPECT_EQ(random->rangesAsked, (std::vector<std::pair<int, int>>{{0, 4}}));
  EXPECT_EQ(bot.primeraCartaF, 0);
  EXPECT_EQ(bot.primeraCartaC, 2);
  // No partner is planned after a random pick. The second card has to be looked for from the first
  // card's cell, which is why that cell is kept.
  EXPECT_EQ(bot.parFila, -1);
}

TEST_F(JugadorBotTest, TheSecondCardComesFromMemoryWhereverThePartnerLies) {
  Seen({{1, 2, 6}, {0, 0, 1}});
  random->values = {0.99f, 0.2f};
  random->ranges = {2};  // unseen: (1,0), (0,1), (1,1), (0,2) -> (1,1)
  EXPECT_EQ(bot.GetJugada(1), (JugadaBot{1, 1}));
  Seen({{1, 1, 6}});  // the caller turns it; the computer remembers its own card
  EXPECT_EQ(bot.GetJugada(2), (JugadaBot{1, 2}));  // same row

  // Untrusting: an unseen card, never the first card, which is remembered.
  random->values = {0.99f, 0.99f};
  // Three cells are unseen now, (1, 0), (0, 1) and (0, 2), and index 0 is the first. Once that
  // card is remembered, index 0 means (0, 1). The two sixes known by now are passed over because
  // both draws are too high to trust memory.
  random->ranges = {0, 0};
  EXPECT_EQ(bot.GetJugada(1), (JugadaBot{1, 0}));
  Seen({{1, 0, 2}});
  EXPECT_EQ(bot.GetJugada(2), (JugadaBot{0, 1}));
}

TEST_F(JugadorBotTest, WhenEveryCellIsSeenAnUntrustingPickTakesTheFirstUnmatchedCard) {
  Seen({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0, 2, 5}, {1, 2, 6}});
  bot.ParEncontrado(0, 0, 1, 2);
  // Only trust draws are scripted: with no unseen cell left, the bot falls back on the scan order
  // and asks for no range. It passes over (0, 0), which is matched.
  random->values = {0.99f, 0.99f};
  EXPECT_EQ(bot.GetJugada(1), (JugadaBot{1, 0}));
  EXPECT_EQ(bot.GetJugada(2), (JugadaBot{0, 1}));  // skips the first card's own cell
}

TEST_F(JugadorBotTest, NoUnmatchedCardLeftAnswersMinusOneWithBothMessages) {
  LogCapture capture(log);
  bot.ParEncontrado(0, 0, 1, 0);
  bot.ParEncontrado(0, 1, 1, 1);
  bot.ParEncontrado(0, 2, 1, 2);
  // This draw is low enough to trust memory, where all six entries share code 0. They would look
  // like a known pair if matched cells were not left out.
  random->values = {0.5f};
  EXPECT_EQ(bot.GetJugada(1), (JugadaBot{-1, -1}));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "BOT - error en seleccion de carta"));
  EXPECT_EQ(crash->nonFatals, std::vector<std::string>{"Error en jugada bot"});
}

// Whole games against the computer on the rules alone, fed only what the rules report: every
// card the computer asks for is one the rules accept, and every game ends.
TEST(JugadorBotPartidaTest, PlaysWholeGamesOnTheRulesModel) {
  int paresBot = 0, paresJugador = 0;
  for (std::uint64_t semilla = 1; semilla <= 12; ++semilla) {
    SCOPED_TRACE(semilla);
    // The deal, the bot's draws and the player's picks all start from semilla, so a game that
    // fails can be played again.
    Random azar(semilla);
    EngineRandomSource fuente(azar);
    ModeloTablero m(GenerarTablero(4, 4, fuente), 2);
    Logger log;
    log.SetSink(nullptr);
    auto crash = std::make_shared<RecordingAnalytics>();
    JugadorBot bot(4, 4, std::make_shared<EngineRandomSource>(azar), log, crash);
    std::mt19937 persona(static_cast<std::uint32_t>(semilla));  // player 0 turns cards at random
    int jugadas = 0;
    // The limit turns a game that never ends into a failure of the Completo check below instead of
    // a hang.
    while (!m.Completo() && ++jugadas < 200) {
      const bool turnoBot = m.jugadorActual() == 1;
      // Set before each move. Repeating the same value keeps the count of pairs, so the bot trusts
      // its memory less as its turn goes on.
      bot.SetTurnoBot(turnoBot);
      for (int nro = 1; nro <= 2; ++nro) {
        Casilla c;
        if (turnoBot) {
          const JugadaBot j = bot.GetJugada(nro);
          c = {j.fila, j.columna};
          ASSERT_TRUE(m.Seleccionable(c.fila, c.columna)) << "carta " << nro << " en " << c.fila << "," << c.columna;
        } else {
          std::vector<Casilla> libres;
          for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
              if (m.Seleccionable(y, x)) libres.push_back({y, x});
          c = libres[persona() % libres.size()];
        }
        // The bot is shown the cards of both players. On its own move this must happen before the
        // second card is asked for, since the partner is found by the code of the first.
        bot.Observar(m.Seleccionar(c.fila, c.columna));
      }
      const Jugada j = m.Resolver();
      bot.Observar(j);
      if (j.tipo == TipoJugada::Par) (j.jugador == 1 ? paresBot : paresJugador) += 1;
      if (j.tipo == TipoJugada::Fallo) {
        // Only a miss passes the turn, after the two cards have been turned back. After a pair the
        // same player moves again.
        m.TerminarFallo();
        m.PasarTurno();
      }
    }
    EXPECT_TRUE(m.Completo());
    // Sixteen cards make eight pairs, at one point each between the two players.
    EXPECT_EQ(m.Jugador()[0].Puntos + m.Jugador()[1].Puntos, 8);
    EXPECT_TRUE(crash->nonFatals.empty());
  }
  // Compared over the 96 pairs of all twelve games, so that one game that goes the player's way
  // does not decide.
  EXPECT_GT(paresBot, paresJugador) << "a memory beats turning cards at random";
}

}  // namespace
}  // namespace memoria
