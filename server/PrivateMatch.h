#pragma once
// Private matches: a player creates a match under a code the server draws, a friend who
// presents the code joins it, and the join creates the same game document a queue join does.
// The match's document is private/<code>; clients never write it themselves, only these
// transactions do, and every refusal of them reads the same: "no such match".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Document.h"
#include "server/Storage.h"

namespace memoria::server::privatematch {

inline constexpr std::string_view kCollection = "private";
inline constexpr std::string_view kRule = "private.match";
inline constexpr std::string_view kNoSuchMatch = "no such match";
// Without look-alikes (0/O, 1/I/l): read aloud or typed from a screen without doubt.
inline constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kCodeLength = 6;

struct Settings {
  std::int64_t lifeMicros = 300'000'000;
  int triesPerAddress = 20;  // per 10 minutes
  int triesPerCode = 5;      // while the code lives
};

Refusal NoSuchMatch();
// A code drawn from the system's cryptographic source.
std::string NewCode();
// A new game's key, from the same source (a rematch's game takes one too).
std::string NewGameKey();
// The code as stored (upper case), if `text` can be one.
std::optional<std::string> NormalizeCode(std::string_view text);

// Each answers with the document the client gets (the match's for create, the game for join)
// or the refusal; `client` is the caller's address, for the bounds on tries.
std::variant<protocol::Document, Refusal> Create(IStorage& storage, const Settings& settings, const std::string& uid,
                                                 const std::string& client, const protocol::Fields& fields);
std::variant<protocol::Document, Refusal> Join(IStorage& storage, const Settings& settings, const std::string& uid,
                                               const std::string& client, const std::string& path,
                                               const protocol::Fields& fields);
std::optional<Refusal> Cancel(IStorage& storage, const std::string& uid, const std::string& path);

// Removes the matches whose code ran out before `before`, joined ones too (their game goes on
// under games/), at most `limit`; how many. Their listeners see them go; each code stays taken.
int PurgeExpired(IStorage& storage, protocol::Timestamp before, int limit = 500);

// The rules for clients' own requests on private/ documents (Rules.cpp asks these).
std::optional<Refusal> CheckGet(const std::string& uid, const protocol::Document& doc);

}  // namespace memoria::server::privatematch
