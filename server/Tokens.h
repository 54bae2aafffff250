#pragma once
// Identities: random user ids, 256-bit bearer tokens, and the token hash that is all we store.
#include <optional>
#include <string>
#include <string_view>

namespace memoria::server {

// 28 characters of [A-Za-z0-9], like the ids the game already handles.
std::string NewUserId();
// 64 lower-case hex digits (256 random bits).
std::string NewToken();
// True for text shaped like a token; anything else is refused without a lookup.
bool WellFormedToken(std::string_view token);
// SHA-256 as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// The token of an "Authorization: Bearer <token>" header value, when well formed.
std::optional<std::string> BearerToken(std::string_view header);

}  // namespace memoria::server
