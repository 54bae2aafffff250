// The real `memoria` binary under the offscreen driver: its command line, its script driver, and
// a quick game played by screen position and checked from the pixels of its screenshots.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "GameProcess.h"
#include "support/SdlSupport.h"
#include "engine/Log.h"
#include "platform/sdl/SdlBackend.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

using testing::GameProcess;

// Most tests here start the game as a child process with this environment and judge it by its exit
// code, the text it leaves in errors() and its answers to script steps. Screenshots go to the
// test's folder and come back through ReadPng as plain pixels. Blobs groups those pixels, Cards
// picks the groups that form the board, and WhiteShare and Distinct tell faces from backs and
// count rows and columns. One test draws a known board through SdlBackend instead, to check these
// pixel helpers without a game process.
const std::map<std::string, std::string> kOffscreen = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}};

// A decoded picture with its rows packed top to bottom without padding, so rgba holds width *
// height * 4 bytes.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // Four bytes per pixel, row after row: in a 540-wide image, (2, 1) starts at byte (540 + 2) * 4
  // = 2168. There is no bounds check, so callers must keep x and y inside the image.
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4]; }
};

// Gives nullopt when the file is missing or cannot be decoded, so a screenshot that was not
// written fails the caller's ASSERT_TRUE.
std::optional<Image> ReadPng(const std::filesystem::path& file) {
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  if (!raw) return std::nullopt;
  // RGBA32 fixes the byte order in memory as red, green, blue, alpha on any machine; the colour
  // tests on p[0], p[1] and p[2] rely on it.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  Image image{s->w, s->h, {}};
  for (int y = 0; y < s->h; ++y) {
    // A surface row may be longer than its pixels, so rows are found by pitch and copied one by
    // one, w * 4 bytes each; a single block copy could bring the padding along and shift what At
    // reads.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    image.rgba.insert(image.rgba.end(), row, row + s->w * 4);
  }
  SDL_FreeSurface(s);
  return image;
}

struct GameBinaryTest : ::testing::Test {
  // gtest builds a new fixture for each test, so MakeTempDir runs again and files such as
  // steps.txt are written under that test's folder.
  std::filesystem::path folder = memoria::testing::MakeTempDir();
  // Puts the shared options before the test's own. The fixed seed and time step are there so that
  // a run can be repeated and its frames counted.
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--data-dir", (folder / "data").string(), "--seed", "42", "--fixed-dt"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

TEST_F(GameBinaryTest, PlaysStepByStepFromStandardInput) {
  GameProcess game(memoria::testing::GameExe(), Args({"--scene", "Splash", "--script", "-"}), kOffscreen);
  ASSERT_TRUE(game.started());
  EXPECT_EQ(game.Step("wait 0.5"), "ok");
  EXPECT_EQ(game.Step("print-text Titulo"), "ok Memoria");
  game.Send("# comments get no answer");
  EXPECT_EQ(game.Step("print-text Nadie"), "error: line 4: no active object named 'Nadie'");
  const auto shot = folder / "splash.png";
  EXPECT_EQ(game.Step("screenshot " + shot.string()), "ok");
  // The failed step above was answered but did not end the run: later steps still work and the
  // exit code is 0, unlike a failing step in a script file, which BadRunTest expects to exit with
  // 1.
  EXPECT_EQ(game.Wait(), 0) << game.errors();
  const auto image = ReadPng(shot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 540);
  EXPECT_EQ(image->height, 960);
  // The title's white letters sit in the middle band, and nowhere near the bottom.
  int white = 0, whiteLow = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const auto* p = image->At(x, y);
      // The conditional picks which counter to increment: rows 701 to 959 count as low, the rest
      // as the title's area.
      if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++(y > 700 ? whiteLow : white);
    }
  EXPECT_GT(white, 2000);
  EXPECT_EQ(whiteLow, 0);
}

