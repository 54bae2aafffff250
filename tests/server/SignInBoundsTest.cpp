// Sign-in is bounded per address: a flood from one is refused past its bucket, other
// addresses are untouched, the bound holds across instances on one database, and nobody's
// guesses lock a fresh token out. Clients come from other loopback addresses (127.0.0.x).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "PostgresSupport.h"
#include "StoragesTest.h"
#include "Support.h"
#include "server/SqliteStorage.h"
#include "server/Tokens.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

using nlohmann::json;
using server::NewToken;
using server::Sha256Hex;

// Each TEST_P below runs once per storage kind, with NewStorage giving it the store to put behind
// its server.
class SignInBoundsTest : public StoragesTest {
 protected:
  static server::ServerConfig Bounded() {
    auto config = TestServer::Defaults();
    config.signinBurst = 20;
    config.signinsPerHour = 60;  // one a minute: nothing comes back during the test
    return config;
  }
  // Parsing runs with exceptions off, so a body that isn't JSON comes back as a discarded value,
  // fails is_object and yields "", as does an object without "error". An expectation on the rule
  // then fails with a readable mismatch instead of a throw.
  static std::string Rule(const HttpAnswer& answer) {
    auto body = json::parse(answer.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].value("rule", "") : "";
  }

};

TEST_P(SignInBoundsTest, AFloodFromOneAddressIsRefusedPastTheBoundWhileAnotherSignsInAsUsual) {
  auto storage = NewStorage();
  TestServer server(storage, Bounded());
  // Beside the flood, another address signs in at a player's pace.
  std::vector<int> others;
  // This thread alone writes `others` while the flood runs, and the main thread reads it only
  // after join, so it needs no lock. Eight sign-ins stay under the burst of 20, so each should
  // succeed.
  std::thread other([&] {
    for (int i = 0; i < 8; ++i) {
      others.push_back(HttpFrom("127.0.0.3", server.port(), "POST", "/v1/signin").status);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  int accepted = 0, refused = 0;
  for (int i = 0; i < 200; ++i) {
    const auto answer = HttpFrom("127.0.0.2", server.port(), "POST", "/v1/signin");
    if (answer.status == 200) {
      ++accepted;
      // Holds only while the whole flood takes less than the minute in which one sign-in comes
      // back.
      EXPECT_EQ(refused, 0) << "a refused address is refused until its bucket refills";
      continue;
    }
    ++refused;
    ASSERT_EQ(answer.status, 429) << answer.body;
    EXPECT_EQ(Rule(answer), "signin.rate");
    EXPECT_EQ(answer.body.find("token"), std::string::npos) << "a refusal makes no identity";
    ASSERT_TRUE(answer.headers.count("Retry-After"));
    const int wait = std::stoi(answer.headers.at("Retry-After"));
    EXPECT_GE(wait, 1);
    // At 60 sign-ins an hour the next one is at most 3600 / 60 = 60 seconds away.
    EXPECT_LE(wait, 60);
  }
  other.join();
  EXPECT_EQ(accepted, 20);
  EXPECT_EQ(refused, 180);
  EXPECT_EQ(others, std::vector<int>(8, 200));
  // The counter has to match the refusals seen by the client, 200 - 20 = 180; the other address
  // adds none.
  EXPECT_NE(server.get().metrics().Text(0).find("memoria_refusals_total{rule=\"signin.rate\"} 180"), std::string::npos);
  // Only the identities handed out were stored: 20 and 8, none of them used yet.
  const auto later = server::Now().micros + 3'600'000'000LL;
  // With the bound an hour ahead, identities made a moment ago already count as old enough to
  // purge.
  EXPECT_EQ(storage->PurgeUnused({later}, {0}), 28);
}

// One SQLite file serves one instance; PostgreSQL serves several.
TEST(SignInBoundsPostgresTest, TheBoundIsSharedByInstancesOnOneDatabase) {
  const auto conninfo = FreshPostgresDatabase();
  if (conninfo.empty()) GTEST_SKIP() << PostgresUnavailableReason();
  auto config = TestServer::Defaults();
  config.signinBurst = 20;
  config.signinsPerHour = 60;
  TestServer a(PostgresStorageOn(conninfo), config), b(PostgresStorageOn(conninfo), config);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(HttpFrom("127.0.0.2", a.port(), "POST", "/v1/signin").status, 200);
  // Instance b has answered no sign-in yet, so it can refuse this one only by counting the 20 that
  // went through a.
  const auto refused = HttpFrom("127.0.0.2", b.port(), "POST", "/v1/signin");
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(json::parse(refused.body)["error"]["rule"], "signin.rate");
  EXPECT_EQ(HttpFrom("127.0.0.3", b.port(), "POST", "/v1/signin").status, 200);
}

// Behind a trusted proxy the client is the address it names; anyone else's header is ignored.
TEST_P(SignInBoundsTest, ATrustedProxyNamesTheClientAndNobodyElseDoes) {
  auto config = Bounded();
  config.trustedProxies = {"127.0.0.6"};
  TestServer server(NewStorage(), config);
  const auto from = [&](const std::string& source, const std::string& forwarded) {
    return HttpFrom(source, server.port(), "POST", "/v1/signin", "", "", {{"X-Forwarded-For", forwarded}}).status;
  };
  for (int i = 0; i < 20; ++i) ASSERT_EQ(from("127.0.0.6", "203.0.113.9, 198.51.100.1"), 200);
  EXPECT_EQ(from("127.0.0.6", "198.51.100.1"), 429) << "the proxy's last entry is the client";
  EXPECT_EQ(from("127.0.0.6", "198.51.100.2"), 200) << "another client behind the same proxy";
  for (int i = 0; i < 20; ++i) ASSERT_EQ(from("127.0.0.7", "198.51.100." + std::to_string(10 + i)), 200);
  EXPECT_EQ(from("127.0.0.7", "198.51.100.99"), 429) << "an untrusted sender's header names nobody";
}

TEST_P(SignInBoundsTest, GuessesFromAnAddressDoNotLockOutATokenFreshlyMadeThere) {
  auto config = Bounded();
  config.maxAuthFailures = 3;
  config.authWindowSeconds = 60;
  TestServer server(NewStorage(), config);
  const std::string guesser = "127.0.0.4";
  // Each guess is a new token the server never handed out. Five exceed the limit of 3, and their
  // answers go unchecked because only the state they leave matters.
  for (int i = 0; i < 5; ++i) HttpFrom(guesser, server.port(), "GET", "/v1/config", NewToken());
  const auto guessed = HttpFrom(guesser, server.port(), "GET", "/v1/config", NewToken());
  ASSERT_EQ(guessed.status, 429) << "the guard is on for this address";
  EXPECT_EQ(Rule(guessed), "auth.rate");
  // A player at the same address signs in: its token works at once.
  const auto signin = HttpFrom(guesser, server.port(), "POST", "/v1/signin");
  ASSERT_EQ(signin.status, 200) << signin.body;
  const auto token = json::parse(signin.body).at("token").get<std::string>();
  const auto fresh = HttpFrom(guesser, server.port(), "GET", "/v1/config", token);
  // No config is stored, so 404 with config.none is the answer of a request whose token was
  // accepted; a blocked one would get 429.
  EXPECT_EQ(fresh.status, 404) << fresh.body;
  EXPECT_EQ(Rule(fresh), "config.none") << "the request got past the token check";
  // The fresh token's success must not clear the failures already counted against the address.
  EXPECT_EQ(HttpFrom(guesser, server.port(), "GET", "/v1/config", NewToken()).status, 429) << "guesses stay refused";
}

TEST_P(SignInBoundsTest, IdentitiesNeverUsedArePurgedAndUsedOnesKept) {
  auto storage = NewStorage();
  const std::string unusedHash = Sha256Hex(NewToken()), usedHash = Sha256Hex(NewToken());
  storage->AddUser("unused", unusedHash);
  storage->AddUser("used", usedHash);
  // This lookup is what marks the identity as used, the only difference between the two users when
  // the purge runs.
  ASSERT_EQ(storage->UserForTokenHash(usedHash), "used");
  EXPECT_EQ(storage->PurgeUnused({server::Now().micros - 3'600'000'000LL}, {0}), 0) << "both are younger than the bound";
  // A bound one second ahead makes both old enough, so only use decides: one goes, one stays.
  EXPECT_EQ(storage->PurgeUnused({server::Now().micros + 1'000'000}, {0}), 1);
  EXPECT_EQ(storage->UserForTokenHash(unusedHash), std::nullopt);
  EXPECT_EQ(storage->UserForTokenHash(usedHash), "used");
}

// The parameter picks the storage, false for SQLite and true for PostgreSQL, and the lambda puts
// that name in the test's name.
INSTANTIATE_TEST_SUITE_P(Storages, SignInBoundsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Postgres" : "Sqlite"; });

}  // namespace
}  // namespace memoria::testing
