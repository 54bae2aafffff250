#pragma once
// Playing with a friend by a code: one side creates a private match on the server and waits
// with its code until the friend joins, cancels or the code expires; the other types the code
// and joins. Either way it ends in a game both then play as any online match, the creator as
// player 0 (it waits for the deal), the friend as player 1 (it deals).
//
// Plain state, no engine: the store's answers are handed to the main thread through `main`
// (run at once without one) and dropped once this object is gone; time comes from `clock`
// (seconds, steady). A code arriving for a match nobody waits for any more is cancelled.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/DocumentStore.h"

namespace memoria {

class MainThreadQueue;

inline constexpr std::string_view kFriendCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kFriendCodeLength = 6;

// A typed code as the server reads it: upper case, spaces and dashes left out; nullopt when it
// holds anything outside the alphabet or is not six characters long.
std::optional<std::string> NormalizeFriendCode(std::string_view typed);
// One typed character as it goes into a code ('k' -> 'K'); nullopt for one that has no place
// in a code (a look-alike such as 0, O, 1, I, L, or a space or dash, which are left out).
std::optional<char> FriendCodeChar(char typed);

class FriendMatch {
 public:
  enum class State {
    Idle,
    Creating,
    Waiting,      // code() and secondsLeft() say what to show
    Joining,
    Joined,       // game() says which
    Cancelled,
    Expired,
    NoSuchMatch,  // a join refused: wrong, expired, cancelled or taken code (the server says no more)
    Failed,       // failure() says why
  };
  enum class Failure {
    None,
    NeedsServer,  // the embedded services: no server to make the match
    Unavailable,  // no answer from the server
    Lost,         // the link dropped while the create was under way: its code never came back
    Refused,      // a refusal other than "no such match" (too many tries from this address)
  };
  struct Game {
    std::string gameId, opponentId;
    int playerNumber = -1;  // 0 created, 1 joined
    int opponentCharacter = 0;
  };
  using Clock = std::function<double()>;

  FriendMatch(std::shared_ptr<IDocumentStore> store, MainThreadQueue* main, Clock clock = {});
  // A match still waiting is cancelled (best effort: the code expires anyway).
  ~FriendMatch();
  FriendMatch(const FriendMatch&) = delete;
  FriendMatch& operator=(const FriendMatch&) = delete;

  // From Idle or an ended state (not while creating, waiting or joining).
  void Create(int avatar);
  // False, and nothing sent, for a code that does not normalise.
  bool Join(std::string_view typed, int avatar);
  // Waiting or creating: the match is given up (a create under way is cancelled once its code
  // comes back). Other states are left as they are.
  void Cancel();
  // Each frame: a waiting match whose time is up expires.
  void Update();
  // Back to Idle from an ended state.
  void Reset();

  State state() const { return state_; }
  Failure failure() const { return failure_; }
  const std::string& code() const { return code_; }
  double secondsLeft() const;
  const Game& game() const { return game_; }
  bool Busy() const { return state_ == State::Creating || state_ == State::Waiting || state_ == State::Joining; }

  // After every change of state, on the main thread.
  std::function<void()> onChange;

 private:
  void Set(State state, Failure failure = Failure::None);
  void OnCreated(const DocResult& result, const DocSnapshot& match);
  void OnMatchChanged(const DocSnapshot& match);
  void OnJoined(const DocResult& result, const DocSnapshot& game, const std::string& code);
  void StopListening();
  double Now() const;
  // Runs `action` on the main thread while this object lives.
  std::function<void()> Alive(std::function<void()> action);
  void OnMain(std::function<void()> action);

  std::shared_ptr<IDocumentStore> store_;
  MainThreadQueue* main_;
  Clock clock_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  State state_ = State::Idle;
  Failure failure_ = Failure::None;
  std::string code_;
  double deadline_ = 0;
  int attempt_ = 0;  // the answers of an earlier create or join are not this one's
  Game game_;
  std::unique_ptr<IListenerRegistration> listener_;
};

const char* ToString(FriendMatch::State state);

}  // namespace memoria
