#include "server/Rematch.h"

#include "protocol/Payloads.h"
#include "server/PrivateMatch.h"

namespace memoria::server::rematch {

using protocol::Document;
using protocol::Fields;
using protocol::GetInt;
using protocol::GetString;
using protocol::Write;
using protocol::WriteKind;

namespace {

// A commit whose premise (whether the other player had asked) no longer held when it ran.
constexpr const char* kStale = "rematch.stale";
// Answers that meet another's at the same moment try again; one of each pair wins at once.
constexpr int kAttempts = 4;

Refusal Deny(std::string rule, std::string message) {
  return Refusal{protocol::ErrorCode::Denied, std::move(rule), std::move(message)};
}

// 1 or 2 for the game's players, 0 for anyone else.
int PlayerOf(const std::string& uid, const Document& game) {
  if (GetString(game.fields, "Player1ID") == uid) return 1;
  if (GetString(game.fields, "Player2ID") == uid) return 2;
  return 0;
}

std::int64_t AnswerOf(const Document& game, int player) { return GetInt(game.fields, AnswerField(player)).value_or(0); }

}  // namespace

std::string AnswerField(int player) { return "Rematch" + std::to_string(player); }

std::optional<Refusal> Check(const rules::Settings& settings, const std::string& uid, const Document& game,
                             std::int64_t answer, protocol::Timestamp now) {
  const int me = game.exists ? PlayerOf(uid, game) : 0;
  // As for a read: a stranger learns nothing of the game, not even that it exists.
  if (me == 0) return Deny("game.players", "only the game's two players read it");
  if (answer != kAsk && answer != kDecline && answer != kOtherGone)
    return Deny("rematch.request", "a rematch request carries Rematch 1 (ask), 2 (decline) or 8 (the other is gone)");
  if (!protocol::EsFinal(protocol::EstadoPartida(GetInt(game.fields, "Estado").value_or(0))))
    return Deny("rematch.early", "a rematch is answered once the match is over");
  if (!GetString(game.fields, kNewGame).value_or("").empty()) return Deny("rematch.made", "the rematch has started");
  const std::int64_t mine = AnswerOf(game, me), theirs = AnswerOf(game, 3 - me);
  switch (answer) {
    case kAsk:
      if (mine == kAsk) return Deny("rematch.twice", "each player asks once");
      if (mine == kDecline || theirs == kDecline) return Deny("rematch.declined", "the rematch is declined");
      return std::nullopt;
    case kDecline:
      // Who asked may still leave; the other is told either way.
      if (mine == kDecline) return Deny("rematch.twice", "the rematch is declined already");
      return std::nullopt;
    default:
      // Only a player who asked waits; only an unanswered other can be gone.
      if (mine != kAsk || theirs != 0) return Deny("rematch.absent", "only a player who asked waits for an answer");
      if (now.micros - game.updated.micros < settings.absentMicros)
        return Deny("rematch.absent", "the other player is declared gone only after " +
                                          std::to_string(settings.absentMicros / 1'000'000) + " s of silence");
      return std::nullopt;
  }
}

bool Completes(const std::string& uid, const Document& game, std::int64_t answer) {
  const int me = PlayerOf(uid, game);
  return me != 0 && answer == kAsk && AnswerOf(game, 3 - me) == kAsk;
}

Fields SwappedGame(const Document& game, const std::string& key) {
  return {{"Player1ID", GetString(game.fields, "Player2ID").value_or("")},
          {"Player2ID", GetString(game.fields, "Player1ID").value_or("")},
          {"GameID", key},
          {"Estado", std::int64_t(0)},
          {"Timestamp", protocol::ServerTimestamp{}},
          {"EP1", std::int64_t(0)},
          {"EP2", std::int64_t(0)}};
}

std::variant<Document, Refusal> Answer(IStorage& storage, const rules::Settings& settings, const std::string& uid,
                                       const std::string& path, const Fields& fields) {
  const auto answer = GetInt(fields, "Rematch");
  if (fields.size() != 1 || !answer) return Deny("rematch.request", "a rematch request carries Rematch only");
  if (protocol::CollectionOf(path) != "games") return Deny("rematch.request", "a rematch answers a game");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Document current = storage.Get(path).doc;
    if (auto refusal = Check(settings, uid, current, *answer, Now())) return *refusal;
    const int me = PlayerOf(uid, current);
    const bool completes = Completes(uid, current, *answer);
    // The gone claim writes the other's answer: declined, as if it had left the results.
    Fields mark = *answer == kOtherGone ? Fields{{AnswerField(3 - me), kDecline}} : Fields{{AnswerField(me), *answer}};
    CommitRequest request{uid, {}, {}};
    std::string game;
    if (completes) {
      const std::string key = privatematch::NewGameKey();
      game = "games/" + key;
      mark[kNewGame] = key;
      request.writes.push_back(Write{WriteKind::Set, game, SwappedGame(current, key)});
    }
    request.writes.push_back(Write{WriteKind::Update, path, mark});
    // Checked again on the state the transaction holds: of two answers at once, the second
    // sees the first and, when it completes the pair, runs again as the one that starts it.
    CommitCheck check{[&](const CommitRequest&, const DocMap& before) -> std::optional<Refusal> {
                        auto it = before.find(path);
                        if (it == before.end()) return Deny("game.players", "only the game's two players read it");
                        const Document& now = it->second.doc;
                        if (auto refusal = Check(settings, uid, now, *answer, Now())) return refusal;
                        if (Completes(uid, now, *answer) != completes) return Deny(kStale, "");
                        if (!game.empty())
                          if (auto old = before.find(game); old != before.end() && old->second.doc.version != 0)
                            return Deny(kStale, "");
                        return std::nullopt;
                      },
                      [](const CommitRequest&, const DocMap&, DocMap&) -> std::optional<Refusal> { return std::nullopt; }};
    auto outcome = storage.Commit(request, check);
    if (!outcome.refusal) return storage.Get(path).doc;
    if (outcome.refusal->rule != kStale) return *outcome.refusal;
  }
  return Refusal{protocol::ErrorCode::Conflict, "", path + " kept changing; try again"};
}

}  // namespace memoria::server::rematch
