// Faults on one player's link during a match, between the game's own client of the document
// store and a real memoria-server, through the fault-injecting proxy: the faulty player's
// operations always end (answered, or refused as unavailable within the request time-out: never
// a hang), the other player's link is untouched, once the link is healthy again the faulty
// player reconnects and play resumes where it was, and no move is ever applied twice.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "FaultProxy.h"
#include "protocol/Payloads.h"
#include "server/SqliteStorage.h"
#include "server/Support.h"
#include "support/RemoteStore.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using tools::Fault;
using tools::FaultProxy;
using tools::FaultSettings;
using Clock = std::chrono::steady_clock;

constexpr auto kRequestTimeout = std::chrono::milliseconds(1500);
constexpr auto kReconnectDelay = std::chrono::milliseconds(100);
// The longest any operation may take to end, fault or not: the time-out and a margin.
constexpr auto kBound = std::chrono::milliseconds(6000);

// An update whose completion is waited for no longer than kBound.
struct Timed {
  bool ended = false;
  DocResult result;
  std::chrono::milliseconds took{};
};
Timed UpdateWithin(IDocumentStore& store, const std::string& path, DocFields fields) {
  auto promise = std::make_shared<std::promise<DocResult>>();
  auto future = promise->get_future();
  const auto start = Clock::now();
  store.Update(path, std::move(fields), [promise](DocResult r) { promise->set_value(std::move(r)); });
  Timed out;
  out.ended = future.wait_for(kBound) == std::future_status::ready;
  out.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (out.ended) out.result = future.get();
  return out;
}

struct Row {
  const char* name;
  FaultSettings fault;
  bool answered;  // the move made under the fault is answered (else refused as unavailable)
};

// Move n of the first player: pair n of the paired board (cells 2n-2 and 2n-1, column by column,
// five rows), which keeps the turn; 0 for a document that holds no such move.
protocol::datJugada PairMove(std::int64_t n) {
  const int k = int(2 * (n - 1));
  return {0, k % 5, k / 5, (k + 1) % 5, (k + 1) / 5, 1};
}
std::int64_t MoveNumber(const DocSnapshot& snapshot) {
  const auto move = protocol::DecodeJugada(snapshot.String("Jugada").value_or(""));
  return move ? (move->C1 * 5 + move->F1) / 2 + 1 : 0;
}

struct MatchFaultTest : ::testing::TestWithParam<Row> {
  std::filesystem::path dir = MakeTempDir();
};

