// The HTTP routes: sign-in, remote configuration, content, intake, health and metrics, and
// the token check every other request passes.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "server/PrivateMatch.h"
#include "server/ServerImpl.h"
#include "server/Tokens.h"

namespace memoria::server {

using nlohmann::json;

// The body has to be in place before prepare_payload, which derives Content-Length from it. The
// no-store header matters for sign-in, whose answer carries a token; metrics, RemoteConfig and
// Content fill their own Response and do not get it.
Response JsonResponse(const Request& req, http::status status, const json& body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  res.body() = body.dump();
  res.prepare_payload();
  return res;
}

Response ErrorResponse(const Request& req, http::status status, const std::string& rule, const std::string& message) {
  return JsonResponse(req, status, {{"error", {{"rule", rule}, {"message", message}}}});
}

// Looks for the token's hash in uidByHash first, then in storage. An empty result has two
// meanings: limited, when given, is set to true if the guard turned the client away, and is left
// untouched if the token is absent or unknown, so the caller must start it at false.
std::optional<std::string> Server::Impl::Authenticate(const Request& req, const std::string& peer, bool* limited) {
  const auto header = req[http::field::authorization];
  auto token = BearerToken(std::string_view(header.data(), header.size()));
  if (!token) return std::nullopt;
  const std::string hash = Sha256Hex(*token);
  const std::string client = ClientOf(req, peer);
  bool fresh = false;
  {
    // authMutex covers uidByHash and issued, and is released before the guard and storage are
    // called, so a slow look-up does not hold up requests with known tokens. Two requests with the
    // same new token may both reach storage; the emplace and erase below tolerate that.
    std::lock_guard lock(authMutex);
    auto it = uidByHash.find(hash);
    if (it != uidByHash.end()) return it->second;  // known good: no guess
    fresh = issued.count(hash) > 0;
  }
  // The guard is asked even for a fresh token, but its refusal is then ignored: a player who has
  // just signed in gets through although others behind the same address failed too often.
  if (const auto verdict = authGuard.Before(client); verdict != AuthGuard::Verdict::Check && !fresh) {
    if (verdict == AuthGuard::Verdict::RefuseAndReport)
      log.Warning("token guessing: requests refused", {{"peer", client}, {"failures", authGuard.failures(client)}});
    metrics.Refused("auth.rate");
    if (limited) *limited = true;
    return std::nullopt;
  }
  auto uid = storage->UserForTokenHash(hash);
  if (uid) {
    std::lock_guard lock(authMutex);
    // The hash moves from issued to uidByHash, so the exemption from the guard ends with the first
    // successful look-up and later requests return from the cache above.
    uidByHash.emplace(hash, *uid);
    issued.erase(hash);
  } else {
    // Only a token that storage does not know counts as a failure; a request without one returned
    // earlier and leaves the count alone.
    authGuard.Failed(client);
  }
  return uid;
}

std::string Server::Impl::ClientOf(const Request& req, const std::string& peer) const {
  // The header is believed only when the connection comes from a configured proxy. Otherwise a
  // client could choose the address its own limits are counted under.
  if (std::find(config.trustedProxies.begin(), config.trustedProxies.end(), peer) == config.trustedProxies.end())
    return peer;
  // The last entry is the one the proxy added; any before it came from the client itself.
  const auto header = req["X-Forwarded-For"];
  std::string_view list(header.data(), header.size());
  // For "a, b" the last comma is at index 1, " b" remains, and the trimming below leaves "b".
  // Without a comma the whole list is the one entry.
  const auto comma = list.rfind(',');
  if (comma != std::string_view::npos) list.remove_prefix(comma + 1);
  while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
  while (!list.empty() && list.back() == ' ') list.remove_suffix(1);
  beast::error_code ec;
  // Parsing and printing again brings different spellings of an address to one key. An empty or
  // malformed entry falls back to peer, the proxy itself.
  const auto address = net::ip::make_address(std::string(list), ec);
  return ec ? peer : address.to_string();
}

Response Server::Impl::Handle(const Request& req, const std::string& peer) {
  const std::string_view target(req.target().data(), req.target().size());
  const std::string_view path = target.substr(0, target.find('?'));
  // Health, metrics and sign-in are answered ahead of Authenticate. Sign-in must stay there: it
  // hands out the token that the check below demands.
  if (path == "/healthz" && req.method() == http::verb::get) {
    const bool ok = storage->Healthy();
    return JsonResponse(req, ok ? http::status::ok : http::status::service_unavailable,
                        {{"status", ok ? "ok" : "storage unavailable"}, {"storage", storage->Name()}});
  }
  if (path == "/metrics" && req.method() == http::verb::get) {
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, "text/plain; version=0.0.4");
    res.keep_alive(req.keep_alive());
    res.body() = metrics.Text(hub.Count());
    res.prepare_payload();
    return res;
  }
  if (path == "/v1/signin") {
    if (req.method() != http::verb::post) return ErrorResponse(req, http::status::method_not_allowed, "http.method", "POST");
    return SignIn(req, ClientOf(req, peer));
  }
  bool limited = false;
  auto uid = Authenticate(req, peer, &limited);
  // limited is tested first because uid is empty in that case too, and a throttled client would be
  // told that its token is unknown. Authenticate has already counted auth.rate.
  if (limited) return ErrorResponse(req, http::status::too_many_requests, "auth.rate", "too many failed token checks; wait");
  if (!uid) {
    metrics.Refused("auth.token");
    return ErrorResponse(req, http::status::unauthorized, "auth.token", "missing or unknown token");
  }
  // A known path with the wrong method matches none of these lines and ends in the 404 below,
  // unlike sign-in, which answers 405.
  if (path == "/v1/config" && req.method() == http::verb::get) return RemoteConfig(req);
  constexpr std::string_view kContent = "/v1/content/";
  if (path.substr(0, kContent.size()) == kContent && req.method() == http::verb::get)
    return Content(req, path.substr(kContent.size()));
  if (path == "/v1/analytics" && req.method() == http::verb::post) return Intake(req, *uid, "analytics.jsonl");
  if (path == "/v1/crashes" && req.method() == http::verb::post) return Intake(req, *uid, "crashes.jsonl");
  metrics.Refused("http.path");
  return ErrorResponse(req, http::status::not_found, "http.path", "no such endpoint");
}

