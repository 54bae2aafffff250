#pragma once
// A rematch between the two players of a finished game. Each player answers once on the old
// game's document (Rematch1 is player 1's answer, Rematch2 player 2's: 1 asks, 2 declines);
// the ask that completes the pair also creates the new game, the roles swapped, and writes its
// key as RematchID, in one transaction. Clients never write these fields themselves: the game
// rules refuse every update of a finished game.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/Document.h"
#include "server/Rules.h"
#include "server/Storage.h"

namespace memoria::server::rematch {

// What a request says (its one field "Rematch") and what the game keeps.
inline constexpr std::int64_t kAsk = 1;
inline constexpr std::int64_t kDecline = 2;
// The other player never answered: after the absent time of silence, its answer counts as a
// decline, so a player who closed the game does not keep the other waiting.
inline constexpr std::int64_t kOtherGone = 8;

// "Rematch1" or "Rematch2": the answer of the game's player 1 or 2.
std::string AnswerField(int player);
inline constexpr const char* kNewGame = "RematchID";

// The plain rule: may `uid` give `answer` on `game` (its current state) at `now`?
std::optional<Refusal> Check(const rules::Settings& settings, const std::string& uid, const protocol::Document& game,
                             std::int64_t answer, protocol::Timestamp now);
// Does this answer complete the pair (and so start the rematch)?
bool Completes(const std::string& uid, const protocol::Document& game, std::int64_t answer);
// The new game's fields: exactly those a queue join creates, player 1 and 2 swapped.
protocol::Fields SwappedGame(const protocol::Document& game, const std::string& key);

// The request: answers with the old game as it is after the answer, or the refusal.
std::variant<protocol::Document, Refusal> Answer(IStorage& storage, const rules::Settings& settings, const std::string& uid,
                                                 const std::string& path, const protocol::Fields& fields);

}  // namespace memoria::server::rematch