TEST_P(MatchFaultTest, EndsByTheRulesNeverHangsNeverAppliesAMoveTwice) {
  const Row row = GetParam();
  TestServer server(std::make_shared<server::SqliteStorage>((dir / "db").string(), false));
  FaultProxy proxy({0, "127.0.0.1", server.port(), 60});
  proxy.Start();
  const Identity first = SignIn(server.port()), second = SignIn(server.port());
  // The first player's link goes through the proxy.
  auto faulty = StoreOn(proxy.Port(), first.token, kRequestTimeout, kReconnectDelay);
  auto healthy = StoreOn(server.port(), second.token, kRequestTimeout, kReconnectDelay);

  // The match: the first player waits in the queue, the second claims it and deals.
  const std::string entry = "matchmaking/" + first.uid;
  ASSERT_TRUE(SetNow(*faulty, entry, QueueEntry(first.uid, 2)).ok());
  const auto key = NewGameKey();
  auto claimed = std::make_shared<std::atomic<bool>>();
  ASSERT_TRUE(TransactNow(*healthy, JoinBody(entry, second.uid, key, claimed)).ok());
  ASSERT_TRUE(*claimed);
  const std::string game = "games/" + key;
  ASSERT_TRUE(UpdateNow(*healthy, game,
                        {{"O", second.uid}, {"D", first.uid}, {"Estado", std::int64_t(1)}, {"EP2", std::int64_t(1)},
                         {"Tablero", PairedBoard()}})
                  .ok());
  ASSERT_TRUE(UpdateNow(*faulty, game,
                        {{"O", first.uid}, {"D", second.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                         {"EP1", std::int64_t(1)}})
                  .ok());
  // Both players listen to the match, as the game does: the healthy one on its untouched link,
  // the faulty one on the link the fault hits (its listener must come back with the link).
  Collector seen, faultySeen;
  auto listening = healthy->Listen(game, seen.Callback());
  auto faultyListening = faulty->Listen(game, faultySeen.Callback());
  seen.WaitFor(1);
  faultySeen.WaitFor(1);

  // The first player's moves, each the next pair of the board (a pair keeps the turn, and one
  // left unplayed by a lost write stays playable). Each acknowledged one must be there exactly
  // once. The board's tenth pair would end the match: nine attempts at most.
  std::int64_t acknowledged = 0, unknown = 0;
  auto move = [&](IDocumentStore& store) {
    const std::int64_t n = acknowledged + unknown + 1;
    if (n > 9) {
      ADD_FAILURE() << row.name << ": more attempts than the board has pairs";
      return Timed{true, DocResult{}, {}};  // ends the retries; the test has failed already
    }
    Timed t = UpdateWithin(store, game,
                           {{"O", first.uid}, {"D", second.uid}, {"Turno", std::int64_t(0)}, {"Estado", std::int64_t(2)},
                            {"Jugada", protocol::Encode(PairMove(n))}});
    EXPECT_TRUE(t.ended) << row.name << ": a move never ended (" << t.took.count() << " ms)";
    if (t.ended && t.result.ok()) ++acknowledged;
    else ++unknown;
    return t;
  };
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(move(*faulty).result.ok()) << "moves before the fault";

  proxy.Set(row.fault);
  // The proxy looks at its live links every 20 ms: let the fault reach this one first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Timed under = move(*faulty);
  EXPECT_TRUE(under.ended);
  if (row.answered) EXPECT_TRUE(under.result.ok()) << row.name << ": " << under.result.message;
  else EXPECT_EQ(under.result.status, DocStatus::Unavailable) << row.name << ": " << under.result.message;
  EXPECT_LE(under.took, kBound);
  // The other player's link is untouched: it reads and writes as before, within its time-out.
  EXPECT_TRUE(GetNow(*healthy, game).first.ok());
  const auto otherStart = Clock::now();
  const DocResult other = SetNow(*healthy, "matchmaking/" + second.uid, QueueEntry(second.uid, 4));
  EXPECT_TRUE(other.ok()) << row.name << ": the other player's write: " << other.message;
  EXPECT_LT(Clock::now() - otherStart, kRequestTimeout) << row.name;

  // The link heals: the first player is back and play resumes.
  proxy.Set({});
  Timed resumed;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  do {
    resumed = move(*faulty);
  } while (!resumed.result.ok() && Clock::now() < deadline);
  EXPECT_TRUE(resumed.result.ok()) << row.name << ": no move got through after the link healed";

  const auto [result, doc] = GetNow(*healthy, game);
  ASSERT_TRUE(result.ok());
  const std::int64_t last = MoveNumber(doc);
  // The last acknowledged move is the document's latest; a move of unknown fate may or may not
  // have been applied, but none twice: the server counts one version per applied write.
  EXPECT_EQ(last, acknowledged + unknown) << "the latest move is the last one made";
  const std::int64_t writesAfterDeal = doc.version - seen.Seen().front().version;
  EXPECT_GE(writesAfterDeal, acknowledged);
  EXPECT_LE(writesAfterDeal, acknowledged + unknown) << "no move applied twice";

  // What each player saw: the healthy one every applied move once, in order, the last one
  // last; the faulty one, its listener back, the same latest document; and both read the same.
  auto caughtUp = [&](Collector& c) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      const auto got = c.Seen();
      if (!got.empty() && got.back().version >= doc.version) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return c.Seen();
  };
  const auto healthySaw = caughtUp(seen), faultySaw = caughtUp(faultySeen);
  ASSERT_FALSE(healthySaw.empty());
  EXPECT_EQ(static_cast<std::int64_t>(healthySaw.size()) - 1, writesAfterDeal) << row.name << ": one snapshot per applied move";
  for (std::size_t i = 1; i < healthySaw.size(); ++i) {
    EXPECT_EQ(healthySaw[i].version, healthySaw[i - 1].version + 1) << row.name << ": snapshot " << i;
    EXPECT_GT(MoveNumber(healthySaw[i]), MoveNumber(healthySaw[i - 1])) << row.name << ": snapshot " << i;
  }
  EXPECT_EQ(MoveNumber(healthySaw.back()), last) << row.name;
  ASSERT_FALSE(faultySaw.empty());
  EXPECT_EQ(faultySaw.back().version, doc.version) << row.name << ": the faulty player's listener is back";
  EXPECT_EQ(MoveNumber(faultySaw.back()), last) << row.name;
  for (std::size_t i = 1; i < faultySaw.size(); ++i)
    EXPECT_GE(faultySaw[i].version, faultySaw[i - 1].version) << row.name << ": never an older snapshot after a newer one";
  const auto [faultyRead, faultyDoc] = GetNow(*faulty, game);
  ASSERT_TRUE(faultyRead.ok()) << row.name << ": " << faultyRead.message;
  EXPECT_EQ(faultyDoc.version, doc.version) << row.name << ": both players read the same match";
  EXPECT_EQ(faultyDoc.String("Jugada"), doc.String("Jugada")) << row.name;

  RecordProperty("acknowledged", static_cast<int>(acknowledged));
  RecordProperty("unknown", static_cast<int>(unknown));
  std::cout << "[ fault ] " << row.name << ": move under the fault "
            << (!under.ended ? std::string("never ended")
                : under.result.ok() ? std::string("answered")
                                    : "refused (" + under.result.message + ")")
            << " in " << under.took.count()
            << " ms; acknowledged " << acknowledged << ", unknown fate " << unknown << ", applied "
            << writesAfterDeal << "; the other player saw " << healthySaw.size() - 1 << " moves, the faulty one "
            << faultySaw.size() - 1 << " snapshots after the deal; both read move " << last << " at version "
            << doc.version << "\n";
  proxy.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MatchFaultTest,
    ::testing::Values(Row{"Delay", {Fault::Delay, 300, 0}, true},
                      Row{"Drop", {Fault::Drop, 0, 0}, false},
                      Row{"CutMidMessage", {Fault::Cut, 0, 5}, false},
                      Row{"StallReads", {Fault::StallReads, 0, 0}, false},
                      Row{"BlackHole", {Fault::BlackHole, 0, 0}, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace memoria::testing