TEST_F(GameBinaryTest, HeadlessRunSaysWhatItRan) {
  // The temporary stream closes at the end of this statement, so the script is whole on disk
  // before the game starts.
  std::ofstream(folder / "steps.txt") << "wait 0.5\n";
  GameProcess game(memoria::testing::GameExe(),
                   Args({"--headless", "--scene", "Splash", "--param", "nivel=3", "--script", (folder / "steps.txt").string()}),
                   kOffscreen);
  EXPECT_EQ(game.Wait(), 0) << game.errors();
  // Half a second gives 30 frames, so the fixed step is 1/60 s.
  EXPECT_NE(game.errors().find("opened 'Splash' nivel=3, ran 30 frames"), std::string::npos) << game.errors();
  EXPECT_NE(game.errors().find("steps.txt: ok"), std::string::npos) << game.errors();
}

// A game played by hand opens at the size its window had when it was last closed.
TEST_F(GameBinaryTest, WindowReopensAtTheSizeItWasLeftAt) {
  std::filesystem::create_directories(folder / "data");
  std::ofstream(folder / "data/prefs.json") << R"({"memoria.VentanaTamanio": {"t": "s", "v": "600x720"}})";
  // Returns the whole preferences text, read afresh on each call, so the checks see what the run
  // just finished left on disk.
  auto size = [&] {
    std::ifstream in(folder / "data/prefs.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
  };
  {
    // Args is not used here, so the run gets neither --seed nor --fixed-dt. Both runs share the
    // one data folder, which carries the size from one to the next.
    GameProcess game(memoria::testing::GameExe(),
                     {"--data-dir", (folder / "data").string(), "--scene", "Splash", "--frames", "3"}, kOffscreen);
    EXPECT_EQ(game.Wait(), 0) << game.errors();
  }
  EXPECT_NE(size().find("600x720"), std::string::npos) << size();
  {
    // A size given on the command line wins and is not remembered.
    GameProcess game(memoria::testing::GameExe(),
                     {"--data-dir", (folder / "data").string(), "--scene", "Splash", "--frames", "3", "--window", "500x900"},
                     kOffscreen);
    EXPECT_EQ(game.Wait(), 0) << game.errors();
  }
  EXPECT_NE(size().find("600x720"), std::string::npos) << size();
}

// One run expected to fail: what it is given, and the exit code and message it must end with.
struct BadRun {
  const char* name;
  std::vector<std::string> args;
  std::string script;  // written to a file and passed with --script when not empty
  // Laid over kOffscreen, so an entry here replaces the usual value, as NoDisplay does with the
  // video driver.
  std::map<std::string, std::string> env;
  // In the cases below, 2 stands for a command line or script refused as written, and 1 for a step
  // or a display that fails when tried.
  int code;
  const char* message;
};

class BadRunTest : public GameBinaryTest, public ::testing::WithParamInterface<BadRun> {};

TEST_P(BadRunTest, ExitsWithAClearMessage) {
  const BadRun& c = GetParam();
  std::vector<std::string> args = c.args;
  // An empty script leaves out --script altogether, so such a case must end by its own arguments,
  // through an error or --frames.
  if (!c.script.empty()) {
    std::ofstream(folder / "steps.txt") << c.script;
    args.insert(args.end(), {"--script", (folder / "steps.txt").string()});
  }
  auto env = kOffscreen;
  for (const auto& [k, v] : c.env) env[k] = v;
  GameProcess game(memoria::testing::GameExe(), Args(args), env);
  EXPECT_EQ(game.Wait(), c.code);
  // Looks for a part of the output, so the message may sit inside a longer line.
  EXPECT_NE(game.errors().find(c.message), std::string::npos) << game.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BadRunTest,
    ::testing::Values(BadRun{"UnknownFlag", {"--fly"}, "", {}, 2, "--fly"},
                      BadRun{"UnknownScene", {"--scene", "Nowhere", "--frames", "1"}, "", {}, 2, "unknown scene 'Nowhere'"},
                      BadRun{"MalformedParam", {"--param", "nivel"}, "", {}, 2, "--param needs key=value, not 'nivel'"},
                      BadRun{"BadScriptLine", {"--scene", "Splash"}, "wait 1\ntap 3\n", {}, 2, "steps.txt:2: 'tap' takes two numbers"},
                      BadRun{"FailingStep", {"--scene", "Splash"}, "wait 0.1\ntap-object Nada\n", {}, 1, "steps.txt:2: no active object named 'Nada'"},
                      BadRun{"NoDisplay", {"--frames", "1"}, "", {{"SDL_VIDEODRIVER", "no-such-display"}}, 1, "SDL_VIDEODRIVER=offscreen"}),
    [](const auto& p) { return std::string(p.param.name); });

// --- a quick game, seen from the pixels ---

struct Box {
  // Both ends belong to the box, hence the + 1 in the sizes: x from 30 to 139 is 110 wide. Centres
  // round down, here to 84.
  int x0, y0, x1, y1;  // inclusive, image pixels from the top-left
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

// Card backs (coloured, white rim) and faces (white) stand out from the blue background, whose
// red stays low and whose green stays under the card colours.
bool CardPixel(const std::uint8_t* p) { return p[0] > 120 || p[1] > 150; }

// Connected groups of card pixels, as boxes.
std::vector<Box> Blobs(const Image& image) {
  // Flood fill with its own stack, so a large group cannot exhaust the call stack. A pixel is
  // marked when pushed, not when popped, which keeps it from being pushed twice by different
  // neighbours. Only the four side neighbours join, so groups touching at a corner stay apart.
  std::vector<int> seen(static_cast<std::size_t>(image.width * image.height), 0);
  std::vector<Box> boxes;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto start = static_cast<std::size_t>(y * image.width + x);
      if (seen[start] || !CardPixel(image.At(x, y))) continue;
      Box box{x, y, x, y};
      int count = 0;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[start] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++count;
        box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
        const int nx[4] = {px + 1, px - 1, px, px}, ny[4] = {py, py, py + 1, py - 1};
        for (int k = 0; k < 4; ++k) {
          // Must come before the index is computed: one step past the right edge would otherwise
          // land on the first pixel of the next row.
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= image.width || ny[k] >= image.height) continue;
          const auto i = static_cast<std::size_t>(ny[k] * image.width + nx[k]);
          if (!seen[i] && CardPixel(image.At(nx[k], ny[k]))) {
            seen[i] = 1;
            stack.emplace_back(nx[k], ny[k]);
          }
        }
      }
      // Drops specks and small marks; a 110 by 110 card has about 12,100 pixels, far above this
      // limit.
      if (count > 300) boxes.push_back(box);
    }
  return boxes;
}

