// Every text of every screen is readable: its colour against what is drawn under it, measured
// from the pixels (the game's own pictures and panels, drawn by the window backend offscreen),
// has a contrast of at least 4.5:1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/EmbeddedServices.h"
#include "app/GameApp.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "common/Accessibility.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "modes/LevelControllerBase.h"
#include "platform/sdl/SdlBackend.h"
#include "support/SdlSupport.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

// Relative luminance of an sRGB colour (0..1 channels).
double Luminance(double r, double g, double b) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

TEST(ContrastTest, RatioOfKnownPairs) {
  EXPECT_NEAR(Contrast(Luminance(1, 1, 1), Luminance(0, 0, 0)), 21.0, 0.01);
  EXPECT_NEAR(Contrast(Luminance(1, 1, 1), Luminance(0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0)), 4.48, 0.01);
}

struct Screen {
  const char* name;
  const char* scene;
  SceneParam::Map params;
  bool pause = false;  // the back key opens the game's pause panel
  bool win = false;    // the board is played to its end first
  // Settings on while the screen shows: large cards (sizes that cannot be picked) and the
  // high-contrast look.
  bool grandes = false, contraste = false;
};

struct TextContrastTest : ::testing::Test {
  std::filesystem::path data = testing::MakeTempDir();
  Logger log;
  std::unique_ptr<SdlBackend> backend;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    SdlOptions sdl;
    sdl.softwareRenderer = true;
    sdl.manualClock = true;
    sdl.frameRate = 0;
    sdl.fontFolder = testing::AssetsDir() / "Fonts";
    log.SetMinimumLevel(LogLevel::Error);
    std::string error;
    backend = SdlBackend::Create(sdl, log, error);
    ASSERT_TRUE(backend) << error;
    EngineOptions options;
    options.dataFolder = data;
    options.resourceRoots = {testing::AssetsDir()};
    options.seed = 7;
    engine = std::make_unique<Engine>(*backend, options);
    engine->log().SetMinimumLevel(LogLevel::Error);
    backend->SetLogger(engine->log());
    InstallEmbeddedServices(*engine);
    RegisterScenes(*engine);
  }

  // Plays every pair of the board on screen, as a player who knows where they are.
  void PlayBoard() {
    for (int guard = 0; guard < 200; ++guard) {
      LevelControllerBase* level = engine->FindObjectOfType<LevelControllerBase>();
      TableroFichas* board = level ? level->tablero.get() : nullptr;
      if (!board || board->Estado != enmEstadoTablero::Activo) return;
      MemoryCard* first = nullptr;
      MemoryCard* second = nullptr;
      for (int f = 0; f < board->CantidadFilas() && !second; ++f)
        for (int c = 0; c < board->CantidadColumnas() && !second; ++c) {
          MemoryCard* card = board->Carta(f, c);
          if (!card || card->matchFound || card->isTurned) continue;
          if (!first) first = card;
          else if (card->codigo == first->codigo) second = card;
        }
      if (!second) return;
      board->SeleccionarCarta(first->fila, first->columna, 1);
      Run(0.3);
      board->SeleccionarCarta(second->fila, second->columna, 2);
      Run(0.8);
    }
  }

  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      backend->AdvanceClock(1.0 / 60);
      engine->Frame();
    }
  }

  // The texts of the frame on screen whose contrast with what lies under them is below 4.5.
  std::vector<std::string> PoorTexts(const std::string& screen, int& measured, std::vector<std::string>* seen = nullptr) {
    std::vector<std::string> poor;
    const DrawList frame = engine->lastFrame();
    for (std::size_t i = 0; i < frame.items.size(); ++i) {
      const DrawItem& item = frame.items[i];
      if (item.kind != DrawItem::Kind::Text || item.text.color.a < 0.5f) continue;
      const Rect r = item.text.rect;
      const int x0 = std::max(0, static_cast<int>(r.x)), x1 = std::min(static_cast<int>(frame.screenSize.x), static_cast<int>(r.xMax()));
      const int y0 = std::max(0, static_cast<int>(frame.screenSize.y - r.yMax())),
                y1 = std::min(static_cast<int>(frame.screenSize.y), static_cast<int>(frame.screenSize.y - r.y));
      if (x1 - x0 < 2 || y1 - y0 < 2) continue;  // off screen
      // What is drawn under the text: the frame up to it.
      DrawList under = frame;
      under.items.resize(i);
      backend->Present(under);
      const auto pixels = backend->ReadScreen();
      if (!pixels) {
        ADD_FAILURE() << screen << ": the screen could not be read";
        break;
      }
      std::vector<std::array<double, 4>> samples;  // luminance first, then the colour
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const auto p = pixels->At(x, y);
          const double rr = p.r / 255.0, gg = p.g / 255.0, bb = p.b / 255.0;
          samples.push_back({Luminance(rr, gg, bb), rr, gg, bb});
        }
      // The background is what most of the box shows: its median by luminance.
      std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
      const auto& bg = samples[samples.size() / 2];
      const Color c = item.text.color;
      const double a = c.a;
      const double text = Luminance(c.r * a + bg[1] * (1 - a), c.g * a + bg[2] * (1 - a), c.b * a + bg[3] * (1 - a));
      const double ratio = Contrast(text, bg[0]);
      ++measured;
      if (seen) seen->push_back(item.text.text);
      if (ratio < 4.5) {
        char line[256];
        std::snprintf(line, sizeof line, "%s: \"%s\" (%s) %.2f:1, text #%02X%02X%02X at %.0f%% over #%02X%02X%02X", screen.c_str(),
                      item.text.text.c_str(), item.text.debugName.c_str(), ratio, static_cast<int>(std::lround(c.r * 255)),
                      static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)), a * 100,
                      static_cast<int>(std::lround(bg[1] * 255)), static_cast<int>(std::lround(bg[2] * 255)),
                      static_cast<int>(std::lround(bg[3] * 255)));
        poor.push_back(line);
      }
    }
    backend->Present(frame);
    return poor;
  }
};