Response Server::Impl::SignIn(const Request& req, const std::string& client) {
  // At 60 sign-ins an hour this is 60 / 3600, about 0.0167 a second. TakeSignIn gives a value only
  // on refusal: the seconds left to wait.
  const double perSecond = config.signinsPerHour / 3600.0;
  if (const auto wait = storage->TakeSignIn(client, perSecond, config.signinBurst)) {
    metrics.Refused("signin.rate");
    auto res = ErrorResponse(req, http::status::too_many_requests, "signin.rate",
                             "too many new identities from this address; retry later");
    // Rounded up so that a client obeying the header does not come back too early: 12.3 becomes
    // 13, and a wait of 0 becomes 1.
    res.set(http::field::retry_after, std::to_string(std::max<long long>(1, std::llround(std::ceil(*wait)))));
    return res;
  }
  const std::string uid = NewUserId();
  const std::string token = NewToken();
  const std::string hash = Sha256Hex(token);
  storage->AddUser(uid, hash);
  {
    // Kept for the first look-up only (Authenticate); a bound in case nobody ever comes.
    std::lock_guard lock(authMutex);
    const auto now = Clock::now();
    // Old entries are swept only once the map is full. If 10000 are still younger than ten
    // minutes, the new hash is left out; its token works through storage all the same and merely
    // lacks the exemption from the guard.
    if (issued.size() >= 10000)
      std::erase_if(issued, [&](const auto& entry) { return now - entry.second > std::chrono::minutes(10); });
    if (issued.size() < 10000) issued.emplace(hash, now);
  }
  ++metrics.signins;
  log.Info("signed in", {{"uid", uid}});
  return JsonResponse(req, http::status::ok, {{"uid", uid}, {"token", token}});
}

