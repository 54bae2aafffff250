// Frame CPU time of a 72-card ladder level in "Progresivo", in process, on the SDL backend with
// the software renderer under the offscreen video driver. Each frame's cost is the main
// thread's CPU time (CLOCK_THREAD_CPUTIME_ID) around Engine::Frame, so sleeping and other
// threads (audio) do not count.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "app/EmbeddedServices.h"
#include "app/GameApp.h"
#include "bench/BenchSupport.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "modes/LevelManager.h"
#include "platform/sdl/SdlBackend.h"

namespace memoria::bench {
namespace {

// Only the difference between two readings on the same thread means anything. Seconds and
// nanoseconds are joined into milliseconds: 2 s and 500000 ns give 2000.5.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Also counts time spent waiting, unlike the CPU reading. The monotonic clock does not jump when
// the system time is set.
double WallMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The defaults of a run, each of which the command line can replace. The three frame counts belong
// to the playing, still and modifier phases, and the seed feeds both the engine and the simulated
// players.
struct Options {
  fs::path assets = MEMORIA_BENCH_ASSETS;
  int frames = 3000;
  int stillFrames = 600;
  int modifierFrames = 1800;
  int tapEvery = 8;  // frames between two taps
  int width = 540, height = 960;
  std::uint64_t seed = 42;
};

// Turns cards the way a player does: a card, a few frames later a second; a quarter of the
// second cards complete a pair, the rest miss and flip back after the board's delay.
class Player {
 public:
  Player(std::uint64_t seed, int every) : rng_(seed), every_(every), countdown_(every) {}
  // Every card turned is a tap; a move is counted only with the second card of a try.
  int moves = 0, taps = 0;

  // Meant to be called once before each frame. The countdown starts at the full interval, so with
  // an interval of 8 the first tap can come on the eighth call.
  void Step(TableroFichas& board) {
    if (--countdown_ > 0) return;
    // Restarted before the board is examined, so a busy board costs a whole interval instead of
    // being tried again on the next frame.
    countdown_ = every_;
    if (board.segundaCarta() || board.isTurning() || board.Estado != enmEstadoTablero::Activo) return;
    std::vector<MemoryCard*> free;
    for (int f = 0; f < board.CantidadFilas(); ++f)
      for (int c = 0; c < board.CantidadColumnas(); ++c)
        if (MemoryCard* card = board.Carta(f, c); card && !card->isTurned && !card->matchFound) free.push_back(card);
    if (free.empty()) return;
    MemoryCard* pick = nullptr;
    if (MemoryCard* first = board.primeraCarta()) {
      std::vector<MemoryCard*> same, other;
      for (MemoryCard* card : free) (card->codigo == first->codigo ? same : other).push_back(card);
      // A quarter of the draws take a matching card, and a match is forced when nothing else is
      // left. As the free list is not empty, the list chosen here is not empty either, which Index
      // depends on.
      const bool pair = !same.empty() && (other.empty() || Chance(4));
      const auto& from = pair ? same : other;
      pick = from[Index(from.size())];
      ++moves;
    } else {
      pick = free[Index(free.size())];
    }
    // The last argument is 2 when a first card is already up and 1 otherwise.
    board.SeleccionarCarta(pick->fila, pick->columna, board.primeraCarta() ? 2 : 1);
    ++taps;
  }

 private:
  // Chance(4) draws 0 to 3 and succeeds on 0.
  bool Chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(rng_) == 0; }
  // The count must be at least 1: with 0 the unsigned n - 1 would wrap round to the largest value.
  std::size_t Index(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::mt19937_64 rng_;
  int every_, countdown_;
};

struct Sample {
  double cpuMs;
  double wallMs;
  bool presented;
  bool animating;  // a rotation or swap moved in this frame
};

// Steps the engine one measured frame at a time. It holds only references, so the engine and the
// backend must outlive it.
class Bench {
 public:
  Bench(Engine& engine, SdlBackend& backend) : engine_(engine), backend_(backend) {}

  // The clock is advanced before the readings start, so that work is not measured. The wall
  // readings lie outside the CPU ones and so enclose them. Whether the frame was presented is seen
  // from the engine's counter changing; animating is left false for FrameWatchingModifiers to fill
  // in.
  Sample Frame() {
    const auto presentedBefore = engine_.presentedFrames();
    backend_.AdvanceClock(1.0 / 60.0);
    const double wall0 = WallMs();
    const double cpu0 = ThreadCpuMs();
    engine_.Frame();
    const double cpu1 = ThreadCpuMs();
    const double wall1 = WallMs();
    return {cpu1 - cpu0, wall1 - wall0, engine_.presentedFrames() != presentedBefore, false};
  }

