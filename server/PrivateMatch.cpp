/*
 * Runs private matches over an IStorage: one player opens a match under a random code, another
 * joins it by that code, and a match can be cancelled by its creator or purged after its time.
 * Each change is one CommitRequest with a CommitCheck, which tests its conditions on the documents
 * as the commit finds them, so two callers racing for a match cannot both win. Create and Join
 * spend a try from buckets held by the storage before they commit anything. Nothing is kept here
 * between calls; the state is in the documents and those buckets.
 */
#include "server/PrivateMatch.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace memoria::server::privatematch {

using protocol::Document;
using protocol::Fields;
using protocol::GetBool;
using protocol::GetInt;
using protocol::GetString;
using protocol::Write;
using protocol::WriteKind;

namespace {

// Tries per address are counted over this window (the bucket refills over it).
constexpr double kAddressWindowSeconds = 600;
// Codes drawn before giving up: with 31^6 codes a second collision means a broken source.
constexpr int kDraws = 4;

void RandomBytes(unsigned char* out, int count) {
  // RAND_bytes returns 1 on success only. Going on after a failure would leave the callers' zeroed
  // buffers in use, so every code or key would come out the same.
  if (RAND_bytes(out, count) != 1) throw std::runtime_error("no random source");
}

// A missing field and one of another type both give nullopt. Callers turn that into 0, so a match
// without a usable Expires counts as long expired.
std::optional<std::int64_t> GetTime(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  if (const auto* t = std::get_if<protocol::Timestamp>(&it->second)) return t->micros;
  return std::nullopt;
}

bool IsAvatar(const std::optional<std::int64_t>& code) { return code && *code >= 0 && *code <= 7; }

// The one avatar field a create or join carries.
std::optional<std::int64_t> AvatarOf(const Fields& fields) {
  // Exactly one field is accepted, so a request cannot bring values of its own for fields such as
  // PlayerID or Expires.
  if (fields.size() != 1) return std::nullopt;
  auto avatar = GetInt(fields, "AvatarID");
  return IsAvatar(avatar) ? avatar : std::nullopt;
}

// A match a friend may still join.
bool Open(const StoredDoc& stored, std::int64_t now) {
  const auto& doc = stored.doc;
  return doc.exists && GetBool(doc.fields, "Match") == false && GetTime(doc.fields, "Expires").value_or(0) > now;
}

// Null when the commit's documents lack the path. The pointer looks into the map, so it is good
// only while the map is.
const StoredDoc* Find(const DocMap& docs, const std::string& path) {
  auto it = docs.find(path);
  return it == docs.end() ? nullptr : &it->second;
}

std::string Path(const std::string& code) { return std::string(kCollection) + "/" + code; }

// The code a request's path names, if it is one.
std::optional<std::string> CodeOf(std::string_view path) {
  if (protocol::CollectionOf(path) != kCollection) return std::nullopt;
  return NormalizeCode(protocol::IdOf(path));
}

// An empty answer from TakeSignIn means the try was granted; a value means it was refused. The
// callers' prefixes keep address and code buckets apart.
bool Take(IStorage& storage, const std::string& bucket, double perSecond, double burst) {
  return !storage.TakeSignIn(bucket, perSecond, burst).has_value();
}

}  // namespace

