// The real `memoria` binary, offscreen, played through every menu as a player would: from the
// splash to the menu, a quick game chosen by deck and size and played to its end by reading the
// cards as they turn, back to the menu, the ladder's first level, then a two-player game. One run
// uses the mouse only (taps at what `inspect` shows), the other the keyboard only.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <regex>
#include <set>

#include "GameProcess.h"
#include "support/SdlSupport.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

using nlohmann::json;
using testing::GameProcess;

const std::map<std::string, std::string> kOffscreen = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}, {"LANG", "C"}};

struct Player {
  GameProcess& game;
  bool keyboard;
  int steps = 0;
  int turned = 0;  // cards seen to turn face up

  std::string Do(const std::string& step) {
    ++steps;
    const std::string answer = game.Step(step);
    EXPECT_EQ(answer.rfind("ok", 0), 0u) << step << " -> " << answer;
    return answer;
  }
  // Every object of the scene (or under `under`), by path.
  std::map<std::string, json> Inspect(const std::string& under = "") {
    game.Send(under.empty() ? "inspect" : "inspect " + under);
    std::map<std::string, json> out;
    while (auto line = game.ReadLine()) {
      if (line->empty() || (*line)[0] != '{') {
        if (line->rfind("ok", 0) != 0) out.clear();  // an error: nothing there
        break;
      }
      const json j = json::parse(*line);
      out[j.at("path").get<std::string>()] = j;
    }
    return out;
  }
  static std::pair<int, int> Centre(const json& o) {
    const auto& r = o.at("rect");
    return {r[0].get<int>() + r[2].get<int>() / 2, r[1].get<int>() + r[3].get<int>() / 2};
  }
  bool Showing(const std::string& path) {
    const auto objects = Inspect(path);
    return objects.contains(path) && objects.at(path).at("active").get<bool>();
  }
  // Waits (in game time) until an object shows; false after `seconds`.
  bool WaitFor(const std::string& path, double seconds = 20) {
    for (double t = 0; t < seconds; t += 0.25) {
      if (Showing(path)) return true;
      Do("wait 0.25");
    }
    return false;
  }

  // Presses a control: a tap at its centre, or Tab until the focus is on it and then Enter.
  void Press(const std::string& path) {
    ASSERT_TRUE(WaitFor(path)) << path;
    if (!keyboard) {
      const auto [x, y] = Centre(Inspect(path).at(path));
      Do("tap " + std::to_string(x) + " " + std::to_string(y));
      return;
    }
    for (int i = 0; i < 60; ++i) {
      const auto objects = Inspect();
      for (const auto& [p, o] : objects)
        if (o.value("focused", false) && p == path) {
          Do("key enter");
          return;
        }
      Do("key tab");
    }
    FAIL() << "the focus never reached " << path;
  }

  // The first-open age prompt: an age on the slider (a tap on it, or the right arrow while it
  // has the focus), then OK.
  void AnswerAge() {
    const std::string slider = "MainCanvas/PanelEdad/Panel/AgeSlider";
    ASSERT_TRUE(WaitFor(slider));
    if (keyboard) {
      Press(slider);  // Enter on a slider does nothing: the focus is there
      for (int i = 0; i < 30; ++i) Do("key right");
    } else {
      Press(slider);
    }
    EXPECT_NE(Inspect("MainCanvas/PanelEdad/Panel/AgeText").at("MainCanvas/PanelEdad/Panel/AgeText").at("text"), "--");
    Press("MainCanvas/PanelEdad/Panel/OKButton");
    Do("wait 0.5");
    EXPECT_FALSE(Showing("MainCanvas/PanelEdad"));
  }

  // The cards of the board on screen, by path.
  std::map<std::string, json> Cards() {
    static const std::regex card(R"(.*/Tablero/Carta_\d+_\d+)");
    std::map<std::string, json> out;
    for (const auto& [p, o] : Inspect())
      if (std::regex_match(p, card)) out[p] = o;
    return out;
  }
  static bool FaceDown(const json& card) { return card.value("sprite", "").rfind("Back", 0) == 0; }

