// memoria-server's flags: every number is checked on its text, so a negative size is not
// wrapped round to a huge one and a mistyped value says what was wrong; a bad flag ends with 2
// and starts nothing.
#include <gtest/gtest.h>

#include <sched.h>

#include <fstream>
#include <utility>
#include <vector>

#include "server/Config.h"
#include "support/TempDir.h"

namespace memoria::testing {
namespace {

// Runs the server's command-line parser inside the test process and checks what it hands back: a
// config or none, an exit code, and the text on standard error. Each test goes through Parse,
// either with flags or with a --config file, and then reads the Parsed it returns. exitCode starts
// at -1, so a 0 or a 2 seen by a test was set by the parser. The test of network threads also
// narrows the CPU mask, which is process state the other tests share, and puts it back at its end.
struct Parsed {
  std::optional<server::ServerConfig> config;
  int exitCode = -1;
  std::string errors;
};

// Takes the arguments by value because argv needs writable strings that live through the call. The
// program name goes in before any pointer is taken, since an insertion moves the strings and would
// leave earlier pointers dangling.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "memoria-server");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  Parsed parsed;
  ::testing::internal::CaptureStderr();
  parsed.config = server::ParseCommandLine(int(argv.size()), argv.data(), parsed.exitCode);
  parsed.errors = ::testing::internal::GetCapturedStderr();
  return parsed;
}

TEST(ConfigTest, RefusesNumbersOutOfRangeOrNotNumbersNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each row holds a flag, its value and a part of the expected message. 0 and 3601 sit just
  // outside 2 to 3600. "10s" and "0x10" begin with digits, so a parser that stops at the first odd
  // character would accept them. The twenty nines do not fit in 64 bits, yet they count as a
  // number out of range, not as bad text.
  const std::vector<Case> cases = {
      {{"--idle-seconds", "0"}, "out of range (2 to 3600)"},
      {{"--idle-seconds", "3601"}, "out of range (2 to 3600)"},
      {{"--idle-seconds", "abc"}, "is not a whole number"},
      {{"--idle-seconds", "10s"}, "is not a whole number"},
      {{"--idle-seconds", "99999999999999999999"}, "out of range"},
      {{"--absent-seconds", "-1"}, "out of range (0 to 3600)"},
      {{"--port", "70000"}, "out of range (0 to 65535)"},
      {{"--port", "-1"}, "out of range"},
      {{"--max-message-bytes", "-5"}, "out of range"},
      {{"--max-message-bytes", "0"}, "out of range"},
      {{"--max-http-body-bytes", "2.5"}, "is not a whole number"},
      {{"--threads", "0"}, "out of range (1 to 64)"},
      {{"--max-connections", ""}, "is not a whole number"},
      {{"--auth-window-seconds", "0x10"}, "is not a whole number"},
      {{"--signin-burst", "0"}, "out of range (1 to 1000000)"},
      {{"--signins-per-hour", "-3"}, "out of range"},
      {{"--unused-identity-hours", "0"}, "out of range (1 to 100000)"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args);
    EXPECT_FALSE(parsed.config) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(parsed.exitCode, 2) << c.args[0] << " " << c.args[1];
    EXPECT_NE(parsed.errors.find(c.args[0]), std::string::npos) << parsed.errors;
    EXPECT_NE(parsed.errors.find(c.says), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << parsed.errors;
  }
}

// Both ends belong to the range: 2 and 65535 pass here, while the file test refuses 1 for the same
// idle flag and the table above refuses 70000 for the port.
TEST(ConfigTest, TakesNumbersAtTheEndsOfTheirRanges) {
  const auto parsed = Parse({"--idle-seconds", "2", "--absent-seconds", "0", "--port", "65535", "--max-message-bytes",
                             "67108864", "--max-connections", "1"});
  ASSERT_TRUE(parsed.config) << parsed.errors;
  EXPECT_EQ(parsed.config->idleSeconds, 2);
  EXPECT_EQ(parsed.config->absentSeconds, 0);
  EXPECT_EQ(parsed.config->port, 65535);
  EXPECT_EQ(parsed.config->maxMessageBytes, 67108864u);
  EXPECT_EQ(parsed.config->maxConnections, 1);
}

TEST(ConfigTest, ChecksTheConfigFileAsTheFlags) {
  const auto dir = MakeTempDir();
  const auto file = (dir / "server.conf").string();
  // The unnamed stream closes at the end of the statement, so the text is on disk before Parse
  // reads it.
  std::ofstream(file) << "idle-seconds = 1\n";
  const auto bad = Parse({"--config", file});
  EXPECT_FALSE(bad.config);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.errors.find("out of range (2 to 3600)"), std::string::npos) << bad.errors;
  // Opening the file again truncates it, so the refused setting is gone.
  std::ofstream(file) << "idle-seconds = 90\nmax-message-bytes = 4096\n";
  const auto good = Parse({"--config", file});
  ASSERT_TRUE(good.config) << good.errors;
  EXPECT_EQ(good.config->idleSeconds, 90);
  EXPECT_EQ(good.config->maxMessageBytes, 4096u);
  EXPECT_EQ(good.config->configFile, file) << "the log names the file the settings came from";
  EXPECT_EQ(Parse({}).config->configFile, "");
}

TEST(ConfigTest, VersionPrintsTheProjectsVersionAndStartsNothing) {
  ::testing::internal::CaptureStdout();
  const auto parsed = Parse({"--version"});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(parsed.config);
  // No config with exit code 0 tells the caller to end quietly; a refused flag also gives no
  // config, but with 2.
  EXPECT_EQ(parsed.exitCode, 0);
  EXPECT_EQ(out, "memoria-server " MEMORIA_VERSION "\n");
}

// Unless told, the network threads follow the cores the server may run on, leaving one for the
// storage's writer: more threads than cores only wait for one another.
TEST(ConfigTest, NetworkThreadsFollowTheCoresGivenUnlessTold) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The allowed CPU numbers may have gaps, such as 2 and 5 in a container, so the masks below are
  // built from this list and not from 0 upwards.
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  const auto parsed = Parse({});
  ASSERT_TRUE(parsed.config);
  EXPECT_EQ(parsed.config->threads, 0) << "not set: the server picks";
  // One core is left over, but there is at least one thread: 3 cores give 2 threads, while 1 core
  // still gives 1. The rows go up in cores, so the first one this machine cannot offer ends the
  // loop.
  for (const auto& [cores, threads] : std::vector<std::pair<std::size_t, int>>{{1, 1}, {2, 1}, {3, 2}, {5, 4}}) {
    if (cores > cpus.size()) break;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < cores; ++k) CPU_SET(cpus[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    // The config was parsed before the mask changed, so the count has to come from the mask at the
    // time of this call.
    EXPECT_EQ(server::NetworkThreads(*parsed.config), threads) << cores << " cores";
    EXPECT_EQ(server::NetworkThreads(Parse({"--threads", "3"}).config.value()), 3) << "told: " << cores << " cores";
  }
  // Gives the thread its first mask back, so that later tests are not held to a few cores.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The sample the README points to is a valid file of today's settings.
TEST(ConfigTest, TheSampleFileParses) {
  const auto parsed = Parse({"--config", std::string(MEMORIA_SOURCE_DIR) + "/server/memoria-server.conf"});
  ASSERT_TRUE(parsed.config) << parsed.errors;
  EXPECT_EQ(parsed.config->signinBurst, 100);
  EXPECT_EQ(parsed.config->signinsPerHour, 300);
  EXPECT_TRUE(parsed.config->trustedProxies.empty());
}

}  // namespace
}  // namespace memoria::testing