  // Searched for on each call instead of being kept, since Open loads a new scene. Callers test
  // the result for null.
  LevelManager* Level() { return engine_.FindObjectOfType<LevelManager>(); }

  // A modifier moves the board: it turns, or cards swap places.
  bool Moving() {
    LevelManager* lm = Level();
    TableroFichas* b = lm ? lm->tablero.get() : nullptr;
    return b && (lm->modificadores._isMoving || b->swapCantidadCartas > 0 || b->isMoving);
  }

  // One frame, and whether a modifier moved the board in it.
  Sample FrameWatchingModifiers() {
    // Looking on both sides of the frame catches a movement that ends during it as well as one
    // that begins during it.
    const bool before = Moving();
    Sample s = Frame();
    s.animating = before || Moving();
    return s;
  }

  // Opens ladder level `nivel` and steps until its board is dealt and play has begun.
  TableroFichas* Open(int nivel) {
    SceneParam::LoadScene(engine_, "Progresivo", {{SceneParam::kNivel, std::to_string(nivel)}, {SceneParam::kTipoJuego, SceneParam::kNormal}});
    // Gives up after 600 frames of 1/60 s, which is 10 seconds of game time, and returns null.
    for (int i = 0; i < 600; ++i) {
      Frame();
      LevelManager* lm = Level();
      if (lm && lm->EstadoJuego == enmEstadoJuego::Activo && lm->tablero) return lm->tablero.get();
    }
    return nullptr;
  }

