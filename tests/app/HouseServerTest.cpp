// scripts/house.sh, what ./play.sh --host runs: a server of the house started for the game and
// stopped with it, however the game ends (it quits, it crashes, or the script itself is killed).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "GameProcess.h"
#include "app/RemoteServices.h"
#include "platform/services/Services.h"
#include "support/SdlSupport.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::GameProcess;
using Clock = std::chrono::steady_clock;

// Built from MEMORIA_SOURCE_DIR, so the script is found whatever directory the tests run in.
const std::filesystem::path kHouse = std::filesystem::path(MEMORIA_SOURCE_DIR) / "scripts" / "house.sh";

// A file that is missing or cannot be opened reads as an empty string, so a caller's search in it
// fails as an expectation instead of throwing.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stand-in for the game: notes its flags, its pid and whether the server answered, then does
// what `then` says.
std::filesystem::path FakeGame(const std::filesystem::path& folder, const std::string& then) {
  const auto file = folder / "game.sh";
  // The order of the script's steps matters: "flags" becomes "ready" only at the end, so once
  // "ready" exists the pid and health files are finished too. A failed curl does not stop the
  // script, it leaves "health" without an answer. `${*: -3:1}` is the third argument from the end:
  // with "--server URL --hosting URL" last, that is the server's URL.
  std::ofstream(file) << "#!/bin/bash\n"
                         "echo \"$*\" > '"
                      << (folder / "flags").string()
                      << "'\n"
                         "echo $$ > '"
                      << (folder / "pid").string()
                      << "'\n"
                         "url=${*: -3:1}\n"
                         "curl -fsS -m 5 \"$url/healthz\" > '"
                      << (folder / "health").string()
                      << "'\n"
                         "mv '"
                      << (folder / "flags").string() << "' '" << (folder / "ready").string() << "'\n"
                      << then << "\n";
  // A file written through ofstream has no execute bit, and the script is started as a program.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  return file;
}