// The cards: the largest family of blobs of one size and a card's shape.
std::vector<Box> Cards(const Image& image) {
  // Tries each blob of a plausible shape (at least 20 pixels a side, no side over twice the other)
  // as the model and gathers the blobs within a tenth of its size. A model 110 wide accepts widths
  // from 99 to 121. The result is empty when no blob qualifies.
  std::vector<Box> blobs = Blobs(image);
  std::vector<Box> best;
  for (const Box& ref : blobs) {
    if (ref.width() < 20 || ref.height() < 20 || ref.width() > 2 * ref.height() || ref.height() > 2 * ref.width()) continue;
    std::vector<Box> family;
    for (const Box& b : blobs)
      if (std::abs(b.width() - ref.width()) * 10 <= ref.width() && std::abs(b.height() - ref.height()) * 10 <= ref.height())
        family.push_back(b);
    if (family.size() > best.size()) best = family;
  }
  // Reading order, top row first, which the tests rely on when they index cards. Centres are
  // compared exactly, so a row runs left to right only while its cards share the same cy.
  std::sort(best.begin(), best.end(), [](const Box& a, const Box& b) { return a.cy() != b.cy() ? a.cy() < b.cy() : a.cx() < b.cx(); });
  return best;
}

// Share of near-white pixels in the middle of a card: a face is white around its picture, a back
// is coloured under its pattern (nearly none there).
constexpr double kFaceWhite = 0.15, kBackWhite = 0.08;
// Leaves out a fifth of the card on each side so that a back's white rim is not counted: a
// 110-pixel card loses 22 per side and is judged on its middle 66 by 66. The box may come from
// another screenshot, as long as the card has not moved.
double WhiteShare(const Image& image, const Box& card) {
  const int mx = card.width() / 5, my = card.height() / 5;
  int white = 0, total = 0;
  for (int y = card.y0 + my; y <= card.y1 - my; ++y)
    for (int x = card.x0 + mx; x <= card.x1 - mx; ++x) {
      const auto* p = image.At(x, y);
      white += p[0] > 235 && p[1] > 235 && p[2] > 235;
      ++total;
    }
  return total ? static_cast<double>(white) / total : 0;
}

