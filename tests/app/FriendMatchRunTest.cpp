// Two real games, offscreen, matched through a real memoria-server on loopback by a private
// code: one creates the match, the other types its code on the keypad, they play it to the end,
// and both ask for a rematch, which starts a new game with the roles swapped.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "OnlinePhone.h"
#include "platform/remote/RemoteDocumentStore.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

using nlohmann::json;
using testing::Phone;
using testing::ServerProcess;
using testing::SqliteIn;
using Clock = std::chrono::steady_clock;

// The store of the server as one of the games is signed in to it (its own identity file), to
// read what that player may read, under the server's rules.
std::unique_ptr<RemoteDocumentStore> StoreAs(const Phone& phone, int port, std::string& uid) {
  std::ifstream in(phone.data / "server_identity.json");
  const auto kept = json::parse(in, nullptr, false);
  if (!kept.is_object()) return nullptr;
  uid = kept.value("uid", "");
  RemoteDocumentStore::Options options;
  options.host = "127.0.0.1";
  options.port = std::to_string(port);
  options.token = kept.value("token", "");
  return std::make_unique<RemoteDocumentStore>(options);
}

std::optional<DocSnapshot> Read(IDocumentStore& store, const std::string& path) {
  std::promise<std::optional<DocSnapshot>> done;
  store.Get(path, [&](DocResult r, DocSnapshot s) { done.set_value(r.ok() ? std::optional(s) : std::nullopt); });
  auto answer = done.get_future();
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

// The code as the creator's screen shows it ("K7M Q2D"), without its space.
std::string Code(Phone& phone) {
  std::string code;
  for (char c : phone.Text("txtCodigo"))
    if (c != ' ') code.push_back(c);
  return code;
}

// Plays `phones` until `done` holds; false after `seconds` of real time. A game plays only
// during its steps, so each of them is kept going meanwhile.
bool Until(std::initializer_list<Phone*> phones, const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    for (Phone* phone : phones) phone->Wait(0.1);
  }
  return done();
}

TEST(FriendMatchRunTest, TwoGamesMatchedByACodePlayToTheEndAndIntoARematchWithTheRolesSwapped) {
  const auto folder = testing::MakeTempDir();
  std::filesystem::create_directories(folder / "server");
  ServerProcess server(SqliteIn(folder / "server"));
  ASSERT_GT(server.port(), 0) << "the server started";
  Phone a(folder / "creator", server.url(), 31);
  Phone b(folder / "friend", server.url(), 32);
  ASSERT_TRUE(a.OpenLobby()) << a.game.errors();
  ASSERT_TRUE(b.OpenLobby()) << b.game.errors();

  // The creator is given a code; its log says the same code.
  ASSERT_TRUE(a.Tap("btnAmigo")) << "the lobby offers playing with a friend";
  ASSERT_TRUE(a.WaitFor("MenuAmigo", 10));
  ASSERT_TRUE(a.Tap("btnCrear"));
  ASSERT_TRUE(a.WaitFor("MenuAmigoCrear", 10));
  std::string code;
  ASSERT_TRUE(Until(
      {&a}, [&] { return (code = Code(a)).size() == 6; }, 30))
      << "no code shown: '" << code << "'\n"
      << a.game.errors();
  a.Shot("friend-code");
  EXPECT_TRUE(Until(
      {&a}, [&] { return a.game.errors().find("friend match code: " + code) != std::string::npos; }, 5))
      << a.game.errors();

  // The friend types it on the keypad.
  ASSERT_TRUE(b.Tap("btnAmigo"));
  ASSERT_TRUE(b.WaitFor("MenuAmigo", 10));
  ASSERT_TRUE(b.Tap("btnUnirse"));
  ASSERT_TRUE(b.WaitFor("MenuAmigoUnirse", 10));
  for (char c : code) ASSERT_TRUE(b.Tap(std::string("Tecla_") + c)) << c;
  b.Shot("friend-join");
  ASSERT_TRUE(b.Tap("btnOK"));

  // Each game thinks for itself, at the same time.
  auto playA = std::async(std::launch::async, [&] { return a.PlayMatch(300); });
  auto playB = std::async(std::launch::async, [&] { return b.PlayMatch(300); });
  const bool endedA = playA.get(), endedB = playB.get();
  ASSERT_TRUE(endedA) << a.game.errors();
  ASSERT_TRUE(endedB) << b.game.errors();
  EXPECT_GT(a.moves + b.moves, 0);
  const auto ra = a.Results(), rb = b.Results();
  EXPECT_EQ(ra.mine, rb.theirs);
  EXPECT_EQ(ra.theirs, rb.mine);
  EXPECT_EQ(std::stoi(ra.mine) + std::stoi(rb.mine), 10) << "every pair went to one of them";

  // The match as the server holds it: made by the code, between these two.
  std::string uidA, uidB;
  auto storeA = StoreAs(a, server.port(), uidA);
  auto storeB = StoreAs(b, server.port(), uidB);
  ASSERT_TRUE(storeA && storeB && !uidA.empty() && !uidB.empty());
  const auto match = Read(*storeA, "private/" + code);
  ASSERT_TRUE(match && match->exists);
  EXPECT_EQ(match->String("PlayerID"), uidA);
  EXPECT_EQ(match->String("Player2ID"), uidB);
  const std::string first = "games/" + match->String("GameID").value_or("");
  const auto firstGame = Read(*storeB, first);
  ASSERT_TRUE(firstGame && firstGame->exists) << first;
  EXPECT_EQ(firstGame->String("Player1ID"), uidA) << "the creator is the first game's player 1";
  EXPECT_EQ(firstGame->String("Player2ID"), uidB);

  // Both ask for a rematch: a new game starts between them with the roles swapped.
  ASSERT_TRUE(a.WaitFor("btnRematch", 20) && a.Tap("btnRematch")) << "the results offer a rematch";
  ASSERT_TRUE(b.WaitFor("btnRematch", 20) && b.Tap("btnRematch"));
  std::optional<DocSnapshot> asked;
  ASSERT_TRUE(Until(
      {&a, &b}, [&] { return (asked = Read(*storeA, first)) && !asked->String("RematchID").value_or("").empty(); }, 30))
      << "the first game names its rematch";
  const std::string second = "games/" + asked->String("RematchID").value_or("");
  std::optional<DocSnapshot> secondGame;
  // Started: dealt by one, begun by the other (Estado 2 and on).
  EXPECT_TRUE(Until(
      {&a, &b}, [&] { return (secondGame = Read(*storeA, second)) && secondGame->Int("Estado") >= 2; }, 60))
      << second << "\n"
      << a.game.errors() << b.game.errors();
  ASSERT_TRUE(secondGame && secondGame->exists) << second;
  EXPECT_EQ(secondGame->String("Player1ID"), uidB) << "the friend is the rematch's player 1";
  EXPECT_EQ(secondGame->String("Player2ID"), uidA);
  // Both games left their results for the new board.
  EXPECT_TRUE(Until(
      {&a, &b}, [&] { return !a.Active("GameOverUI_Online") && a.Active("Tablero"); }, 30))
      << a.game.errors();
  EXPECT_TRUE(Until(
      {&a, &b}, [&] { return !b.Active("GameOverUI_Online") && b.Active("Tablero"); }, 30))
      << b.game.errors();
  a.Shot("rematch");
  b.Shot("rematch");

  a.game.CloseInput();
  b.game.CloseInput();
  EXPECT_EQ(a.game.Wait(), 0) << a.game.errors();
  EXPECT_EQ(b.game.Wait(), 0) << b.game.errors();
}

}  // namespace
}  // namespace memoria
