#pragma once
// A real game process seen through its script steps, for tests that play it online through a
// real memoria-server: open the lobby, play a match to its end as a player who remembers
// every face it has seen, read the results.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameProcess.h"
#include "support/SdlSupport.h"

namespace memoria::testing {

inline const std::map<std::string, std::string> kEnvironment = {{"SDL_VIDEODRIVER", "offscreen"},
                                                                {"SDL_AUDIODRIVER", "dummy"},
                                                                {"SDL_RENDER_DRIVER", "software"},
                                                                {"LANG", "en_US.UTF-8"},
                                                                {"LC_ALL", ""},
                                                                {"LC_MESSAGES", ""}};

// memoria-server over SQLite in `folder`.
inline std::vector<std::string> SqliteIn(const std::filesystem::path& folder) {
  return {"--sqlite-file", (folder / "server.db").string(), "--data-dir", folder.string()};
}

// One game process seen through its script steps.
struct Phone {
  using json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

  std::string tag;  // names its screenshots
  std::filesystem::path data;
  GameProcess game;

  Phone(const std::filesystem::path& folder, const std::string& server, int seed, std::vector<std::string> extra = {})
      : tag(folder.filename().string()),
        data((std::filesystem::create_directories(folder), folder)),
        game(GameExe(), PhoneArgs(folder, server, seed, std::move(extra)), kEnvironment) {}
  static std::vector<std::string> PhoneArgs(const std::filesystem::path& folder, const std::string& server, int seed,
                                            std::vector<std::string> extra) {
    std::vector<std::string> args = {"--data-dir",         folder.string(), "--server", server,     "--seed",
                                     std::to_string(seed), "--window",      "540x960",  "--script", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::vector<json> Inspect(const std::string& name) {
    game.Send("inspect " + name);
    std::vector<json> lines;
    while (auto line = game.ReadLine(60)) {
      if (line->rfind("{", 0) == 0) lines.push_back(json::parse(*line, nullptr, false));
      else break;
    }
    return lines;
  }
  bool Active(const std::string& name) {
    const auto lines = Inspect(name);
    return !lines.empty() && lines.front().value("active", false);
  }
  std::string Text(const std::string& name) {
    const std::string answer = game.Step("print-text " + name);
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : answer == "ok" ? "" : "<" + answer + ">";
  }
  bool Tap(const std::string& name) { return game.Step("tap-object " + name) == "ok"; }
  // With MEMORIA_SHOTS naming a folder, a screenshot of this game there (for looking at; kept
  // out of the repository).
  static bool Shooting() {
    const char* folder = std::getenv("MEMORIA_SHOTS");
    return folder && *folder;
  }
  void Shot(const std::string& what) {
    if (!Shooting()) return;
    const char* folder = std::getenv("MEMORIA_SHOTS");
    game.Step("screenshot " + (std::filesystem::path(folder) / (tag + "-" + what + ".png")).string());
  }
  void Wait(double seconds) { game.Step("wait-real " + std::to_string(seconds)); }
  // Plays on until `name` is active; false after `seconds` of real time.
  bool WaitFor(const std::string& name, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (Active(name)) return true;
      Wait(0.2);
    }
    return false;
  }
  // From the splash through the main menu's online button to the lobby.
  bool OpenLobby() {
    if (!WaitFor("btnOnline", 60)) return false;
    // Each phone starts on a fresh folder, so its menu asks the age, once the saved data is in:
    // that can be frames after the buttons show, and a tap meanwhile would land on the prompt.
    if (!WaitFor("PanelEdad", 20) || !Tap("AgeSlider") || !Tap("OKButton")) return false;
    Wait(0.2);
    if (Active("PanelEdad")) return false;
    if (!Tap("btnOnline") || !WaitFor("btnJugar", 30)) return false;
    Wait(0.3);  // the lobby's first frames fill in its counts
    Shot("lobby");
    return true;
  }

  // The board as this phone shows it: card name -> sprite (empty once a card has left the board).
  std::map<std::string, std::string> Board() {
    std::map<std::string, std::string> cards;
    for (const auto& line : Inspect("Tablero")) {
      const std::string path = line.value("path", "");
      const auto slash = path.rfind('/');
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (name.rfind("Carta_", 0) != 0) continue;
      cards[name] = line.value("active", false) ? line.value("sprite", "") : "";
    }
    return cards;
  }
  static bool FaceDown(const std::string& sprite) { return sprite.rfind("Back", 0) == 0; }
  // The local player's corner of the header is lit while it is on turn.
  bool OnTurn() { return !Active("MainCanvas/Header/Jugador1/FondoInactivo1") && !Active("LeaveMatchMenu"); }

  // Plays the match to its end as a player who remembers every face it has seen (its own and
  // the replayed ones); false when no results screen came within `seconds`.
  int moves = 0;
  bool PlayMatch(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::map<std::string, std::string> face;
    std::set<std::string> found;
    auto look = [&] {
      auto cards = Board();
      for (const auto& [card, sprite] : cards)
        if (!sprite.empty() && !FaceDown(sprite)) face[card] = sprite;
      return cards;
    };
    auto partner = [&](const std::string& card) -> std::string {
      for (const auto& [other, picture] : face)
        if (other != card && !found.contains(other) && face.contains(card) && picture == face[card]) return other;
      return "";
    };
    bool waitShot = false;
    while (Clock::now() < end) {
      if (Active("GameOverUI_Online")) {
        Wait(1.5);  // the results' bar and figures settle
        Shot("results");
        return true;
      }
      if (!waitShot && Active("WaitOpponentTurnMenu")) {
        Shot("waiting-for-opponent");
        waitShot = true;
      }
      look();
      if (!OnTurn() || !Active("Tablero")) {
        Wait(0.25);
        continue;
      }
      // Let the last turn's cards settle: what stays face up is matched.
      Wait(1.3);
      const auto cards = look();
      if (!OnTurn()) continue;
      std::vector<std::string> open;
      for (const auto& [card, sprite] : cards) {
        if (sprite.empty() || !FaceDown(sprite)) found.insert(card);
        else open.push_back(card);
      }
      if (open.empty()) {
        Wait(0.25);
        continue;
      }
      std::string first, second;
      for (const auto& c : open)
        if (first.empty() && !partner(c).empty()) first = c, second = partner(c);
      if (first.empty()) {
        for (const auto& c : open)
          if (!face.contains(c)) {
            first = c;
            break;
          }
        if (first.empty()) first = open.front();
      }
      Tap(first);
      Wait(0.35);
      look();
      if (second.empty()) second = partner(first);
      if (second.empty())
        for (const auto& c : open)
          if (c != first && !face.contains(c)) {
            second = c;
            break;
          }
      if (second.empty())
        for (const auto& c : open)
          if (c != first) {
            second = c;
            break;
          }
      Tap(second);
      ++moves;
      if (moves == 3) Shot("match");
      Wait(0.35);
      look();
      Wait(0.6);
    }
    return Active("GameOverUI_Online");
  }

  struct Result {
    std::string title, mine, theirs, tickets;
  };
  Result Results() {
    const std::string panel = "MainCanvas/GameOverUI_Online/Panel/";
    return {Text(panel + "txtTitulo"), Text(panel + "txtPuntosJugador"), Text(panel + "txtPuntosOponente"),
            Text(panel + "txtTickets")};
  }
  // The statistics record's online figures, once the game has written them.
  json OnlineStats() {
    std::ifstream in(data / "statistics.json");
    const auto j = json::parse(in, nullptr, false);
    return j.is_object() && j.contains("modes") ? j["modes"].value("online", json::object()) : json::object();
  }
};

}  // namespace memoria::testing
