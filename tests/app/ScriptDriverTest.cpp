/*
 * Checks the step language that drives the game, from one line of text up to whole scripts and
 * streams played against a small scene without a window. The parser tests compare text with the
 * expected step or error. The run tests send text through the same parser and hand the step to
 * ScriptRunner, which plays frames on the engine; a component in the scene records the touches and
 * back presses that arrive, and the backend counts frames and stands in for screenshots. The scene
 * must be open before a step runs, and its 540 x 960 size, camera and canvas are where the
 * expected pixels come from. A script file stops at its first failure, while a stream answers and
 * goes on.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "app/ScriptDriver.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

// Three outcomes are possible: a step for a good line, an error for a bad one, and neither for a
// blank line or a comment.
struct LineCase {
  const char* text;
  std::optional<ScriptStep> step;
  const char* error;  // a fragment of the message, when the line is bad
};

ScriptStep Step(ScriptStep::Kind kind, double seconds = 0, Vec2 point = {}, std::string argument = {}) {
  ScriptStep s;
  s.kind = kind;
  s.line = 7;
  s.seconds = seconds;
  s.point = point;
  s.argument = std::move(argument);
  return s;
}

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, ReadsTheStepOrSaysWhatIsWrong) {
  const LineCase& c = GetParam();
  const ParsedLine parsed = ParseScriptLine(c.text, 7);
  // A bad line must give no step, and a good or empty one must leave the error blank, so a caller
  // can tell the three outcomes apart.
  if (c.error) {
    EXPECT_FALSE(parsed.step);
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
  } else {
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.step, c.step);
  }
}

using K = ScriptStep::Kind;
// Object names run to the end of the line, so they may hold spaces, and a trailing carriage return
// is dropped along with outer blanks. Zero is a valid wait, a negative one is not. "nan" is
// refused as a word like "soon"; a plain test for less than zero would let it through, as
// comparisons with NaN are false.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(LineCase{"wait 1.5", Step(K::Wait, 1.5), nullptr},
                      LineCase{"  wait-real 0  ", Step(K::WaitReal, 0), nullptr},
                      LineCase{"tap 270 480.5", Step(K::Tap, 0, {270, 480.5f}), nullptr},
                      LineCase{"tap-object Main Camera", Step(K::TapObject, 0, {}, "Main Camera"), nullptr},
                      LineCase{"tap-object MainCanvas/Pausa", Step(K::TapObject, 0, {}, "MainCanvas/Pausa"), nullptr},
                      LineCase{"back", Step(K::Back), nullptr},
                      LineCase{"screenshot out/start.png", Step(K::Screenshot, 0, {}, "out/start.png"), nullptr},
                      LineCase{"print-text Puntos\r", Step(K::PrintText, 0, {}, "Puntos"), nullptr},
                      LineCase{"# a comment", std::nullopt, nullptr},
                      LineCase{"   ", std::nullopt, nullptr},
                      LineCase{"wait", std::nullopt, "one number"},
                      LineCase{"wait soon", std::nullopt, "'soon'"},
                      LineCase{"wait -1", std::nullopt, "zero or more"},
                      LineCase{"wait 1 2", std::nullopt, "one number"},
                      LineCase{"wait nan", std::nullopt, "'nan'"},
                      LineCase{"tap 10", std::nullopt, "two numbers"},
                      LineCase{"tap 10 y", std::nullopt, "needs numbers"},
                      LineCase{"tap-object", std::nullopt, "object name"},
                      LineCase{"screenshot", std::nullopt, "file path"},
                      LineCase{"back now", std::nullopt, "nothing after"},
                      LineCase{"jump 3", std::nullopt, "unknown step 'jump'"}));

TEST(ParseScript, NamesEveryBadLine) {
  std::istringstream in("wait 1\n# fine\ntap 1\n\nfly\nback\n");
  const ParsedScript script = ParseScript(in, "game.txt");
  ASSERT_EQ(script.errors.size(), 2u);
  EXPECT_EQ(script.errors[0].rfind("game.txt:3: ", 0), 0u) << script.errors[0];
  EXPECT_EQ(script.errors[1].rfind("game.txt:5: ", 0), 0u) << script.errors[1];
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_EQ(script.steps[1].line, 6);
}

// Records where touches begin, as the board would read them.
class TouchLog : public Component {
 public:
  std::vector<Vec2> began;
  int backs = 0;
  // Counting only the Began phase records a tap once, even if the touch lasts for several frames.
  void Update() override {
    for (const Touch& t : engine().input().touches())
      if (t.phase == TouchPhase::Began) began.push_back(t.position);
    if (engine().input().BackPressed()) ++backs;
  }
};

// The headless backend with screenshots that can be told to work, and a count of frames.
class ShotBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // The error text is filled in on success as well, so only the return value tells whether the
  // shot worked.
  bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override {
    shots.push_back(file);
    error = "no window here";
    return screenshotsWork;
  }
  // Each clock advance counts as one frame, so zero frames proves that a script never ran.
  void AdvanceClock(double seconds) override {
    HeadlessBackend::AdvanceClock(seconds);
    ++frames;
  }
  // A HiDPI window has this many pixels to each of its points (the mouse's units).
  Vec2 WindowToScreen(Vec2 window) override { return {window.x * pointScale, ScreenSize().y - window.y * pointScale}; }
  // At 1, window point (100, 60) becomes screen point (100, 900). At 2, window point (50, 30)
  // reaches that same place.
  float pointScale = 1;
  int frames = 0;
  bool screenshotsWork = true;
  std::vector<std::filesystem::path> shots;
};

// Member order matters: the engine is built from the folder and the backend, and the runner from
// the engine.
struct ScriptRunTest : ::testing::Test {
  std::filesystem::path folder = testing::MakeTempDir();
  ShotBackend backend{{540, 960}};
  Engine engine{backend, EngineOptions{folder, {}, 5}};
  ScriptRunner runner{engine, 0.05};
  // Set while the scene is built and owned by the scene's object, so it is null until SetUp opens
  // the scene.
  TouchLog* touches = nullptr;

  void SetUp() override {
    engine.log().SetSink(nullptr);
    engine.scenes().Register("T", {[this](Engine& e) {
                                    GameObject* cam = e.CreateObject("Main Camera");
                                    cam->SetTag("MainCamera");
                                    // The size is half the visible height, so 9.6 units fill 960
                                    // px.
                                    cam->AddComponent<Camera>()->orthographicSize = 4.8f;  // 100 px a unit
                                    GameObject* card = e.CreateObject("Carta_2_1");
                                    card->transform().SetPosition({1.5f, -2.0f, 0});
                                    GameObject* canvas = e.CreateObject("MainCanvas");
                                    canvas->AddComponent<RectTransform>();
                                    canvas->AddComponent<Canvas>();
                                    GameObject* label = e.CreateObject("Puntos", &canvas->transform());
                                    // The pivot lies off centre, so a tap aimed at the pivot would
                                    // miss the expected centre by 25 px across and 20 px down.
                                    label->AddComponent<RectTransform>()->Place({0.75f, 0.9f}, {200, 100});
                                    label->AddComponent<Text>()->text = "120\npuntos";
                                    touches = e.CreateObject("Log")->AddComponent<TouchLog>();
                                  },
                                  {}});
    engine.scenes().Open("T");
  }
  // A line that does not parse fails the test and comes back as a failed outcome, so the empty
  // step is never read.
  ScriptRunner::Outcome Run(const char* line) {
    const ParsedLine parsed = ParseScriptLine(line, 1);
    EXPECT_TRUE(parsed.step) << parsed.error;
    return parsed.step ? runner.Run(*parsed.step) : ScriptRunner::Outcome{false, parsed.error};
  }
};

TEST_F(ScriptRunTest, TapUsesWindowPixelsFromTheTop) {
  EXPECT_TRUE(Run("tap 100 60").ok);
  ASSERT_EQ(touches->began.size(), 1u);
  // Scripts count y down from the top and touches count it up from the bottom: 960 - 60 = 900.
  EXPECT_EQ(touches->began[0], (Vec2{100, 900}));
}

// On a HiDPI window a script still speaks a screenshot's pixels, not the mouse's points: a tap
// read off a screenshot lands there, and inspect reports what the screenshot shows.
TEST_F(ScriptRunTest, TapAndInspectSpeakScreenshotPixelsOnAHiDpiWindow) {
  // The tap has to be halved to the point (50, 30) before the backend doubles it again. Passed on
  // unchanged, it would land at (200, 840).
  backend.pointScale = 2;  // a 270 x 480 window drawn in 540 x 960 pixels
  EXPECT_TRUE(Run("tap 100 60").ok);
  ASSERT_EQ(touches->began.size(), 1u);
  EXPECT_EQ(touches->began[0], (Vec2{100, 900}));
  EXPECT_TRUE(Run("wheel 1 100 60").ok);
  // The wheel step places the pointer too, and its position goes through the same conversion.
  EXPECT_EQ(engine.input().pointer(), std::optional<Vec2>(Vec2{100, 900}));
  const auto outcome = Run("inspect MainCanvas/Puntos");
  ASSERT_EQ(outcome.lines.size(), 1u);
  // 200 x 100 reference px at half size, its pivot 3/4 across and 9/10 down from the top.
  EXPECT_EQ(nlohmann::json::parse(outcome.lines[0]).at("rect"), nlohmann::json::parse("[330, 91, 100, 50]"));
}

TEST_F(ScriptRunTest, TapObjectFindsInterfaceAndWorldObjects) {
  EXPECT_TRUE(Run("tap-object MainCanvas/Puntos").ok);
  EXPECT_TRUE(Run("tap-object Carta_2_1").ok);
  ASSERT_EQ(touches->began.size(), 2u);
  // The label's centre: its pivot (3/4 across, 9/10 up) sits at the same point of the 540 x 960
  // canvas, so the centre is a quarter of its 100 px width left and 0.4 of its 50 px height down.
  EXPECT_EQ(touches->began[0], (Vec2{380, 844}));
  // The world point (1.5, -2) through a camera showing 5.4 x 9.6 units.
  EXPECT_NEAR(touches->began[1].x, 270 + 150, 0.01);
  EXPECT_NEAR(touches->began[1].y, 480 - 200, 0.01);
}

TEST_F(ScriptRunTest, MissingObjectIsAnErrorThatNamesIt) {
  const auto outcome = Run("tap-object Pausa");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.text.find("'Pausa'"), std::string::npos);
  EXPECT_TRUE(touches->began.empty());
}

TEST_F(ScriptRunTest, WaitRunsGameTimeAndStopsWhenTheGameIsPaused) {
  const double before = engine.time().time();
  EXPECT_TRUE(Run("wait 1").ok);
  // A wait plays whole frames, so it may run over by up to one 0.05 s step; the tolerance is just
  // above that.
  EXPECT_NEAR(engine.time().time() - before, 1.0, 0.051);
  engine.time().SetTimeScale(0);
  // At time scale 0 game time stands still and the wait could never be met. The limit makes it
  // give up after a run of frozen frames, with a message that points to wait-real.
  runner.frozenFrameLimit = 20;
  const auto outcome = Run("wait 1");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.text.find("wait-real"), std::string::npos);
  const double real = engine.time().unscaledTime();
  EXPECT_TRUE(Run("wait-real 0.5").ok);  // real time runs on while paused
  EXPECT_NEAR(engine.time().unscaledTime() - real, 0.5, 0.051);
}

TEST_F(ScriptRunTest, PrintTextAndBack) {
  const auto text = Run("print-text MainCanvas/Puntos");
  EXPECT_TRUE(text.ok);
  // The outcome holds a real line break. RunScript and RunStream print it as a backslash and an n,
  // which keeps each answer on one line.
  EXPECT_EQ(text.text, "120\npuntos");
  EXPECT_FALSE(Run("print-text Main Camera").ok);  // no Text there
  EXPECT_TRUE(Run("back").ok);
  EXPECT_EQ(touches->backs, 1);
}

TEST_F(ScriptRunTest, ScriptFileStopsAtTheFirstFailingStepAndNamesItsLine) {
  std::istringstream in("print-text Puntos\nwait 0.1\ntap-object Nada\nback\n");
  std::ostringstream out, err;
  const int code = runner.RunScript(ParseScript(in, "s.txt"), "s.txt", out, err);
  // A failing step gives 1, a script that does not parse gives 2. Text printed before the failure
  // stays in the output, without the "ok" that a stream puts in front.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.str(), "120\\npuntos\n");
  EXPECT_EQ(err.str(), "memoria: s.txt:3: no active object named 'Nada'\n");
  EXPECT_EQ(touches->backs, 0);  // the step after the failure never ran
}

// The errors are looked at before the first step, so even the valid "back" ahead of the bad line
// is not played.
TEST_F(ScriptRunTest, BadScriptRunsNothing) {
  std::istringstream in("back\ntap x y\n");
  std::ostringstream out, err;
  EXPECT_EQ(runner.RunScript(ParseScript(in, "s.txt"), "s.txt", out, err), 2);
  EXPECT_NE(err.str().find("s.txt:2:"), std::string::npos);
  EXPECT_EQ(backend.frames, 0);
}

TEST_F(ScriptRunTest, StreamAnswersEveryStepOnItsOwnLine) {
  std::istringstream in("wait 0.1\n# note\n\nprint-text Puntos\nfly\nscreenshot a.png\ntap-object Nada\nback\n");
  backend.screenshotsWork = false;
  std::ostringstream out;
  EXPECT_EQ(runner.RunStream(in, out), 0);
  EXPECT_EQ(out.str(),
            "ok\n"
            "ok 120\\npuntos\n"
            "error: line 5: unknown step 'fly' (known: wait, wait-real, tap, tap-object, back, key, type, wheel, screenshot, print-text, inspect)\n"
            "error: line 6: screenshot 'a.png' failed: no window here\n"
            "error: line 7: no active object named 'Nada'\n"
            "ok\n");
  EXPECT_EQ(touches->backs, 1);
}

TEST_F(ScriptRunTest, InspectListsTheSceneWithWhatEachObjectShowsAndWhereInWindowPixels) {
  // A world card with a picture and an interface button that is switched off.
  auto* renderer = engine.Find("Carta_2_1")->AddComponent<SpriteRenderer>();
  renderer->sprite = std::make_shared<Sprite>(Sprite{"7", 0, 100, 100, 100});
  GameObject* button = engine.CreateObject("btnJugar", &engine.Find("MainCanvas")->transform());
  button->AddComponent<RectTransform>()->Place({0.5f, 0}, {200, 100}, {0, 100});
  button->AddComponent<Image>()->sprite = std::make_shared<Sprite>(Sprite{"IconoJugar"});
  button->AddComponent<Button>()->interactable = false;
  GameObject* hidden = engine.CreateObject("Oculto", &engine.Find("MainCanvas")->transform());
  // An inactive object is still listed, marked as not active, although tap-object looks for active
  // ones only.
  hidden->SetActive(false);

  const auto outcome = Run("inspect");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& line : outcome.lines) {
    const auto json = nlohmann::json::parse(line);
    byPath[json.at("path").get<std::string>()] = json;
  }
  EXPECT_EQ(byPath.at("Carta_2_1").at("sprite"), "7");
  // One unit square centred at (1.5, -2): 100 px wide, its centre at window (420, 680).
  EXPECT_EQ(byPath.at("Carta_2_1").at("rect"), nlohmann::json::parse("[370, 630, 100, 100]"));
  EXPECT_EQ(byPath.at("MainCanvas/Puntos").at("text"), "120\npuntos");
  // A 200 x 100 box whose bottom sits 100 reference px above the canvas's bottom edge, on a
  // reference canvas drawn at half size in the 540 x 960 window.
  EXPECT_EQ(byPath.at("MainCanvas/btnJugar").at("rect"), nlohmann::json::parse("[220, 860, 100, 50]"));
  EXPECT_EQ(byPath.at("MainCanvas/btnJugar").at("sprite"), "IconoJugar");
  EXPECT_EQ(byPath.at("MainCanvas/btnJugar").at("interactable"), false);
  EXPECT_EQ(byPath.at("MainCanvas/Oculto").at("active"), false);
  EXPECT_FALSE(byPath.contains("Log/none"));

  const auto part = Run("inspect MainCanvas/Puntos");
  ASSERT_EQ(part.lines.size(), 1u);
  EXPECT_FALSE(Run("inspect Nada").ok);

  std::istringstream in("inspect MainCanvas/Puntos\n");
  std::ostringstream out;
  runner.RunStream(in, out);
  // This order lets a reader collect lines for as long as they begin with a brace and take the
  // first other line as the answer.
  EXPECT_EQ(out.str(), part.lines[0] + "\nok\n") << "the JSON lines come before the answer";
}

}  // namespace
}  // namespace memoria