void Server::Impl::SchedulePurge(Clock::duration after) {
  purgeTimer.expires_after(after);
  purgeTimer.async_wait([this](beast::error_code ec) {
    // A cancelled wait or a stopping server ends the chain here: nothing is posted and the timer
    // is not armed again.
    if (ec || stopping) return;
    net::post(pool, [this] {
      const auto now = Now();
      // With a burst of 5 at 60 an hour, fill is 5 / 60 * 3'600'000'000 = 300'000'000
      // microseconds, five minutes; the + 1 makes up for the truncation to an integer.
      const std::int64_t hour = 3'600'000'000;
      // A bucket untouched for as long as it takes to fill is full: it can go.
      const auto fill = std::int64_t(double(config.signinBurst) / config.signinsPerHour * double(hour)) + 1;
      try {
        const auto purged = storage->PurgeUnused({now.micros - config.unusedIdentityHours * hour}, {now.micros - fill});
        metrics.identitiesPurged += std::uint64_t(purged);
        if (purged > 0) log.Info("unused identities removed", {{"count", purged}});
      } catch (const std::exception& e) {
        log.Warning("purge of unused identities failed", {{"error", e.what()}});
      }
    });
    // Armed by the handler and not by the posted job, so a purge that fails or takes long does not
    // break the hourly chain.
    SchedulePurge(std::chrono::hours(1));
  });
}

void Server::Impl::ScheduleMatchPurge(Clock::duration after) {
  matchPurgeTimer.expires_after(after);
  matchPurgeTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    net::post(pool, [this] {
      // The joiner reads the creator's avatar from the match just after joining: a match is kept
      // a while past its expiry, joined or not.
      constexpr std::int64_t kGrace = 300'000'000;
      try {
        // The cut-off lies kGrace, 300 seconds in microseconds, before the present.
        const int purged = privatematch::PurgeExpired(*storage, {Now().micros - kGrace});
        if (purged > 0) log.Info("expired private matches removed", {{"count", purged}});
      } catch (const std::exception& e) {
        log.Warning("purge of expired private matches failed", {{"error", e.what()}});
      }
    });
    ScheduleMatchPurge(std::chrono::minutes(1));
  });
}

Response Server::Impl::RemoteConfig(const Request& req) {
  if (config.remoteConfigFile.empty())
    return ErrorResponse(req, http::status::not_found, "config.none", "no remote configuration");
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(config.remoteConfigFile, ec);
  std::lock_guard lock(configMutex);
  // If the file's time cannot be read, ec skips the reload and the last good text is served.
  // configMutex is held through the reload, so concurrent requests do not parse the same change
  // twice.
  if (!ec && (configText.empty() || mtime != configMtime)) {
    std::ifstream in(config.remoteConfigFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
      configText = parsed.dump();
      // Moves only with a good parse, so a broken file is tried again on the next request.
      configMtime = mtime;
      log.Info("remote configuration loaded", {{"keys", parsed.size()}});
    } else {
      log.Warning("remote configuration file is not a JSON object; keeping the last good one");
    }
  }
  if (configText.empty()) return ErrorResponse(req, http::status::service_unavailable, "config.none", "unreadable");
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, "application/json");
  res.keep_alive(req.keep_alive());
  res.body() = configText;
  res.prepare_payload();
  return res;
}

