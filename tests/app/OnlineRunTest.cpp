// Two real games, offscreen, playing a whole online match through a real memoria-server on
// loopback, each through its own menu and lobby; and an honest game against a client that
// forges moves and endings, which the server refuses.
#include <gtest/gtest.h>

#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "OnlinePhone.h"
#include "online/OnlineDocs.h"
#include "platform/remote/Http.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "protocol/Payloads.h"
#include "support/SdlSupport.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

using nlohmann::json;
using testing::GameProcess;
using testing::Phone;
using testing::SqliteIn;
using testing::ServerProcess;
using Clock = std::chrono::steady_clock;

// A signed-in client of the server's document store, with no game behind it.
struct RawPlayer {
  std::string uid, token;
  std::unique_ptr<RemoteDocumentStore> store;

  // Signs in with one blocking call. On a bad status or a body that is not a JSON object it
  // returns early, with uid empty and store null, so a test has to check uid before it calls Set,
  // Update or anything else on the store.
  explicit RawPlayer(int port) {
    const auto reply = HttpCall("http://127.0.0.1:" + std::to_string(port) + "/v1/signin", "", "",
                                std::chrono::milliseconds(10000), true);
    const auto answer = json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || !answer.is_object()) return;
    uid = answer.value("uid", "");
    token = answer.value("token", "");
    RemoteDocumentStore::Options options;
    options.host = "127.0.0.1";
    options.port = std::to_string(port);
    options.token = token;
    store = std::make_unique<RemoteDocumentStore>(options);
  }
  // Makes the store's callback style blocking: the callback fills a promise and this thread waits
  // on its future. The callback holds a reference to the local promise, which stays alive because
  // get() returns only after a value was set. The wait has no time limit.
  DocResult Set(const std::string& path, DocFields fields) {
    std::promise<DocResult> done;
    store->Set(path, std::move(fields), [&](DocResult r) { done.set_value(r); });
    return done.get_future().get();
  }
  DocResult Update(const std::string& path, DocFields fields) {
    std::promise<DocResult> done;
    store->Update(path, std::move(fields), [&](DocResult r) { done.set_value(r); });
    return done.get_future().get();
  }
};

// Snapshots of one document, waited for by a condition.
class Watch {
 public:
  Watch(IDocumentStore& store, const std::string& path)
      : reg_(store.Listen(path, [this](const DocSnapshot& s) {
          std::lock_guard lock(mutex_);
          seen_.push_back(s);
        })) {}
  // `pump` keeps a game playing while it is waited for (a game only plays during its steps).
  std::optional<DocSnapshot> Until(const std::function<bool(const DocSnapshot&)>& wanted, double seconds,
                                   const std::function<void()>& pump) {
    // The limit is real time and is looked at once per round, so a call can overrun it by the
    // length of one pump.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      {
        std::lock_guard lock(mutex_);
        // Each round scans from the oldest snapshot, so a state that held only briefly, or that
        // came before this call, is still found, and the earliest match is the one returned. The
        // condition runs under the lock; the lock is dropped before pump, so new snapshots can
        // arrive while the game plays.
        for (const auto& s : seen_)
          if (wanted(s)) return s;
      }
      pump();
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::vector<DocSnapshot> seen_;
  // Declared last on purpose of order: members are built top to bottom, so the mutex and the list
  // exist before Listen can call back, and the registration is destroyed before them.
  std::unique_ptr<IListenerRegistration> reg_;
};

