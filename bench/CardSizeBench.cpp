// How large the cards of ladder level 15 (30 cards, 6 rows by 5 columns, turning half a turn
// every 30 s) are drawn at common window sizes, measured from the cards' rectangles in the
// frame the SDL backend draws (offscreen driver, software renderer), and whether every card
// stays inside the window at rest, all through a turn and after it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "app/EmbeddedServices.h"
#include "app/GameApp.h"
#include "bench/BenchSupport.h"
#include "board/TableroFichas.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "modes/LevelManager.h"
#include "platform/sdl/SdlBackend.h"

namespace memoria::bench {
namespace {

struct Cards {
  int count = 0;
  float smallest = std::numeric_limits<float>::max();  // the smaller side of the smallest card
  bool inside = true;
};

// The cards of the last frame: their rectangles' smaller sides, and whether each lies inside the
// window (half a pixel of rounding allowed).
Cards Measure(const Engine& engine, Vec2 window) {
  Cards out;
  for (const DrawItem& item : engine.lastFrame().items) {
    if (item.kind != DrawItem::Kind::Quad || item.quad.debugName.rfind("Carta_", 0) != 0) continue;
    float x0 = item.quad.corners[0].x, x1 = x0, y0 = item.quad.corners[0].y, y1 = y0;
    for (const Vec2& p : item.quad.corners) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    ++out.count;
    out.smallest = std::min(out.smallest, std::min(x1 - x0, y1 - y0));
    if (x0 < -0.5f || y0 < -0.5f || x1 > window.x + 0.5f || y1 > window.y + 0.5f) out.inside = false;
  }
  return out;
}

struct Row {
  int width, height;
  float aim;  // px; 0 when none
};

int Run(const fs::path& assets, const std::vector<Row>& rows) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const fs::path work = MakeTempDir("cards");
  if (work.empty()) return 1;
  Logger quiet;
  quiet.SetMinimumLevel(LogLevel::Warning);
  fmt::print("{:>10} {:>7} {:>12} {:>8} {:>14} {:>12} {:>8}\n", "window", "cards", "card px", "aim", "inside, rest", "inside, turn",
             "after");
  bool allMet = true;
  for (const Row& row : rows) {
    SdlOptions sdl;
    sdl.width = row.width;
    sdl.height = row.height;
    sdl.softwareRenderer = true;
    sdl.manualClock = true;
    sdl.frameRate = 0;
    sdl.fontFolder = assets / "Fonts";
    std::string error;
    auto backend = SdlBackend::Create(sdl, quiet, error);
    if (!backend) {
      fmt::print(stderr, "cannot open the SDL backend: {}\n", error);
      return 1;
    }
    EngineOptions options;
    options.dataFolder = work / ("data" + std::to_string(row.width) + "x" + std::to_string(row.height));
    options.resourceRoots = {assets, assets.parent_path() / "content"};
    Engine engine(*backend, options);
    engine.log().SetMinimumLevel(LogLevel::Warning);
    backend->SetLogger(engine.log());
    InstallEmbeddedServices(engine);
    RegisterScenes(engine);
    const Vec2 window = backend->ScreenSize();
    auto frame = [&] {
      backend->AdvanceClock(1.0 / 60.0);
      engine.Frame();
    };
    SceneParam::LoadScene(engine, "Progresivo", {{SceneParam::kNivel, "15"}, {SceneParam::kTipoJuego, SceneParam::kNormal}});
    LevelManager* lm = nullptr;
    for (int i = 0; i < 600 && !(lm && lm->EstadoJuego == enmEstadoJuego::Activo && lm->tablero); ++i) {
      frame();
      lm = engine.FindObjectOfType<LevelManager>();
    }
    if (!lm || !lm->tablero) {
      fmt::print(stderr, "level 15 did not start at {}x{}\n", row.width, row.height);
      return 1;
    }
    for (int i = 0; i < 30; ++i) frame();
    const Cards rest = Measure(engine, window);
    // The next turn now rather than in half a minute; every frame of it measured.
    lm->modificadores._rotarTiempo = 0.01f;
    bool insideTurning = true;
    int frames = 0;
    TableroFichas* board = lm->tablero.get();
    do {
      frame();
      insideTurning = insideTurning && Measure(engine, window).inside;
    } while ((lm->modificadores._isMoving || board->isMoving) && ++frames < 600);
    for (int i = 0; i < 10; ++i) frame();
    const Cards after = Measure(engine, window);
    const bool met = rest.count == 30 && rest.inside && insideTurning && after.inside && rest.smallest >= row.aim;
    allMet = allMet && met;
    fmt::print("{:>10} {:>7} {:>12.1f} {:>8} {:>14} {:>12} {:>8}{}\n", fmt::format("{}x{}", row.width, row.height), rest.count,
               rest.smallest, row.aim > 0 ? fmt::format(">= {:g}", row.aim) : "-", rest.inside ? "yes" : "NO",
               insideTurning ? "yes" : "NO", after.inside ? "yes" : "NO", met ? "" : "   <- short of the aim");
  }
  return allMet ? 0 : 2;
}

}  // namespace
}  // namespace memoria::bench

int main(int argc, char** argv) {
  memoria::bench::fs::path assets = MEMORIA_BENCH_ASSETS;
  if (argc == 3 && std::string(argv[1]) == "--assets") assets = argv[2];
  else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--assets DIR]\n", argv[0]);
    return 1;
  }
  // The aims at the sizes that have one; the others show what the layout makes of them. At
  // 540 x 960 the aim is the portrait layout's size before landscape layouts came: five cards
  // and four gaps of a fifth of a card across the 492 pixels inside the margins, 492 / 5.8.
  return memoria::bench::Run(assets, {{1920, 1080, 150},
                                      {1366, 768, 105},
                                      {540, 960, 84.8f},
                                      {800, 600, 0},
                                      {2560, 1440, 0},
                                      {1080, 1920, 0}});
}