Response Server::Impl::Content(const Request& req, std::string_view rest) {
  namespace fs = std::filesystem;
  if (config.contentDir.empty()) return ErrorResponse(req, http::status::not_found, "content.none", "no content");
  // Only plain names joined by '/': no "..", no hidden files, no escapes through links.
  fs::path relative;
  std::size_t start = 0;
  // For "a/b.png" the parts are [0,1) and [2,7); start then becomes 8, past the size of 7, and the
  // loop ends. The <= lets an empty path or a trailing slash yield an empty part, which is
  // refused.
  while (start <= rest.size()) {
    const auto end = std::min(rest.find('/', start), rest.size());
    const auto part = rest.substr(start, end - start);
    bool ok = !part.empty() && part.size() <= 128 && part.front() != '.';
    for (char c : part)
      ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.');
    if (!ok) {
      metrics.Refused("content.path");
      return ErrorResponse(req, http::status::bad_request, "content.path", "bad content path");
    }
    relative /= std::string(part);
    start = end + 1;
  }
  std::error_code ec;
  const auto root = fs::canonical(config.contentDir, ec);
  if (ec) return ErrorResponse(req, http::status::not_found, "content.none", "no content");
  // canonical resolves links, so the comparison below sees where the file really lies. It goes
  // component by component: a sibling "content2" does not pass for something inside "content", as
  // it would with a plain string prefix.
  const auto file = fs::canonical(root / relative, ec);
  const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (ec || rootEnd != root.end() || !fs::is_regular_file(file)) {
    if (!ec && rootEnd != root.end()) metrics.Refused("content.path");
    return ErrorResponse(req, http::status::not_found, "content.path", "no such content");
  }
  // Checked before the read, so that a file above 32 MiB is never loaded into memory.
  const auto size = fs::file_size(file, ec);
  if (ec || size > 32 * 1024 * 1024) return ErrorResponse(req, http::status::not_found, "content.path", "unavailable");
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto mtime = fs::last_write_time(file, ec);
  std::string hash;
  {
    std::lock_guard lock(contentMutex);
    // A new entry has an empty sha256 and is filled at once; afterwards the hash is computed again
    // only when size or time differs. It is copied out because the reference may be used only
    // under the lock.
    auto& cached = hashes[file.string()];
    if (cached.sha256.empty() || cached.size != body.size() || cached.mtime != mtime)
      cached = {body.size(), mtime, Sha256Hex(body)};
    hash = cached.sha256;
  }
  Response res{http::status::ok, req.version()};
  const auto ext = file.extension().string();
  res.set(http::field::content_type, ext == ".json" ? "application/json" : ext == ".png" ? "image/png" : "application/octet-stream");
  res.set(http::field::etag, "\"" + hash + "\"");
  res.set("X-Content-SHA256", hash);
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

Response Server::Impl::Intake(const Request& req, const std::string& uid, const char* file) {
  // A JSON object, or an array of them; each becomes one line with the sender and the time.
  auto body = json::parse(req.body(), nullptr, false);
  if (body.is_object()) body = json::array({body});
  // Parsing without exceptions yields a discarded value on bad input, which is neither object nor
  // array and so ends here.
  if (body.is_discarded() || !body.is_array() || body.empty() || body.size() > 500) {
    metrics.Refused("intake.format");
    return ErrorResponse(req, http::status::bad_request, "intake.format", "a JSON object or an array of 1 to 500");
  }
  std::string lines;
  const auto received = Now().micros;
  for (auto& item : body) {
    if (!item.is_object()) {
      metrics.Refused("intake.format");
      return ErrorResponse(req, http::status::bad_request, "intake.format", "every entry is a JSON object");
    }
    json line = {{"uid", uid}, {"received", received}, {"entry", item}};
    // Text that is not valid UTF-8 is replaced, since dump would otherwise throw. Lines gather in
    // memory first: one bad entry refuses the whole request with nothing written.
    lines += line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
  {
    std::lock_guard lock(intakeMutex);
    std::ofstream out(std::filesystem::path(config.dataDir) / file, std::ios::app | std::ios::binary);
    out << lines;
    // Flushed before the test, so that a write error shows in the stream's state while the client
    // can still be told. The lock keeps the lines of two requests from mixing.
    out.flush();
    if (!out) return ErrorResponse(req, http::status::service_unavailable, "", "could not store");
  }
  return JsonResponse(req, http::status::ok, {{"accepted", body.size()}});
}

}  // namespace memoria::server