// Distinct positions along one axis, merging those closer than `tolerance`.
int Distinct(std::vector<int> values, int tolerance) {
  // Sorting first means each value need only be compared with the one before it. Closeness chains:
  // 10, 14 and 18 with a tolerance of 5 make one group. The vector is a copy, so the caller's
  // order is kept.
  std::sort(values.begin(), values.end());
  int groups = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (i == 0 || values[i] - values[i - 1] > tolerance) ++groups;
  return groups;
}

// The pixel checks of the quick game, on a board drawn here from the game's own pictures: they
// must find every card of a grid and tell the turned ones from the rest.
TEST_F(GameBinaryTest, PixelChecksFindTheGridAndTellFacesFromBacks) {
  Logger log;
  std::string error;
  SdlOptions options;
  options.softwareRenderer = true;
  options.fontFolder = memoria::testing::AssetsDir() / "Fonts";
  auto backend = SdlBackend::Create(options, log, error);
  ASSERT_TRUE(backend) << error;
  const auto sprites = memoria::testing::AssetsDir() / "Sprites";
  const auto load = [&](const std::filesystem::path& f) {
    const auto t = backend->LoadTexture(f);
    EXPECT_TRUE(t) << f;
    return t ? t->id : 0;
  };
  const TextureId background = load(sprites / "FondoJuego.png");
  const auto cards = memoria::testing::AssetsDir() / "Cartas";
  const TextureId backs[4] = {load(cards / "Back0.png"), load(cards / "Back1.png"), load(cards / "Back2.png"), load(cards / "Back3.png")};
  const TextureId motifs[2] = {load(memoria::testing::AssetsDir() / "Temas/c_animales/0.png"),
                               load(memoria::testing::AssetsDir() / "Temas/c_animales/1.png")};
  DrawList list;
  list.screenSize = backend->ScreenSize();
  const auto quad = [&](Rect r, TextureId t) {
    DrawItem item;
    item.quad.corners[0] = {r.x, r.y};
    item.quad.corners[1] = {r.xMax(), r.y};
    item.quad.corners[2] = {r.xMax(), r.yMax()};
    item.quad.corners[3] = {r.x, r.yMax()};
    item.quad.texture = t;
    list.items.push_back(item);
  };
  quad({0, 0, 540, 960}, background);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      // Steps of 125 and 130 leave gaps of 15 and 20 pixels between the 110-pixel cards, so
      // background shows between them and Blobs does not join neighbours.
      const Rect r{30.0f + static_cast<float>(col) * 125, 200.0f + static_cast<float>(row) * 130, 110, 110};
      const int i = row * 4 + col;
      // Cards 5 and 6 are the two middle ones of the middle row; they get motifs 0 and 1, while
      // the others cycle through the four backs.
      if (i == 5 || i == 6) {
        quad(r, motifs[i - 5]);  // a deck picture is the whole face
      } else {
        quad(r, backs[i % 4]);
      }
    }
  // White letters also pass CardPixel, so this line of text gives Cards blobs it must reject to
  // end with exactly 12.
  DrawItem header;
  header.kind = DrawItem::Kind::Text;
  header.text = {{40, 840, 460, 80}, "Movimientos 0", 44, true, Color::White(), TextAlign::MiddleCenter, ""};
  list.items.push_back(header);
  backend->Present(list);
  ASSERT_TRUE(backend->SaveScreenshot(folder / "board.png", error)) << error;
  const auto image = ReadPng(folder / "board.png");
  ASSERT_TRUE(image);
  const std::vector<Box> found = Cards(*image);
  ASSERT_EQ(found.size(), 12u);
  std::vector<int> xs, ys;
  for (const Box& c : found) xs.push_back(c.cx()), ys.push_back(c.cy());
  // The tolerance is a third of a card, about 36 pixels, well under the step of 125 between
  // columns.
  EXPECT_EQ(Distinct(xs, found[0].width() / 3), 4);
  EXPECT_EQ(Distinct(ys, found[0].height() / 3), 3);
  // Sorted from the top of the image; the middle row is the same either way up.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool turned = i == 5 || i == 6;
    EXPECT_EQ(WhiteShare(*image, found[i]) > kFaceWhite, turned) << "card " << i << ": " << WhiteShare(*image, found[i]);
    // Together with the check above, this makes a share between 0.08 and 0.15 fail for either kind
    // of card, so the two thresholds must keep a clear gap.
    EXPECT_EQ(WhiteShare(*image, found[i]) < kBackWhite, !turned) << "card " << i << ": " << WhiteShare(*image, found[i]);
  }
}

