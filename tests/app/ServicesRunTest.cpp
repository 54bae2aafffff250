// The real game from its splash, offscreen: a ladder level played to its end by a player who
// remembers every face it has seen, then the data folder read back for what the services kept:
// analytics events, achievements and the saved progress. A second start with the hosted
// services down still plays and saves.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "GameProcess.h"
#include "support/SdlSupport.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

using testing::GameProcess;

const std::map<std::string, std::string> kEnvironment = {{"SDL_VIDEODRIVER", "offscreen"},
                                                         {"SDL_AUDIODRIVER", "dummy"},
                                                         {"SDL_RENDER_DRIVER", "software"},
                                                         {"LANG", "es_ES.UTF-8"},
                                                         {"LC_ALL", ""},
                                                         {"LC_MESSAGES", ""}};

struct Player {
  GameProcess& game;

  // The JSON lines of an inspect step, or none when the object is not there.
  std::vector<nlohmann::json> Inspect(const std::string& name) {
    game.Send("inspect " + name);
    std::vector<nlohmann::json> lines;
    while (auto line = game.ReadLine(60)) {
      if (line->rfind("{", 0) == 0) lines.push_back(nlohmann::json::parse(*line, nullptr, false));
      else break;
    }
    return lines;
  }
  std::string Sprite(const std::string& card) {
    const auto lines = Inspect(card);
    return lines.empty() ? "" : lines.front().value("sprite", "");
  }
  bool Tap(const std::string& name) { return game.Step("tap-object " + name) == "ok"; }
  bool Wait(double seconds) { return game.Step("wait " + std::to_string(seconds)) == "ok"; }
  // Frames until the object shows. A frame-exact run's clock races ahead of the work the game
  // does on other threads (the saved data's load, the sign-in: file reads and syncs that a
  // loaded machine makes slow), so the limit is real time, not a count of game seconds.
  bool WaitFor(const std::string& name, double realSeconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < until) {
      const auto lines = Inspect(name);
      if (!lines.empty() && lines.front().value("active", false)) return true;
      if (!Wait(0.25)) return false;
    }
    return false;
  }

  // Turns every card of a columns x rows board, remembering faces, until all pairs are found.
  int PlayBoard(int columns, int rows) {
    std::map<std::string, std::string> face;  // card -> picture seen
    std::set<std::string> found;
    std::vector<std::string> cards;
    for (int x = 0; x < columns; ++x)
      for (int y = 0; y < rows; ++y) cards.push_back("Carta_" + std::to_string(x) + "_" + std::to_string(y));
    auto turn = [&](const std::string& card) {
      Tap(card);
      Wait(0.3);  // the flip
      face[card] = Sprite(card);
      return face[card];
    };
    auto knownPair = [&](const std::string& card) -> std::string {
      for (const auto& [other, picture] : face)
        if (other != card && !found.contains(other) && picture == face[card]) return other;
      return "";
    };
    int moves = 0;
    for (std::size_t guard = 0; found.size() < cards.size() && guard < 100; ++guard) {
      std::string first;
      for (const auto& c : cards)
        if (!found.contains(c) && face.contains(c) && !knownPair(c).empty()) first = c;
      if (first.empty())
        for (const auto& c : cards)
          if (!found.contains(c) && !face.contains(c)) {
            first = c;
            break;
          }
      if (first.empty()) break;
      turn(first);
      std::string second = knownPair(first);
      if (second.empty())
        for (const auto& c : cards)
          if (c != first && !found.contains(c) && !face.contains(c)) {
            second = c;
            break;
          }
      if (second.empty()) break;
      ++moves;
      if (turn(second) == face[first]) {
        found.insert(first);
        found.insert(second);
      } else {
        Wait(1.2);  // the mismatch turns back
      }
    }
    return moves;
  }
};

std::vector<nlohmann::json> JsonLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
  return out;
}

bool HasEvent(const std::vector<nlohmann::json>& events, const std::string& name) {
  for (const auto& e : events)
    if (e.value("event", "") == name) return true;
  return false;
}

struct ServicesRunTest : ::testing::Test {
  std::filesystem::path folder = memoria::testing::MakeTempDir();
  std::filesystem::path data = folder / "data";

  // From the splash to the end of ladder level 1; the game's exit code.
  int PlayFirstLevel(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--data-dir", data.string(), "--seed", "5", "--fixed-dt", "--script", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    GameProcess game(memoria::testing::GameExe(), args, kEnvironment);
    EXPECT_TRUE(game.started());
    Player player{game};
    EXPECT_TRUE(player.WaitFor("btnNiveles")) << "the menu, after the splash";
    const auto age = player.Inspect("PanelEdad");
    if (!age.empty() && age.front().value("active", false)) {  // the first open asks the age
      EXPECT_TRUE(player.Tap("AgeSlider"));
      EXPECT_TRUE(player.Tap("OKButton"));
      EXPECT_TRUE(player.Wait(0.5));
    }
    EXPECT_EQ(game.Step("print-text Titulo"), "ok Memoria");
    EXPECT_TRUE(player.Tap("btnNiveles")) << game.errors();
    EXPECT_TRUE(player.WaitFor("Nivel1"));
    EXPECT_TRUE(player.Tap("Nivel1"));
    EXPECT_TRUE(player.WaitFor("Carta_0_0"));
    EXPECT_TRUE(player.Wait(1.5));
    EXPECT_GT(player.PlayBoard(2, 3), 0);
    EXPECT_TRUE(player.Wait(2));
    const auto end = player.Inspect("GameOverUI");
    EXPECT_FALSE(end.empty() || !end.front().value("active", false)) << "the end screen shows";
    return game.Wait();
  }
};

TEST_F(ServicesRunTest, AFinishedLevelLeavesItsEventsAchievementsAndProgress) {
  ASSERT_EQ(PlayFirstLevel({}), 0);
  const auto events = JsonLines(data / "analytics.jsonl");
  EXPECT_TRUE(HasEvent(events, "level_end")) << "analytics reach real play";
  EXPECT_TRUE(HasEvent(events, "level_start") || HasEvent(events, "screen_view"));

  std::ifstream achievementsFile(data / "achievements.json");
  const auto achievements = nlohmann::json::parse(achievementsFile, nullptr, false);
  ASSERT_TRUE(achievements.is_object()) << "achievements were reported";
  EXPECT_FALSE(achievements["achievements"].empty());

  EXPECT_GT(std::filesystem::file_size(data / "gamedata.bin"), 0u) << "progress saved";
  const auto remote = nlohmann::json::parse(std::ifstream(data / "remote_config.json"), nullptr, false);
  EXPECT_TRUE(remote.is_object() && remote.contains("hint_reward")) << "remote values activated and kept";
  std::ifstream identity(data / "identity.json");
  EXPECT_TRUE(identity.good()) << "signed in anonymously";
  EXPECT_TRUE(std::filesystem::exists(data / "decks/c_ropa/deck.sha256")) << "downloadable decks came down";

  // Again with the hosted services down: the game still plays its level and saves it.
  const auto before = std::filesystem::last_write_time(data / "gamedata.bin");
  const auto eventsBefore = events.size();
  ASSERT_EQ(PlayFirstLevel({"--services-down"}), 0);
  EXPECT_GT(std::filesystem::last_write_time(data / "gamedata.bin"), before) << "saved again";
  EXPECT_EQ(JsonLines(data / "analytics.jsonl").size(), eventsBefore) << "no analytics without the services";
}

}  // namespace
}  // namespace memoria