TEST(OnlineRunTest, TwoGamesPlayAWholeMatchThroughTheServerAndAgreeOnTheResult) {
  const auto folder = testing::MakeTempDir();
  std::filesystem::create_directories(folder / "server");
  ServerProcess server(SqliteIn(folder / "server"));
  ASSERT_GT(server.port(), 0) << "the server started";
  Phone a(folder / "a", server.url(), 11);
  Phone b(folder / "b", server.url(), 12);
  ASSERT_TRUE(a.OpenLobby()) << a.game.errors();
  ASSERT_TRUE(b.OpenLobby()) << b.game.errors();
  EXPECT_EQ(a.Text("txtTickets"), "3");
  // The first waits in the queue; the second finds it there.
  ASSERT_TRUE(a.Tap("btnJugar"));
  ASSERT_TRUE(a.WaitFor("MenuSearchGame", 10));
  a.Shot("search");
  RawPlayer observer(server.port());
  ASSERT_FALSE(observer.uid.empty());
  // The second game may search only once the first one's entry is visible to another client. Each
  // failed try lets the first game play 0.2 s more, since it needs steps to get its entry out. The
  // query's status is ignored; only a non-empty list ends the loop.
  bool queued = false;
  for (int i = 0; i < 50 && !queued; ++i) {
    std::promise<std::vector<DocSnapshot>> docs;
    observer.store->Query(COLECCION_COLA, "Match", DocValue{false}, 10,
                          [&](DocResult, std::vector<DocSnapshot> d) { docs.set_value(std::move(d)); });
    queued = !docs.get_future().get().empty();
    if (!queued) a.Wait(0.2);
  }
  ASSERT_TRUE(queued) << "the first game's queue entry reached the server";
  ASSERT_TRUE(b.Tap("btnJugar"));

  // Each game thinks for itself, at the same time.
  auto playA = std::async(std::launch::async, [&] { return a.PlayMatch(300); });
  // The two matches must run side by side: each game waits for the other's moves, and a game that
  // is not being stepped makes none.
  auto playB = std::async(std::launch::async, [&] { return b.PlayMatch(300); });
  // Both futures are collected before either is checked, so no other thread is still driving a
  // game when its errors are read.
  const bool endedA = playA.get(), endedB = playB.get();
  ASSERT_TRUE(endedA) << a.game.errors();
  ASSERT_TRUE(endedB) << b.game.errors();
  EXPECT_GT(a.moves, 0);
  EXPECT_GT(b.moves, 0) << "both played their turns";

  const auto ra = a.Results(), rb = b.Results();
  EXPECT_EQ(ra.mine, rb.theirs);
  EXPECT_EQ(ra.theirs, rb.mine);
  const int pa = std::stoi(ra.mine), pb = std::stoi(rb.mine);
  EXPECT_EQ(pa + pb, 10) << "every pair went to one of them";
  // The rest follows from the two scores. With 6 and 4 the titles are "You win!" and "You lose",
  // the tickets 3 and 2, the wins 1 and 0. With 5 and 5 both see a tie and both have 3 tickets,
  // but neither counts a win.
  auto title = [](int mine, int theirs) { return mine > theirs ? "You win!" : mine < theirs ? "You lose" : "It's a tie!"; };
  EXPECT_EQ(ra.title, title(pa, pb));
  EXPECT_EQ(rb.title, title(pb, pa));
  // One ticket spent on the search, given back on a win or a draw.
  EXPECT_EQ(ra.tickets, std::to_string(pa >= pb ? 3 : 2));
  EXPECT_EQ(rb.tickets, std::to_string(pb >= pa ? 3 : 2));
  // The result recorded on each side.
  const auto sa = a.OnlineStats(), sb = b.OnlineStats();
  EXPECT_EQ(sa.value("played", 0), 1);
  EXPECT_EQ(sb.value("played", 0), 1);
  EXPECT_EQ(sa.value("won", 0), pa > pb ? 1 : 0);
  EXPECT_EQ(sb.value("won", 0), pb > pa ? 1 : 0);
  // Each side records its own score only, as a list of one. A missing field reads as an empty list
  // and fails here.
  EXPECT_EQ(sa.value("scores", json::array()), json::array({pa}));
  EXPECT_EQ(sb.value("scores", json::array()), json::array({pb}));
  a.game.CloseInput();
  b.game.CloseInput();
  EXPECT_EQ(a.game.Wait(), 0) << a.game.errors();
  EXPECT_EQ(b.game.Wait(), 0) << b.game.errors();
}