// All 16 bytes are random, written as hex in groups of 8-4-4-4-12 digits. That is 36 characters
// and the closing null, which fits the 40 of the buffer.
std::string NewGameKey() {
  std::array<unsigned char, 16> b{};
  RandomBytes(b.data(), int(b.size()));
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

Refusal NoSuchMatch() { return Refusal{protocol::ErrorCode::Denied, std::string(kRule), std::string(kNoSuchMatch)}; }

std::string NewCode() {
  std::string code;
  // 248 = 8 * 31: bytes from 248 up are dropped, so that every letter is as likely.
  while (code.size() < kCodeLength) {
    std::array<unsigned char, 16> bytes{};
    RandomBytes(bytes.data(), int(bytes.size()));
    // Byte 31 gives 31 % 31 = 0, an A, and byte 247 gives 30, the last letter, 9. If too many of
    // the 16 bytes are dropped, the outer loop draws another 16 and goes on with the code so far.
    for (unsigned char b : bytes)
      if (b < 248 && code.size() < kCodeLength) code.push_back(kAlphabet[b % kAlphabet.size()]);
  }
  return code;
}

std::optional<std::string> NormalizeCode(std::string_view text) {
  if (text.size() != kCodeLength) return std::nullopt;
  std::string code;
  for (char c : text) {
    // Only ASCII letters are raised, whatever the locale: "abc234" becomes "ABC234", while
    // "abcl23" is refused because L is not in the alphabet.
    const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (kAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    code.push_back(upper);
  }
  return code;
}

std::variant<Document, Refusal> Create(IStorage& storage, const Settings& settings, const std::string& uid,
                                       const std::string& client, const Fields& fields) {
  const auto avatar = AvatarOf(fields);
  if (!avatar) return Refusal{protocol::ErrorCode::Denied, "private.entry", "a private match carries AvatarID 0..7 only"};
  // Creating costs a try too: codes are documents, and one address must not fill the database.
  if (!Take(storage, "private-address:" + client, settings.triesPerAddress / kAddressWindowSeconds,
            settings.triesPerAddress))
    return Refusal{protocol::ErrorCode::RateLimited, "private.rate", "too many private matches from this address; wait"};
  // Each round draws a new code and commits it; only a code already taken leads to another round.
  for (int draw = 0; draw < kDraws; ++draw) {
    const std::string path = Path(NewCode());
    const auto expires = Now().micros + settings.lifeMicros;
    CommitRequest request{uid,
                          {},
                          {Write{WriteKind::Set, path,
                                 {{"PlayerID", uid},
                                  {"AvatarID", *avatar},
                                  {"Match", false},
                                  {"GameID", std::string()},
                                  {"Expires", protocol::Timestamp{expires}},
                                  {"Timestamp", protocol::ServerTimestamp{}}}}}};
    // A code once given out is never given again, not even after its match is cancelled:
    // whoever knew it then cannot wait for it to come back.
    bool taken = false;
    CommitCheck check{[&](const CommitRequest&, const DocMap& before) -> std::optional<Refusal> {
                        // The version is tested, not `exists`: a deleted match no longer exists
                        // but still has a version other than 0. The refusal given here stays
                        // inside the loop, since `taken` makes it draw again.
                        const auto* old = Find(before, path);
                        if (old && old->doc.version != 0) {
                          taken = true;
                          return NoSuchMatch();
                        }
                        return std::nullopt;
                      },
                      [](const CommitRequest&, const DocMap&, DocMap&) -> std::optional<Refusal> { return std::nullopt; }};
    auto outcome = storage.Commit(request, check);
    if (!outcome.refusal) {
      // Read back so that the caller gets the document as stored, its version included, not the
      // fields of the request.
      auto doc = storage.Get(path).doc;
      return doc;
    }
    if (!taken) return *outcome.refusal;
  }
  throw std::runtime_error("no free private match code");
}

std::variant<Document, Refusal> Join(IStorage& storage, const Settings& settings, const std::string& uid,
                                     const std::string& client, const std::string& path, const Fields& fields) {
  // Every try counts, the right code's too: past the bound even the right one is refused.
  if (!Take(storage, "private-address:" + client, settings.triesPerAddress / kAddressWindowSeconds,
            settings.triesPerAddress))
    return NoSuchMatch();
  const auto code = CodeOf(path);
  const auto avatar = AvatarOf(fields);
  if (!code || !avatar) return NoSuchMatch();
  const double life = double(settings.lifeMicros) / 1e6;
  // The bucket refills over the code's life: with the defaults, 5 tries over 300 s, one comes back
  // every 60 s. It is keyed by the normalized code, so upper and lower case spellings share it,
  // and so do callers from different addresses.
  if (!Take(storage, "private-code:" + *code, settings.triesPerCode / life, settings.triesPerCode))
    return NoSuchMatch();
  const std::string entry = Path(*code);
  const std::string key = NewGameKey();
  const std::string game = "games/" + key;
  // The game document is the one a queue join creates; Player1ID is the creator's, known only
  // inside the transaction.
  CommitRequest request{uid,
                        {},
                        {Write{WriteKind::Set, game,
                               {{"Player1ID", std::string()},
                                {"Player2ID", uid},
                                {"GameID", key},
                                {"Estado", std::int64_t(0)},
                                {"Timestamp", protocol::ServerTimestamp{}},
                                {"EP1", std::int64_t(0)},
                                {"EP2", std::int64_t(0)}}},
                         Write{WriteKind::Update, entry,
                               {{"Match", true}, {"Player2ID", uid}, {"Avatar2", *avatar}, {"GameID", key}}}}};
  CommitCheck check{[&](const CommitRequest&, const DocMap& before) -> std::optional<Refusal> {
                      const auto* match = Find(before, entry);
                      // Of two joins at once, the later finds Match already true and is refused
                      // here, so a match leads to one game at most.
                      if (!match || !Open(*match, Now().micros)) return NoSuchMatch();
                      if (GetString(match->doc.fields, "PlayerID") == uid) return NoSuchMatch();
                      if (const auto* old = Find(before, game); old && old->doc.version != 0) return NoSuchMatch();
                      return std::nullopt;
                    },
                    [&](const CommitRequest&, const DocMap& before, DocMap& after) -> std::optional<Refusal> {
                      // The entry is used without a null test because the first check has refused
                      // a missing one. The creator's id replaces the empty Player1ID in the game
                      // about to be written.
                      const auto owner = GetString(Find(before, entry)->doc.fields, "PlayerID").value_or("");
                      after.at(game).doc.fields["Player1ID"] = owner;
                      return std::nullopt;
                    }};
  auto outcome = storage.Commit(request, check);
  // Whatever the reason, the caller sees the same refusal, so an answer does not tell a wrong code
  // from an expired or joined match.
  if (outcome.refusal) return NoSuchMatch();
  return storage.Get(game).doc;
}

std::optional<Refusal> Cancel(IStorage& storage, const std::string& uid, const std::string& path) {
  const auto code = CodeOf(path);
  if (!code) return NoSuchMatch();
  const std::string entry = Path(*code);
  CommitRequest request{uid, {}, {Write{WriteKind::Delete, entry, {}}}};
  // Expires is not looked at: the creator may still cancel a match whose time has passed, as long
  // as nobody joined it.
  CommitCheck check{[&](const CommitRequest&, const DocMap& before) -> std::optional<Refusal> {
                      const auto* match = Find(before, entry);
                      // Once joined the match is a game: leaving it is the game's own ending.
                      if (!match || !match->doc.exists || GetString(match->doc.fields, "PlayerID") != uid ||
                          GetBool(match->doc.fields, "Match") != false)
                        return NoSuchMatch();
                      return std::nullopt;
                    },
                    [](const CommitRequest&, const DocMap&, DocMap&) -> std::optional<Refusal> { return std::nullopt; }};
  auto outcome = storage.Commit(request, check);
  if (outcome.refusal) return NoSuchMatch();
  return std::nullopt;
}

int PurgeExpired(IStorage& storage, protocol::Timestamp before, int limit) {
  int purged = 0;
  for (const auto& path : storage.ExpiredPrivateMatches(before, limit)) {
    // A delete leaves the row's version behind, which is what keeps Create from drawing the code again.
    CommitRequest request{"", {}, {Write{WriteKind::Delete, path, {}}}};
    // The list was read before this commit, so each match is tested again. The bound is strict:
    // with `before` at 1000, a match expiring at 999 goes and one at 1000 stays. A refusal skips
    // that match alone and leaves it out of the count.
    CommitCheck check{[&](const CommitRequest&, const DocMap& docs) -> std::optional<Refusal> {
                        const auto* match = Find(docs, path);
                        if (!match || !match->doc.exists || GetTime(match->doc.fields, "Expires").value_or(0) >= before.micros)
                          return NoSuchMatch();
                        return std::nullopt;
                      },
                      [](const CommitRequest&, const DocMap&, DocMap&) -> std::optional<Refusal> { return std::nullopt; }};
    if (!storage.Commit(request, check).refusal) ++purged;
  }
  return purged;
}

// Player2ID is first written by Join, so until then only the creator can read the match. A missing
// document and someone else's get the same answer.
std::optional<Refusal> CheckGet(const std::string& uid, const Document& doc) {
  if (doc.exists && (GetString(doc.fields, "PlayerID") == uid || GetString(doc.fields, "Player2ID") == uid))
    return std::nullopt;
  return NoSuchMatch();
}

}  // namespace memoria::server::privatematch