TEST_F(TextContrastTest, EveryTextOnEveryScreenHasAContrastOfAtLeastFourAndAHalf) {
  using P = SceneParam;
  const Screen screens[] = {
      {"main menu", "Menu", {}},
      {"level ladder", "Menu_Niveles", {}},
      {"deck choice", "M_Deck", {}},
      {"board size choice", "M_Nivel", {}},
      {"two players' board size", "M_Nivel_Multi", {}},
      {"ladder level", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kNormal}}},
      {"ladder level paused", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kNormal}}, true},
      {"ladder level won", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kNormal}}, false, true},
      {"quick game", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kRapido}}},
      {"quick game won", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kRapido}}, false, true},
      {"two players", "JuegoMultijugador", {{P::kNivel, "1"}, {P::kTipoJuego, P::kVs}}},
      {"two players paused", "JuegoMultijugador", {{P::kNivel, "1"}, {P::kTipoJuego, P::kVs}}, true},
      {"two players' end", "JuegoMultijugador", {{P::kNivel, "1"}, {P::kTipoJuego, P::kVs}}, false, true},
      {"online lobby", "JuegoOnline_Menu", {}},
      {"board size choice with large cards", "M_Nivel", {}, false, false, true},
      {"board size choice with large cards in high contrast", "M_Nivel", {}, false, false, true, true},
      {"two players' board size in high contrast", "M_Nivel_Multi", {}, false, false, false, true},
  };
  std::vector<std::string> poor;
  int measured = 0;
  for (const Screen& s : screens) {
    engine->prefs().SetInt(Accessibility::kCartasGrandes, s.grandes ? 1 : 0);
    engine->prefs().SetInt(Accessibility::kAltoContraste, s.contraste ? 1 : 0);
    SceneParam::LoadScene(*engine, s.scene, s.params);
    Run(s.pause ? 5 : 3);  // the two players' opening words take the back key for themselves
    if (s.win) {
      PlayBoard();
      Run(3);
    }
    if (s.pause) {
      backend->InjectBack();
      Run(1.5);
    }
    const int before = measured;
    std::vector<std::string> seen;
    for (auto& line : PoorTexts(s.name, measured, &seen)) poor.push_back(std::move(line));
    EXPECT_GT(measured, before) << s.name << ": no text measured (the screen did not open?)";
    // The sizes that cannot be picked are measured too: they must not be faint.
    if (s.grandes) {
      for (const char* size : {"8 x 6", "9 x 8"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), size), seen.end()) << s.name << ": \"" << size << "\" not measured";
      }
    }
  }
  std::string report;
  for (const auto& line : poor) report += "\n  " + line;
  EXPECT_TRUE(poor.empty()) << poor.size() << " of " << measured << " texts below 4.5:1:" << report;
}

}  // namespace
}  // namespace memoria
