/*
 * Makes and checks the credentials of users: ids and tokens are drawn from OpenSSL's random
 * source, and tokens and digests share one lower-case hex form. A token taken from a header must
 * match that form exactly before it is returned.
 */
#include "server/Tokens.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace memoria::server {

namespace {
constexpr char kHex[] = "0123456789abcdef";

void RandomBytes(unsigned char* out, int count) {
  if (RAND_bytes(out, count) != 1) throw std::runtime_error("no random source");
}

std::string Hex(const unsigned char* bytes, std::size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // High half first, so byte 0x3f becomes "3f".
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}
}  // namespace

std::string NewUserId() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  while (id.size() < 28) {
    std::array<unsigned char, 32> bytes{};
    RandomBytes(bytes.data(), int(bytes.size()));
    // Bytes 248 to 255 are dropped; 63, for example, gives 63 % 62 = 1, the letter B. If more than
    // four of the 32 bytes are dropped, the outer loop draws again.
    for (unsigned char b : bytes)
      if (b < 248 && id.size() < 28) id.push_back(kAlphabet[b % 62]);  // 248 = 4 * 62: no bias
  }
  return id;
}

std::string NewToken() {
  std::array<unsigned char, 32> bytes{};
  RandomBytes(bytes.data(), int(bytes.size()));
  return Hex(bytes.data(), bytes.size());
}

bool WellFormedToken(std::string_view token) {
  if (token.size() != 64) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256 failed");
  // Only the bytes reported in length are encoded, as the buffer has room for larger digests.
  return Hex(digest.data(), length);
}

std::optional<std::string> BearerToken(std::string_view header) {
  constexpr std::string_view kPrefix = "Bearer ";
  // The match is case-sensitive, and a header shorter than the prefix simply compares unequal.
  if (header.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view token = header.substr(kPrefix.size());
  if (!WellFormedToken(token)) return std::nullopt;
  return std::string(token);
}

}  // namespace memoria::server