TEST_F(GameBinaryTest, QuickGameShowsItsBoardAndTurnsTheTappedCards) {
  const std::vector<std::string> scene = {"--scene", "Progresivo", "--param", "t_juego=rapido", "--param", "nivel=1",
                                          "--param", "tema=c_animales"};
  {
    auto probe = Args(scene);
    probe.insert(probe.end(), {"--frames", "1"});
    GameProcess game(memoria::testing::GameExe(), probe, kOffscreen);
    // The exit code is ignored, since this one-frame run serves only to learn from its messages
    // whether the scene exists.
    game.Wait();
    if (game.errors().find("unknown scene 'Progresivo'") != std::string::npos)
      GTEST_SKIP() << "the game has no \"Progresivo\" scene yet; this test plays it once scenes/ registers it";
  }
  auto args = Args(scene);
  // Steps come through standard input because the tap positions are not known until the first
  // screenshot has been examined.
  args.insert(args.end(), {"--script", "-"});
  GameProcess game(memoria::testing::GameExe(), args, kOffscreen);
  const auto before = folder / "before.png", after = folder / "after.png";
  ASSERT_EQ(game.Step("wait 2"), "ok") << game.errors();
  ASSERT_EQ(game.Step("screenshot " + before.string()), "ok");
  const auto start = ReadPng(before);
  ASSERT_TRUE(start);

  const std::vector<Box> cards = Cards(*start);
  // An assertion that stops the test, because cards[0] and cards[1] are indexed below.
  ASSERT_GE(cards.size(), 4u) << "no board of cards on the screen; the game said:\n" << game.errors();
  EXPECT_EQ(cards.size() % 2, 0u);
  // A grid: as many cards as columns times rows, all inside the window and below the header.
  std::vector<int> xs, ys;
  for (const Box& c : cards) {
    xs.push_back(c.cx());
    ys.push_back(c.cy());
    EXPECT_GT(c.x0, 0);
    EXPECT_LT(c.x1, start->width - 1);
    EXPECT_GT(c.y0, start->height / 10) << "a card under the header";
    EXPECT_LT(c.y1, start->height - 1);
    EXPECT_LT(WhiteShare(*start, c), kBackWhite) << "a card shows its face before any tap";
  }
  const int columns = Distinct(xs, cards[0].width() / 3), rows = Distinct(ys, cards[0].height() / 3);
  // A hole or an uneven row makes the product larger than the count: 11 cards on 4 columns and 3
  // rows would give 12.
  EXPECT_EQ(static_cast<std::size_t>(columns * rows), cards.size());

  for (const Box& c : {cards[0], cards[1]})
    EXPECT_EQ(game.Step("tap " + std::to_string(c.cx()) + " " + std::to_string(c.cy())), "ok");
  // Past the flip (0.2 s), well before a mismatch turns back (1 s).
  ASSERT_EQ(game.Step("wait 0.4"), "ok");
  ASSERT_EQ(game.Step("screenshot " + after.string()), "ok");
  EXPECT_EQ(game.Wait(), 0) << game.errors();
  const auto turned = ReadPng(after);
  ASSERT_TRUE(turned);
  // Measured in the boxes found before the taps, so the turned cards need not be found again by
  // their new look.
  EXPECT_GT(WhiteShare(*turned, cards[0]), kFaceWhite) << "the first tapped card shows no face";
  EXPECT_GT(WhiteShare(*turned, cards[1]), kFaceWhite) << "the second tapped card shows no face";
  for (std::size_t i = 2; i < cards.size(); ++i) EXPECT_LT(WhiteShare(*turned, cards[i]), kBackWhite) << "card " << i << " turned untapped";
  if (HasFailure()) ADD_FAILURE() << "screenshots in " << folder << "; the game said:\n" << game.errors();
}

}  // namespace
}  // namespace memoria