  // Turns one card: a tap on it, or the arrow keys to it and Enter. Returns its face.
  std::string Turn(const std::string& path) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto cards = Cards();
      if (!keyboard) {
        const auto [x, y] = Centre(cards.at(path));
        Do("tap " + std::to_string(x) + " " + std::to_string(y));
      } else {
        for (int moves = 0; moves < 30; ++moves) {
          const auto marks = Inspect("FocoCarta");
          if (!marks.contains("FocoCarta") || !marks.at("FocoCarta").contains("sprite")) {
            Do("key right");  // the first key shows the mark
            continue;
          }
          const auto [mx, my] = Centre(marks.at("FocoCarta"));
          const auto [tx, ty] = Centre(cards.at(path));
          const int dx = tx - mx, dy = ty - my;
          const int half = cards.at(path).at("rect")[2].get<int>() / 2;
          if (std::abs(dx) < half && std::abs(dy) < half) break;
          Do(std::abs(dx) > std::abs(dy) ? (dx > 0 ? "key right" : "key left") : (dy > 0 ? "key down" : "key up"));
        }
        Do("key enter");
      }
      Do("wait 0.4");
      const auto after = Cards();
      if (after.contains(path) && !FaceDown(after.at(path))) {
        ++turned;
        return after.at(path).at("sprite").get<std::string>();
      }
      Do("wait 0.6");  // not taken yet (a countdown, a card turning back): again
    }
    ADD_FAILURE() << "the card " << path << " never turned";
    return {};
  }

  // Plays the board to its end by memory: every card's face is learnt as it shows.
  void PlayToTheEnd() {
    ASSERT_TRUE(WaitFor("MainCanvas/Header")) << "no game screen";
    for (int i = 0; i < 40 && Cards().empty(); ++i) Do("wait 0.25");  // the deal comes once the pictures are in
    std::map<std::string, std::string> known;
    std::set<std::string> found;
    const int before = turned;
    for (int move = 0; move < 200 && !Showing("MainCanvas/GameOverUI"); ++move) {
      const auto cards = Cards();
      ASSERT_FALSE(cards.empty());
      auto pairOf = [&](const std::string& face, const std::string& except) -> std::optional<std::string> {
        for (const auto& [p, f] : known)
          if (f == face && p != except && !found.contains(p)) return p;
        return std::nullopt;
      };
      std::optional<std::string> first;
      for (const auto& [p, f] : known)
        if (!found.contains(p) && pairOf(f, p)) {
          first = p;
          break;
        }
      if (first) {  // a pair already seen
        const std::string second = *pairOf(known[*first], *first);
        Turn(*first);
        Turn(second);
        found.insert({*first, second});
        continue;
      }
      std::vector<std::string> unknown;
      for (const auto& [p, c] : cards)
        if (!known.contains(p) && !found.contains(p)) unknown.push_back(p);
      if (unknown.empty()) break;
      const std::string a = unknown.front();
      known[a] = Turn(a);
      std::string b;
      if (auto match = pairOf(known[a], a)) b = *match;
      else if (unknown.size() > 1) b = unknown[1];
      else break;
      known[b] = Turn(b);
      if (known[a] == known[b]) found.insert({a, b});
      else Do("wait 1.2");  // the miss turns back
    }
    EXPECT_TRUE(WaitFor("MainCanvas/GameOverUI", 10)) << "the board was not completed";
    // Every card was turned face up by this player at least once.
    EXPECT_GE(turned - before, static_cast<int>(Cards().size()));
  }
};

void PlayEveryMode(bool keyboard) {
  const auto folder = memoria::testing::MakeTempDir();
  GameProcess game(memoria::testing::GameExe(),
                   {"--data-dir", (folder / "data").string(), "--seed", "11", "--fixed-dt", "--scene", "Splash", "--script", "-"},
                   kOffscreen);
  ASSERT_TRUE(game.started());
  Player p{game, keyboard};

  // The splash hands over to the menu; the first run asks for the language.
  ASSERT_TRUE(p.WaitFor("MainCanvas/PanelIdioma", 40)) << game.errors();
  p.Press("MainCanvas/PanelIdioma/Panel/Lista/Idioma_en");
  p.Do("wait 0.5");
  p.AnswerAge();
  EXPECT_EQ(p.Inspect("MainCanvas/btnJuegoRapido/Texto").at("MainCanvas/btnJuegoRapido/Texto").at("text"), "Quick game");

  // Quick game: deck, size, the whole board, and back to the menu.
  p.Press("MainCanvas/btnJuegoRapido");
  p.Press("MainCanvas/ListaDecks/Contenido/c_animales");
  p.Press("MainCanvas/Tamano1");
  p.PlayToTheEnd();
  p.Press("MainCanvas/GameOverUI/Panel/btnMenu");
  ASSERT_TRUE(p.WaitFor("MainCanvas/btnNiveles"));

  // The ladder's first level.
  p.Press("MainCanvas/btnNiveles");
  p.Press("MainCanvas/ContenedorBotones/Pagina1/Nivel1");
  p.PlayToTheEnd();
  p.Press("MainCanvas/GameOverUI/Panel/btnMenu");

  // Two players on one device.
  p.Press("MainCanvas/btnDosJugadores");
  p.Press("MainCanvas/ListaDecks/Contenido/c_frutas");
  p.Press("MainCanvas/Tamano1");
  p.PlayToTheEnd();
  p.Press("MainCanvas/GameOverUI/Panel/btnMenu");
  EXPECT_TRUE(p.WaitFor("MainCanvas/btnDosJugadores"));
  EXPECT_EQ(game.Wait(), 0) << game.errors();
}

TEST(MenuRunTest, EveryModeWithTheMouseOnly) { PlayEveryMode(false); }
TEST(MenuRunTest, EveryModeWithTheKeyboardOnly) { PlayEveryMode(true); }

}  // namespace
}  // namespace memoria