 private:
  Engine& engine_;
  SdlBackend& backend_;
};

// Summarises only the samples that `keep` accepts; if none are, the row shows a count of 0 and
// zero times. Of the wall times only the p99 is printed.
void PrintRow(const char* phase, const std::vector<Sample>& samples, const std::function<bool(const Sample&)>& keep) {
  std::vector<double> cpu, wall;
  for (const Sample& s : samples)
    if (keep(s)) {
      cpu.push_back(s.cpuMs);
      wall.push_back(s.wallMs);
    }
  const Stats c = Summarise(cpu), w = Summarise(wall);
  fmt::print("{:<34} {:>6} {:>9.3f} {:>9.3f} {:>9.3f} {:>9.3f} {:>10.3f}\n", phase, c.count, c.median, c.p99, c.max, c.mean, w.p99);
}

// The column widths have to match those in PrintRow.
void PrintHeader() {
  fmt::print("{:<34} {:>6} {:>9} {:>9} {:>9} {:>9} {:>10}\n", "frames (CPU ms of the main thread)", "count", "median", "p99",
             "max", "mean", "wall p99");
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the following argument by moving the loop index on, or returns null at the end of
    // the list.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    // An option whose value is missing fails its own condition and those after it, so a trailing
    // "--frames" ends in the usage text just like an unknown word. A --tap-every below 1 is raised
    // to 1.
    if (a == "--assets" && (v = next())) o.assets = v;
    else if (a == "--frames" && (v = next())) o.frames = std::atoi(v);
    else if (a == "--still-frames" && (v = next())) o.stillFrames = std::atoi(v);
    else if (a == "--modifier-frames" && (v = next())) o.modifierFrames = std::atoi(v);
    else if (a == "--tap-every" && (v = next())) o.tapEvery = std::max(1, std::atoi(v));
    else if (a == "--seed" && (v = next())) o.seed = std::strtoull(v, nullptr, 10);
    else if (a == "--window" && (v = next())) std::sscanf(v, "%dx%d", &o.width, &o.height);
    else {
      fmt::print(stderr,
                 "usage: {} [--assets DIR] [--frames N] [--still-frames N] [--modifier-frames N] [--tap-every N] "
                 "[--seed N] [--window WxH]\n",
                 argv[0]);
      return false;
    }
  }
  return true;
}

// Sets up the engine, studies one board frame in detail, then runs the playing, still, rotation
// and swap phases before printing the tables. Returns 1 if the folder, the backend or the first
// board cannot be had, and 0 otherwise; missing the time target changes only the text.
int Run(const Options& o) {
  // Offscreen unless the caller chose a driver; the software renderer draws the same everywhere.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const fs::path work = MakeTempDir("frames");
  if (work.empty()) {
    fmt::print(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  // Our resource root comes first and holds only the level list: level 1 is the ladder's first
  // 72-card level (or our own), 2 and 3 rotate and swap often, so many frames animate.
  const LadderChoice ladder = ChooseLadderLevel(o.assets);
  WriteText(work / "res/Niveles/LevelList.json",
            LevelListJson({ladder.level, OwnLevel("bench rotation", 90, 2.5, 0, 0), OwnLevel("bench swaps", 0, 0, 2, 4)}));

  // Warnings and errors only: the game's chatter is not part of the figures.
  const auto sink = [](LogLevel level, std::string_view text) { fmt::print(stderr, "[game {}] {}\n", ToString(level), text); };
  // The backend needs a logger before there is an engine to supply one. Once the engine exists,
  // the backend is switched over to the engine's log.
  Logger quiet;
  quiet.SetMinimumLevel(LogLevel::Warning);
  quiet.SetSink(sink);
  SdlOptions sdl;
  sdl.width = o.width;
  sdl.height = o.height;
  sdl.softwareRenderer = true;
  sdl.manualClock = true;  // 1/60 s of game time per frame, as fast as frames go
  sdl.frameRate = 0;
  sdl.fontFolder = o.assets / "Fonts";
  std::string error;
  auto backend = SdlBackend::Create(sdl, quiet, error);
  if (!backend) {
    fmt::print(stderr, "cannot open the SDL backend: {}\n", error);
    return 1;
  }
  EngineOptions engineOptions;
  engineOptions.dataFolder = work / "data";
  engineOptions.resourceRoots = {work / "res", o.assets, o.assets.parent_path() / "content"};
  engineOptions.seed = o.seed;
  // Built on the backend and declared after it, so it is destroyed first.
  Engine engine(*backend, engineOptions);
  engine.log().SetMinimumLevel(LogLevel::Warning);
  engine.log().SetSink(sink);
  backend->SetLogger(engine.log());
  // Services and scenes are installed before Open asks for "Progresivo" by name.
  InstallEmbeddedServices(engine);
  RegisterScenes(engine);

  // Starts zeroed, so the name stays null if the query fails, and "?" is printed in its place.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(SDL_GetRenderer(backend->window()), &info);
  const Vec2 screen = backend->ScreenSize();
  fmt::print("video driver {}, renderer {}, {}x{} pixels; {}\n", SDL_GetCurrentVideoDriver(), info.name ? info.name : "?",
             screen.x, screen.y, ladder.Describe());

  Bench bench(engine, *backend);
  TableroFichas* board = bench.Open(1);
  if (!board) {
    fmt::print(stderr, "the 72-card level did not start\n");
    return 1;
  }
  // Each comparison adds 1 for a cell that holds a card and 0 for an empty one.
  int cards = 0;
  for (int f = 0; f < board->CantidadFilas(); ++f)
    for (int c = 0; c < board->CantidadColumnas(); ++c) cards += board->Carta(f, c) != nullptr;

  // How much a board frame asks of the rasteriser: items and their area in screens (overdraw).
  for (int i = 0; i < 30; ++i) bench.Frame();
  {
    // Nothing in this block steps the engine, so all the figures below describe this one list.
    const DrawList& frame = engine.lastFrame();
    int quads = 0, texts = 0, textured = 0;
    double area = 0;
    std::map<std::string, double> areaByName;
    for (const DrawItem& item : frame.items) {
      if (item.kind == DrawItem::Kind::Text) {
        ++texts;
        continue;
      }
      ++quads;
      textured += item.quad.texture != 0;
      const Vec2* c = item.quad.corners;
      // The sum is twice the signed area, and abs makes the winding irrelevant. A 100 x 50
      // rectangle sums to 10000, so its area is 5000 pixels, or about 0.0096 of a 540 x 960
      // screen. Quads that overlap each count in full, so the total can exceed 1.
      double twice = 0;  // shoelace
      for (int k = 0; k < 4; ++k) twice += c[k].x * c[(k + 1) % 4].y - c[(k + 1) % 4].x * c[k].y;
      const double a = std::abs(twice) / 2 / (static_cast<double>(screen.x) * screen.y);
      area += a;
      // Grouped by the name up to its first underscore, so "Carta_3" would count under "Carta". A
      // name without one is used whole.
      areaByName[item.quad.debugName.substr(0, item.quad.debugName.find('_'))] += a;
    }
    fmt::print("a board frame: {} quads ({} textured) and {} texts covering {:.2f} screens of pixels (", quads, textured, texts, area);
    for (const auto& [name, a] : areaByName)
      if (a >= 0.1) fmt::print(" {} {:.2f}", name.empty() ? "(unnamed)" : name, a);
    fmt::print(" )\n");

    // Where a presented frame's time goes: the same frame's parts drawn alone.
    auto part = [&](const std::function<bool(const DrawItem&)>& keep) {
      // Copying the whole list keeps its other settings; only the items are replaced, and they
      // keep their drawing order.
      DrawList subset = frame;
      subset.items.clear();
      for (const DrawItem& item : frame.items)
        if (keep(item)) subset.items.push_back(item);
      std::vector<double> cpu;
      // The median of 40 repeats keeps a single slow one from deciding the figure.
      for (int k = 0; k < 40; ++k) {
        const double t0 = ThreadCpuMs();
        backend->Present(subset);
        cpu.push_back(ThreadCpuMs() - t0);
      }
      return Summarise(cpu).median;
    };
    auto named = [](const DrawItem& item, const char* prefix) {
      const std::string& name = item.kind == DrawItem::Kind::Text ? item.text.debugName : item.quad.debugName;
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      return name.rfind(prefix, 0) == 0;
    };
    const double whole = part([](const DrawItem&) { return true; });
    // An empty list still costs a clear and a present. Each part below includes that base cost, so
    // the parts do not add up to the whole: with 0.5 ms here and 1.5 ms for the background, the
    // background itself takes about 1 ms.
    const double clear = part([](const DrawItem&) { return false; });
    const double background = part([&](const DrawItem& i) { return named(i, "Fondo"); });
    const double cardsOnly = part([&](const DrawItem& i) { return named(i, "Carta") || named(i, "Marcador"); });
    const double textsOnly = part([](const DrawItem& i) { return i.kind == DrawItem::Kind::Text; });
    fmt::print("presenting that frame: {:.2f} ms CPU; drawn alone: clear and present {:.2f}, background {:.2f}, 72 cards and "
               "markers {:.2f}, texts {:.2f}\n",
               whole, clear, background, cardsOnly, textsOnly);
    // The last subset held only texts, so the full picture is presented again before play goes on.
    backend->Present(frame);
  }

  // Cards being turned, and the still frames between moves.
  Player player(o.seed, o.tapEvery);
  std::vector<Sample> play;
  play.reserve(static_cast<std::size_t>(o.frames));
  for (int i = 0; i < o.frames; ++i) {
    // The tap happens before the frame's readings begin, so choosing a card is not measured, while
    // what it sets off in the frame is. Once the level is no longer active, frames are still
    // recorded but without taps.
    if (LevelManager* lm = bench.Level(); lm && lm->EstadoJuego == enmEstadoJuego::Activo && lm->tablero)
      player.Step(*lm->tablero);
    play.push_back(bench.FrameWatchingModifiers());
  }
  // Read now, because the modifier phases load other levels over this one.
  LevelManager* lm = bench.Level();
  const bool stillPlaying = lm && lm->EstadoJuego == enmEstadoJuego::Activo;
  const int pairs = lm && lm->tablero ? lm->tablero->Jugador()[0].Puntos : 0;

  // A still board: let the last move settle, then touch nothing.
  for (int i = 0; i < 120; ++i) bench.Frame();
  // What made a still frame differ from the one before: the names of the changed draw items.
  std::vector<Sample> still;
  std::map<std::string, int> changedBy;
  // A copy, because the next frames bring new lists to compare with it.
  DrawList previous = engine.lastFrame();
  for (int i = 0; i < o.stillFrames; ++i) {
    still.push_back(bench.FrameWatchingModifiers());
    // A frame that was not presented is skipped and leaves `previous` as it was.
    if (!still.back().presented) continue;
    const DrawList& now = engine.lastFrame();
    // A set, so a name counts once per frame however many of its items changed.
    std::set<std::string> names;
    if (now.items.size() != previous.items.size()) names.insert("(item count)");
    // Items are compared by position, up to the end of the shorter list. One inserted early shifts
    // those behind it, so their names may be reported as well.
    for (std::size_t k = 0; k < std::min(now.items.size(), previous.items.size()); ++k) {
      const DrawItem& a = now.items[k];
      if (a == previous.items[k]) continue;
      names.insert(a.kind == DrawItem::Kind::Text ? "text " + a.text.debugName : a.quad.debugName);
    }
    for (const auto& name : names) ++changedBy[name];
    previous = now;
  }

  // Modifiers: frames in which the board turns or cards swap places.
  auto modifierPhase = [&](int nivel) {
    std::vector<Sample> out;
    // A level that does not start gives an empty list, which later prints as a row of zeros.
    if (!bench.Open(nivel)) return out;
    // Adding the level number gives each phase its own sequence of taps: seed 42 becomes 44 for
    // level 2 and 45 for level 3.
    Player p(o.seed + static_cast<std::uint64_t>(nivel), o.tapEvery);
    for (int i = 0; i < o.modifierFrames; ++i) {
      if (LevelManager* level = bench.Level(); level && level->tablero && level->EstadoJuego == enmEstadoJuego::Activo)
        p.Step(*level->tablero);
      out.push_back(bench.FrameWatchingModifiers());
    }
    return out;
  };
  const auto rotation = modifierPhase(2);
  const auto swaps = modifierPhase(3);

  auto count = [](const std::vector<Sample>& v, auto pred) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), pred));
  };
  fmt::print("board of {} cards; {} taps, {} moves, {} points in {} frames; game {}\n", cards, player.taps, player.moves, pairs,
             play.size(), stillPlaying ? "still running" : "ended before the last frame");
  fmt::print("pictures drawn from their SVG: {} held, {} of them waited for by a frame (not ready on their thread in time)\n",
             backend->crispPictures(), backend->picturesWaitedFor());
  fmt::print("presented: {} of {} playing frames, {} of {} still frames ({} of them while a modifier moved the board)\n",
             count(play, [](auto& s) { return s.presented; }), play.size(), count(still, [](auto& s) { return s.presented; }),
             still.size(), count(still, [](auto& s) { return s.presented && s.animating; }));
  fmt::print("\n");
  if (!changedBy.empty()) {
    // The count comes first in the pair so that sorting orders by it. Sorting through reverse
    // iterators puts the largest first, and at most six are printed.
    std::vector<std::pair<int, std::string>> top;
    for (const auto& [name, n] : changedBy) top.push_back({n, name});
    std::sort(top.rbegin(), top.rend());
    fmt::print("still frames presented because of:");
    for (std::size_t k = 0; k < std::min<std::size_t>(top.size(), 6); ++k) fmt::print(" {} ({}x)", top[k].second, top[k].first);
    fmt::print("\n\n");
  }
  PrintHeader();
  auto all = [](const Sample&) { return true; };
  PrintRow("playing: all", play, all);
  PrintRow("playing: presented", play, [](const Sample& s) { return s.presented; });
  PrintRow("playing: unchanged (not presented)", play, [](const Sample& s) { return !s.presented; });
  PrintRow("playing: a modifier moving", play, [](const Sample& s) { return s.animating; });
  PrintRow("still board: all", still, all);
  PrintRow("still board: no modifier moving", still, [](const Sample& s) { return !s.animating; });
  // Only frames with movement are kept from the two modifier levels; their quiet frames appear in
  // no row.
  PrintRow("rotation level: board turning", rotation, [](const Sample& s) { return s.animating; });
  PrintRow("swap level: cards swapping", swaps, [](const Sample& s) { return s.animating; });

  // The same samples as the "playing: all" row, printed again as one named figure per line.
  const Stats cpu = Summarise([&] {
    std::vector<double> v;
    for (const Sample& s : play) v.push_back(s.cpuMs);
    return v;
  }());
  fmt::print("\n= frame_cpu_median_ms {:.3f}\n= frame_cpu_p99_ms {:.3f}\n= frame_cpu_max_ms {:.3f}\n", cpu.median, cpu.p99, cpu.max);
  // The comparison uses the unrounded value, so 1.9996 prints as 2.000 and still counts as met,
  // while exactly 2 is missed.
  fmt::print("p99 frame CPU {:.3f} ms against the 2 ms target: {}\n", cpu.p99, cpu.p99 < 2.0 ? "met" : "MISSED");

  // With an error code the removal does not throw on a file system error, so leftover files do not
  // spoil a finished run.
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}

}  // namespace
}  // namespace memoria::bench

// Exits with 2 for a bad command line, otherwise with the result of Run.
int main(int argc, char** argv) {
  memoria::bench::Options options;
  if (!memoria::bench::ParseOptions(argc, argv, options)) return 2;
  return memoria::bench::Run(options);
}