// Waits for `file` to appear; false after `seconds`.
bool AppearsWithin(const std::filesystem::path& file, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Tries a real connection on the loopback address: it is refused once nothing accepts on the port.
// The socket is closed either way, so polling leaks no descriptors.
bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(std::uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  close(fd);
  return open;
}

// Polls until the port refuses connections and the game's process is gone, both in the same pass.
// Signal 0 delivers nothing and only asks whether the pid exists. A `game` of 0 skips that half,
// which matters because kill(0, 0) would ask about the test's own process group.
bool StopsWithin(int port, pid_t game, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (!Listening(port) && (game <= 0 || kill(game, 0) != 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int PortOf(const std::string& flags) {
  std::smatch m;
  return std::regex_search(flags, m, std::regex("--server http://127\\.0\\.0\\.1:([0-9]+)")) ? std::stoi(m[1]) : 0;
}

// Runs the script as: server binary, data folder, address, server flags, "--", then the game and
// its flags. Port 0 leaves the choice of a free port to the system, so tests learn the real one
// from the game's flags. GameProcess cannot be copied; returning it directly builds it in the
// caller's variable.
GameProcess House(const std::filesystem::path& data, const std::vector<std::string>& gameAndFlags,
                  const std::vector<std::string>& serverFlags = {}) {
  std::vector<std::string> args = {testing::ServerExe().string(), data.string(), "127.0.0.1:0"};
  args.insert(args.end(), serverFlags.begin(), serverFlags.end());
  args.push_back("--");
  args.insert(args.end(), gameAndFlags.begin(), gameAndFlags.end());
  return GameProcess(kHouse.string(), args);
}

TEST(HouseServerTest, TheServerStopsWithTheGameWhetherItQuitsCrashesOrItsScriptIsKilled) {
  struct Case {
    const char* name;
    std::string then;  // what the stand-in game does once the server answered it
    bool killScript;   // the script is killed outright meanwhile (SIGKILL: no trap runs)
    int status;        // the script's exit status
  };
  // A shell reports a child killed by signal n as 128 + n, so a segmentation fault (11) gives 139.
  // The -1 is what GameProcess::Wait returns when the script itself died by a signal. `exec` keeps
  // the pid, so the number in the pid file is the sleep's.
  const std::vector<Case> cases = {
      {"the game quits", "exit 3", false, 3},
      {"the game crashes", "kill -SEGV $$", false, 128 + SIGSEGV},
      {"the script is killed", "exec sleep 60", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = testing::MakeTempDir();
    GameProcess house = House(folder / "data", {FakeGame(folder, c.then).string(), "--seed", "4"});
    ASSERT_TRUE(house.started());
    ASSERT_TRUE(AppearsWithin(folder / "ready", 60)) << house.errors();
    const std::string flags = Read(folder / "ready");
    EXPECT_NE(Read(folder / "health").find("\"ok\""), std::string::npos) << "the server answered before the game began";
    const int port = PortOf(flags);
    ASSERT_GT(port, 0) << flags;
    // The caller's flags come first and both addresses after them, with the same port.
    EXPECT_NE(flags.find("--seed 4 --server http://127.0.0.1:" + std::to_string(port) +
                         " --hosting http://127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << flags;
    const pid_t game = std::stoi(Read(folder / "pid"));
    // This must come before Wait, which would otherwise block for as long as the sleep lasts.
    if (c.killScript) kill(house.pid(), SIGKILL);
    EXPECT_EQ(house.Wait(), c.status) << house.errors();
    // The pid is checked only in the killed case; in the others the game has already ended by
    // itself.
    EXPECT_TRUE(StopsWithin(port, c.killScript ? game : 0, 15)) << "the server (and the game) stopped";
    // If the expectation above failed, the sleep is still running and must not outlive the test.
    if (c.killScript && kill(game, 0) == 0) kill(game, SIGKILL);
  }
}

// The game ends by itself after 240 frames, and server and game share one data folder.
TEST(HouseServerTest, TheRealGamePlaysThroughItAndOnlyThisUserReadsItsFolder) {
  const auto folder = testing::MakeTempDir();
  const auto data = folder / "data";
  GameProcess house =
      House(data, {testing::GameExe().string(), "--headless", "--frames", "240", "--data-dir", data.string()},
            {"--remote-config", (std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Config/remote_config.json").string()});
  // Wait comes before the log is read, because its "stopped" line belongs to the shutdown. It also
  // reads the error pipe to its end, so errors() is complete.
  const int status = house.Wait();
  ASSERT_EQ(status, 0) << house.errors();
  const auto server = data / "server";
  const std::string log = Read(server / "server.log");
  EXPECT_NE(log.find("\"msg\":\"listening\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"msg\":\"stopped\""), std::string::npos) << "stopped when the game ended\n" << log;
  EXPECT_NE(log.find("\"msg\":\"signed in\""), std::string::npos) << "the game signed in to it\n" << log;
  EXPECT_TRUE(std::filesystem::exists(data / "server_identity.json"));
  using std::filesystem::perms;
  // The mask is 0077: a mode of 0700 leaves nothing under it and passes, while 0755 leaves 0055
  // and fails.
  const auto others = perms::group_all | perms::others_all;
  EXPECT_EQ(std::filesystem::status(server).permissions() & others, perms::none);
  for (const auto& file : {"memoria.db", "server.log"})
    EXPECT_EQ(std::filesystem::status(server / file).permissions() & others, perms::none) << file;
}

TEST(HouseServerTest, AServerThatCannotStartIsReportedWithItsLogAndNoGameStarts) {
  const auto folder = testing::MakeTempDir();
  GameProcess house = House(folder / "data", {FakeGame(folder, "exit 0").string()}, {"--threads", "0"});
  EXPECT_EQ(house.Wait(), 1);
  EXPECT_NE(house.errors().find((folder / "data/server/server.log").string()), std::string::npos) << house.errors();
  EXPECT_NE(house.errors().find("threads"), std::string::npos) << "the server's own words are shown\n" << house.errors();
  EXPECT_FALSE(std::filesystem::exists(folder / "pid")) << "no game started";
}

TEST(HouseServerTest, TheLobbyIsToldTheAddressAndWhetherOnlyThisComputerReachesIt) {
  struct Case {
    const char* given;
    bool accepted;
    const char* url;
    bool thisComputerOnly;
  };
  // A trailing slash is dropped from the stored address. Another scheme, a port that is not a
  // number or a path is refused, and then the url stays empty.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8765", true, "http://127.0.0.1:8765", true},
      {"http://localhost:9000/", true, "http://localhost:9000", true},
      {"http://192.168.1.20:8765", true, "http://192.168.1.20:8765", false},
      {"http://house.lan:40001", true, "http://house.lan:40001", false},
      {"https://192.168.1.20:8765", false, "", false},
      {"http://192.168.1.20:port", false, "", false},
      {"http://192.168.1.20:8765/v1", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // A new world for each case, so an address accepted earlier cannot show up in the result of a
    // refused one.
    testing::World world;
    EXPECT_EQ(SetHouseServer(world.engine, c.given), c.accepted);
    const auto& house = ServicesOf(world.engine).house;
    EXPECT_EQ(house.url, c.url);
    EXPECT_EQ(house.thisComputerOnly, c.thisComputerOnly);
  }
}

}  // namespace
}  // namespace memoria
