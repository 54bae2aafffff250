#include "online/FriendMatch.h"

#include <algorithm>
#include <chrono>

#include "engine/MainThreadQueue.h"
#include "online/OnlineDocs.h"
#include "online/PeerChecks.h"

namespace memoria {

namespace {

constexpr const char* kCollection = "private/";
// What the server gives a match when its answer does not say (the server's default).
constexpr double kDefaultLife = 300;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<char> FriendCodeChar(char typed) {
  const char upper = (typed >= 'a' && typed <= 'z') ? char(typed - 'a' + 'A') : typed;
  if (kFriendCodeAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
  return upper;
}

std::optional<std::string> NormalizeFriendCode(std::string_view typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    auto k = FriendCodeChar(c);
    if (!k) return std::nullopt;
    code += *k;
  }
  if (code.size() != kFriendCodeLength) return std::nullopt;
  return code;
}

const char* ToString(FriendMatch::State state) {
  switch (state) {
    case FriendMatch::State::Idle: return "idle";
    case FriendMatch::State::Creating: return "creating";
    case FriendMatch::State::Waiting: return "waiting";
    case FriendMatch::State::Joining: return "joining";
    case FriendMatch::State::Joined: return "joined";
    case FriendMatch::State::Cancelled: return "cancelled";
    case FriendMatch::State::Expired: return "expired";
    case FriendMatch::State::NoSuchMatch: return "no such match";
    case FriendMatch::State::Failed: return "failed";
  }
  return "?";
}

FriendMatch::FriendMatch(std::shared_ptr<IDocumentStore> store, MainThreadQueue* main, Clock clock)
    : store_(std::move(store)), main_(main), clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {}

FriendMatch::~FriendMatch() {
  StopListening();
  if (state_ == State::Waiting && store_) store_->PrivateCancel(code_, nullptr);
}

double FriendMatch::Now() const { return clock_(); }

std::function<void()> FriendMatch::Alive(std::function<void()> action) {
  std::weak_ptr<int> life = life_;
  return [life, action = std::move(action)] {
    if (life.lock()) action();
  };
}

void FriendMatch::OnMain(std::function<void()> action) {
  if (main_)
    main_->Enqueue(std::move(action));
  else
    action();
}

void FriendMatch::Set(State state, Failure failure) {
  state_ = state;
  failure_ = failure;
  if (onChange) onChange();
}

double FriendMatch::secondsLeft() const {
  if (state_ != State::Waiting) return 0;
  return std::max(0.0, deadline_ - Now());
}

void FriendMatch::StopListening() {
  if (listener_) listener_->Remove();
  listener_.reset();
}

void FriendMatch::Reset() {
  if (Busy()) return;
  code_.clear();
  game_ = {};
  Set(State::Idle);
}

void FriendMatch::Create(int avatar) {
  if (Busy()) return;
  code_.clear();
  game_ = {};
  if (!store_) return Set(State::Failed, Failure::NeedsServer);
  const int attempt = ++attempt_;
  Set(State::Creating);
  std::weak_ptr<int> life = life_;
  std::weak_ptr<IDocumentStore> weakStore = store_;
  store_->PrivateCreate(avatar, [this, life, weakStore, main = main_, attempt](DocResult result, DocSnapshot match) {
    auto deliver = [this, life, weakStore, result, match, attempt] {
      if (life.lock() && attempt == attempt_ && state_ == State::Creating) return OnCreated(result, match);
      // Nobody waits for this code any more (cancelled, or the lobby is gone): it is given up
      // rather than left open.
      if (auto store = weakStore.lock(); store && result.ok() && match.path.rfind(kCollection, 0) == 0)
        store->PrivateCancel(match.path.substr(std::string(kCollection).size()), nullptr);
    };
    if (main)
      main->Enqueue(deliver);
    else
      deliver();
  });
}

void FriendMatch::OnCreated(const DocResult& result, const DocSnapshot& match) {
  if (!result.ok()) {
    switch (result.status) {
      case DocStatus::NeedsServer:
        return Set(State::Failed, Failure::NeedsServer);
      case DocStatus::Denied:
        return Set(State::Failed, Failure::Refused);
      default:
        // Past the creates this address may make, the server says so (rate_limited).
        if (result.message.rfind("private.rate", 0) == 0) return Set(State::Failed, Failure::Refused);
        // Sent and never answered: the server may hold a match whose code we never learnt. It
        // is not asked for again (that would leave a second one); the player is told instead.
        return Set(State::Failed, result.message.find("connection lost") != std::string::npos ? Failure::Lost
                                                                                              : Failure::Unavailable);
    }
  }
  const std::string prefix = kCollection;
  auto code = match.path.rfind(prefix, 0) == 0 ? NormalizeFriendCode(match.path.substr(prefix.size())) : std::nullopt;
  if (!code) return Set(State::Failed, Failure::Unavailable);
  code_ = *code;
  // The match's life by the server's own clock (its expiry less its creation), counted here
  // from now: the two machines' clocks need not agree.
  double life = kDefaultLife;
  if (auto expires = match.Time("Expires"), created = match.Time("Timestamp"); expires && created && expires->micros > created->micros)
    life = double(expires->micros - created->micros) / 1e6;
  deadline_ = Now() + life;
  Set(State::Waiting);
  std::weak_ptr<int> alive = life_;
  listener_ = store_->Listen(match.path, [this, alive](const DocSnapshot& s) {
    OnMain([this, alive, s] {
      if (alive.lock()) OnMatchChanged(s);
    });
  });
}

void FriendMatch::OnMatchChanged(const DocSnapshot& match) {
  if (state_ != State::Waiting) return;
  if (!match.exists) {
    StopListening();
    return Set(State::Expired);
  }
  if (match.Bool("Match") != true) return;
  const auto gameId = match.String("GameID");
  const auto friendId = match.String("Player2ID");
  const auto avatar = match.Int("Avatar2");
  // Only the server writes the match; a claim that does not hold together is not followed.
  if (!gameId || !EsGameKey(*gameId) || !friendId || friendId->empty() || !avatar || CheckCharacter(*avatar)) return;
  StopListening();
  game_ = {*gameId, *friendId, 0, int(*avatar)};
  Set(State::Joined);
}

bool FriendMatch::Join(std::string_view typed, int avatar) {
  if (Busy()) return false;
  auto code = NormalizeFriendCode(typed);
  if (!code) return false;
  code_ = *code;
  game_ = {};
  if (!store_) {
    Set(State::Failed, Failure::NeedsServer);
    return true;
  }
  const int attempt = ++attempt_;
  Set(State::Joining);
  store_->PrivateJoin(code_, avatar, [this, life = std::weak_ptr<int>(life_), code = code_, attempt](DocResult result, DocSnapshot game) {
    OnMain([this, life, result, game, code, attempt] {
      if (life.lock() && attempt == attempt_) OnJoined(result, game, code);
    });
  });
  return true;
}

void FriendMatch::OnJoined(const DocResult& result, const DocSnapshot& game, const std::string& code) {
  if (state_ != State::Joining) return;
  if (!result.ok()) {
    switch (result.status) {
      case DocStatus::NeedsServer:
        return Set(State::Failed, Failure::NeedsServer);
      case DocStatus::Denied:
        return Set(State::NoSuchMatch);
      case DocStatus::Unavailable:
        // Past the tries of this address the server says so; anything else is the link.
        return Set(State::Failed, result.message.rfind("private.rate", 0) == 0 ? Failure::Refused : Failure::Unavailable);
      default:
        return Set(State::Failed, Failure::Unavailable);
    }
  }
  const auto gameId = game.String("GameID");
  const auto creator = game.String("Player1ID");
  if (!gameId || !EsGameKey(*gameId) || !creator || creator->empty()) return Set(State::Failed, Failure::Unavailable);
  game_ = {*gameId, *creator, 1, 0};
  // The creator's character is on the match, which the joiner may now read; without it the
  // game still goes ahead.
  store_->Get(kCollection + code, [this, life = std::weak_ptr<int>(life_)](DocResult got, DocSnapshot match) {
    OnMain([this, life, got, match] {
      if (!life.lock() || state_ != State::Joining) return;
      if (auto avatar = match.Int("AvatarID"); got.ok() && avatar && !CheckCharacter(*avatar)) game_.opponentCharacter = int(*avatar);
      Set(State::Joined);
    });
  });
}

void FriendMatch::Cancel() {
  // A create under way: its code is cancelled when it comes back.
  if (state_ == State::Creating) return Set(State::Cancelled);
  if (state_ != State::Waiting) return;
  StopListening();
  if (store_) store_->PrivateCancel(code_, nullptr);
  Set(State::Cancelled);
}

void FriendMatch::Update() {
  if (state_ != State::Waiting || Now() < deadline_) return;
  StopListening();
  // The server no longer takes the code either; the cancel only tidies it away sooner.
  if (store_) store_->PrivateCancel(code_, nullptr);
  Set(State::Expired);
}

}  // namespace memoria