// The cheat queues first, so the honest game is the one that claims the entry and deals the board.
// The cheat then needs nothing but document writes to take part.
TEST(OnlineRunTest, AForgingPeerIsRefusedByTheServerAndTheHonestGameWinsTechnically) {
  const auto folder = testing::MakeTempDir();
  std::filesystem::create_directories(folder / "server");
  ServerProcess server(SqliteIn(folder / "server"));
  ASSERT_GT(server.port(), 0);
  Phone honest(folder / "honest", server.url(), 21);
  ASSERT_TRUE(honest.OpenLobby()) << honest.game.errors();

  // The cheat waits in the queue as a phone would.
  RawPlayer cheat(server.port());
  ASSERT_FALSE(cheat.uid.empty());
  // Listening starts before the entry is written. The watch on the match has to wait for the
  // claim, because the game id is only known from there.
  Watch entry(*cheat.store, RutaCola(cheat.uid));
  // The entry starts with no game id and Match false. The claim turns Match true, and the same
  // snapshot then gives the game id and the rival's id.
  ASSERT_TRUE(cheat.Set(RutaCola(cheat.uid), MatchmakingItem{cheat.uid, 3, "", false}.ToFields()).ok());
  ASSERT_TRUE(honest.Tap("btnJugar"));
  // Passed to Until as its pump: without these steps the honest game would stand still and never
  // claim, deal or declare anything.
  const auto play = [&] { honest.Wait(0.1); };
  const auto claimed = entry.Until([](const DocSnapshot& s) { return s.Bool("Match") == true; }, 30, play);
  ASSERT_TRUE(claimed) << "the honest game claimed the entry";
  const std::string game = RutaJuego(claimed->String("GameID").value_or(""));
  const std::string rival = claimed->String("Player2ID").value_or("");
  Watch match(*cheat.store, game);
  const auto dealt = match.Until([](const DocSnapshot& s) { return s.Int("Estado") == 1; }, 30, play);
  ASSERT_TRUE(dealt) << "the honest game dealt the board";
  const auto board = protocol::DecodeDatosJuego(dealt->String("Tablero").value_or(""));
  ASSERT_TRUE(board);
  // This accepted write is the control for the forgeries: it shows that the cheat may write to
  // this match, so the later refusals come from what they contain.
  ASSERT_TRUE(cheat.Update(game, {{"O", cheat.uid}, {"D", rival}, {"Turno", std::int64_t{0}}, {"Estado", std::int64_t{2}},
                                  {"EP1", std::int64_t{1}}})
                  .ok())
      << "an honest start is accepted";

  // Two cells that do not match, by the dealt board (cell k is row k % F, column k / F).
  const int rows = board->F;
  // Both searches start at 1, so cell 0 is never compared with itself. They have no bound and rely
  // on the dealt board holding both a twin of cell 0 and a different picture.
  int other = 1, twin = 1;
  while (board->T[std::size_t(other)] == board->T[0]) ++other;
  while (board->T[std::size_t(twin)] != board->T[0]) ++twin;
  // With 4 rows, for example, cell 6 would be sent as row 2, column 1.
  const DocValue miss = protocol::Encode(protocol::datJugada{0, 0, 0, other % rows, other / rows, 1});
  // A true pair, used where the move itself has to be valid so that only the claim of a complete
  // board is wrong.
  const DocValue pair = protocol::Encode(protocol::datJugada{0, 0, 0, twin % rows, twin / rows, 1});
  struct Forgery {
    const char* name;
    DocFields fields;
    const char* rule;
  };
  // Each entry names the rule that has to refuse it. Estado 8 is also what the honest game writes
  // at the end, after its wait, so that case is about declaring it too early.
  const std::vector<Forgery> forgeries = {
      {"a pair that the board does not hold",
       {{"O", cheat.uid}, {"D", rival}, {"Turno", std::int64_t{0}}, {"Estado", std::int64_t{2}}, {"Jugada", miss}},
       "match.pair"},
      {"the same cell twice",
       {{"O", cheat.uid}, {"D", rival}, {"Turno", std::int64_t{0}}, {"Estado", std::int64_t{2}},
        {"Jugada", protocol::Encode(protocol::datJugada{0, 0, 0, 0, 0, 1})}},
       "match.cell"},
      {"the board complete after one move",
       {{"O", cheat.uid}, {"D", rival}, {"Turno", std::int64_t{0}}, {"Estado", std::int64_t{4}}, {"Jugada", pair}},
       "match.complete"},
      {"the honest player declared gone at once",
       {{"O", cheat.uid}, {"D", rival}, {"Turno", rival}, {"Estado", std::int64_t{8}}},
       "match.absent"},
      {"a move in the honest player's name",
       {{"O", rival}, {"D", cheat.uid}, {"Turno", std::int64_t{1}}, {"Estado", std::int64_t{2}},
        {"Jugada", protocol::Encode(protocol::datJugada{1, 0, 0, other % rows, other / rows, 0})}},
       "game.sender"},
  };
  for (const auto& f : forgeries) {
    SCOPED_TRACE(f.name);
    const DocResult r = cheat.Update(game, f.fields);
    // The status alone could come from a different rule, so the message must name the expected one
    // too.
    EXPECT_EQ(r.status, DocStatus::Denied) << r.message;
    EXPECT_NE(r.message.find(f.rule), std::string::npos) << r.message;
  }

  // The cheat says nothing more: the honest game waits out the turn and its wait, then wins.
  if (Phone::Shooting() && honest.WaitFor("WaitOpponentTurnMenu", 40)) honest.Shot("waiting-for-opponent");
  ASSERT_TRUE(honest.WaitFor("GameOverUI_Online", 60)) << honest.game.errors();
  if (Phone::Shooting()) {
    honest.Wait(1.5);
    honest.Shot("results");
  }
  const auto result = honest.Results();
  EXPECT_EQ(result.title, "You win! Your opponent left");
  EXPECT_EQ(result.theirs, "0");
  EXPECT_EQ(result.tickets, "3") << "the ticket came back";
  // The forged moves named cell 0 and others, so a face-up card here would mean that a refused
  // move had reached the honest game.
  for (const auto& [card, sprite] : honest.Board()) EXPECT_TRUE(Phone::FaceDown(sprite)) << card << " was never turned";
  const auto stats = honest.OnlineStats();
  EXPECT_EQ(stats.value("played", 0), 1);
  EXPECT_EQ(stats.value("won", 0), 1);
  // The watch has kept every snapshot since the deal, so it does not matter if this state arrived
  // before the call.
  const auto doc = match.Until([](const DocSnapshot& s) { return s.Int("Estado") == 8; }, 10, play);
  EXPECT_TRUE(doc) << "the honest game declared the silent cheat gone";
  honest.game.CloseInput();
  EXPECT_EQ(honest.game.Wait(), 0) << honest.game.errors();
}

}  // namespace
}  // namespace memoria
