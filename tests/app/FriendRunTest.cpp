// Two real games, offscreen, matched by a code through a real memoria-server: one creates a
// match from its lobby and logs the code; the other is refused a wrong code ("no such match"),
// then types the right one (lower case, with a dash) and presses Enter, and both play the match.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "GameProcess.h"
#include "support/SdlSupport.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

using testing::GameProcess;
using testing::ServerProcess;
using Clock = std::chrono::steady_clock;

const std::map<std::string, std::string> kEnvironment = {{"SDL_VIDEODRIVER", "offscreen"},
                                                         {"SDL_AUDIODRIVER", "dummy"},
                                                         {"SDL_RENDER_DRIVER", "software"},
                                                         {"LANG", "en_US.UTF-8"},
                                                         {"LC_ALL", ""},
                                                         {"LC_MESSAGES", ""}};

struct Lobby {
  GameProcess game;
  Lobby(const std::filesystem::path& folder, const std::string& server, const std::string& request, const char* window)
      : game(testing::GameExe(),
             {"--data-dir", folder.string(), "--server", server, "--seed", "5", "--window", window, "--scene", "JuegoOnline_Menu",
              "--param", "amigo=" + request, "--script", "-"},
             kEnvironment) {}
  std::string Text(const std::string& name) {
    const std::string answer = game.Step("print-text " + name);
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : "<" + answer + ">";
  }
  bool Active(const std::string& name) {
    game.Send("inspect " + name);
    bool active = false, first = true;
    while (auto line = game.ReadLine(60)) {
      if (line->rfind("{", 0) != 0) break;
      if (first) active = line->find("\"active\":true") != std::string::npos;
      first = false;
    }
    return active;
  }
  // Plays on until `done`; false after `seconds` of real time. A game plays only during its
  // steps, so `other` is played on meanwhile too.
  bool Until(const std::function<bool()>& done, double seconds, Lobby* other = nullptr) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (done()) return true;
      game.Step("wait-real 0.1");
      if (other) other->game.Step("wait-real 0.1");
    }
    return done();
  }
  // The first match of `pattern`'s group 1 in what the game logged.
  std::string Logged(const std::string& pattern) {
    std::smatch m;
    const std::string& text = game.errors();
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
  }
};

TEST(FriendRunTest, TwoGamesMeetByACodeThroughTheServerAfterAWrongCodeIsRefused) {
  const auto folder = testing::MakeTempDir();
  std::filesystem::create_directories(folder / "server");
  ServerProcess server({"--sqlite-file", (folder / "server" / "server.db").string(), "--data-dir", (folder / "server").string()});
  ASSERT_GT(server.port(), 0) << "the server started";

  Lobby creator(folder / "a", server.url(), "crear", "540x960");
  std::string code;
  ASSERT_TRUE(creator.Until([&] { return !(code = creator.Logged("friend match code: ([A-Z0-9]{6})")).empty(); }, 60))
      << creator.game.errors();
  EXPECT_EQ(creator.Text("MainCanvas/MenuAmigoCrear/Panel/txtCodigo"), code.substr(0, 3) + " " + code.substr(3));
  EXPECT_EQ(creator.Text("MainCanvas/MenuAmigoCrear/Panel/txtEstado"), "Waiting for your friend…");

  // A code one character off joins nothing, and says so.
  std::string wrong = code;
  wrong[5] = wrong[5] == 'A' ? 'B' : 'A';
  Lobby joiner(folder / "b", server.url(), wrong, "960x540");
  const std::string status = "MainCanvas/MenuAmigoUnirse/Panel/txtEstado";
  ASSERT_TRUE(joiner.Until([&] { return joiner.Text(status) == "No such match. Check the code with your friend."; }, 60, &creator))
      << joiner.Text(status) << "\n" << joiner.game.errors();
  EXPECT_TRUE(creator.Active("MenuAmigoCrear")) << "the creator still waits";

  // The right code, typed as a person might write it down.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(joiner.game.Step("key backspace"), "ok");
  std::string typed = code.substr(0, 3) + "-" + code.substr(3);
  for (auto& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(joiner.game.Step("type " + typed), "ok");
  EXPECT_EQ(joiner.Text("MainCanvas/MenuAmigoUnirse/Panel/txtEntrada"), code.substr(0, 3) + " " + code.substr(3));
  EXPECT_EQ(joiner.game.Step("key enter"), "ok");

  // Both go to the same game and play it: the board comes up on each.
  const std::string key = "friend match joined: ([0-9a-f-]{36})";
  ASSERT_TRUE(joiner.Until([&] { return joiner.Active("Tablero") && creator.Active("Tablero"); }, 60, &creator))
      << joiner.game.errors() << "\n" << creator.game.errors();
  EXPECT_FALSE(joiner.Logged(key).empty());
  EXPECT_EQ(creator.Logged(key), joiner.Logged(key));
  creator.game.CloseInput();
  joiner.game.CloseInput();
  EXPECT_EQ(creator.game.Wait(), 0) << creator.game.errors();
  EXPECT_EQ(joiner.game.Wait(), 0) << joiner.game.errors();
}

}  // namespace
}  // namespace memoria
