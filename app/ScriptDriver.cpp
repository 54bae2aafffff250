/*
 * Turns lines of text into steps and plays them on a running engine. A file is parsed whole before
 * its first step runs and stops at the first step that fails, while a stream is parsed and
 * answered line by line and carries on after errors. Both ways go through ScriptRunner::Run, which
 * feeds the input or reads the scene and runs the frames a step needs. Scripts count pixels from
 * the top-left and the engine from the bottom-left, so points are flipped on the way in and again
 * on the way out. The engine is used only from the calling thread; the stream's reader thread does
 * no more than fill a queue.
 */
#include "app/ScriptDriver.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace memoria {
namespace {

// Returns a view into `s`, so the text behind it must outlive the result. '\r' counts as a blank
// so that lines ending in CRLF parse like the others.
std::string_view Trim(std::string_view s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// The whole text must be the number: "1.5" passes, while "1.5s", "+2" and an empty text do not.
// from_chars ignores the locale, but it also reads "inf" and "nan", hence the isfinite test.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The words are views into `text`. A run of blanks separates once, so "10   20" gives two words
// and no empty one.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto begin = text.find_first_not_of(" \t", pos);
    if (begin == std::string_view::npos) break;
    auto end = text.find_first_of(" \t", begin);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(begin, end - begin));
    pos = end;
  }
  return words;
}

ParsedLine Fail(std::string message) { return {std::nullopt, std::move(message)}; }

// Appends one line of JSON for the object and then goes down into its children, so a parent comes
// before its descendants. Inactive objects are not skipped; "active" tells them apart. Keys that
// don't apply are left out.
void Describe(GameObject& object, const std::string& path, const std::function<Vec2(Vec2)>& toWindow,
              std::vector<std::string>& out) {
  nlohmann::ordered_json line;
  line["path"] = path;
  line["active"] = object.activeInHierarchy();
  if (const Text* text = object.GetComponent<Text>()) line["text"] = text->text;
  SpritePtr sprite;
  if (const Image* image = object.GetComponent<Image>(); image && image->enabled()) sprite = image->sprite;
  const SpriteRenderer* renderer = object.GetComponent<SpriteRenderer>();
  // When an object has both, an enabled SpriteRenderer wins over the Image.
  if (renderer && renderer->enabled()) sprite = renderer->sprite;
  if (sprite) line["sprite"] = sprite->name;
  if (const Selectable* control = object.GetComponent<Selectable>()) {
    line["interactable"] = control->interactable && control->isActiveAndEnabled();
    const EventSystem& events = object.engine().Service<EventSystem>();
    // Written only when true, and only while the focus is being shown.
    if (events.focusVisible() && events.focused() == control) line["focused"] = true;
  }
  std::optional<Rect> screen;
  if (const RectTransform* rect = object.GetComponent<RectTransform>()) {
    screen = rect->ScreenRect();
  } else if (renderer && renderer->sprite) {
    if (const Camera* camera = Camera::Main(object.engine())) {
      // The sprite's box through the camera, as it is drawn.
      const float hw = renderer->sprite->worldWidth() / 2 * std::abs(renderer->visualScale.x);
      // abs keeps the half sizes positive when a negative scale mirrors the sprite: a height of 2
      // at scale -1 still gives 1.
      const float hh = renderer->sprite->worldHeight() / 2 * std::abs(renderer->visualScale.y);
      const Affine2D m = object.transform().LocalToWorld();
      // Starts inside out, so the first corner replaces both ends. All four corners are needed
      // because under a rotation any of them may be the outermost.
      Vec2 a{1e9f, 1e9f}, b{-1e9f, -1e9f};
      for (const Vec2 corner : {Vec2{-hw, -hh}, Vec2{hw, -hh}, Vec2{hw, hh}, Vec2{-hw, hh}}) {
        const Vec2 p = camera->WorldToScreenPoint(m.Apply(corner)).xy();
        a = {std::min(a.x, p.x), std::min(a.y, p.y)};
        b = {std::max(b.x, p.x), std::max(b.y, p.y)};
      }
      screen = Rect{a.x, a.y, b.x - a.x, b.y - a.y};
    }
  }
  // There is no "rect" for an object with neither a RectTransform nor a sprite, or for a sprite
  // without a main camera.
  if (screen) {
    // toWindow may turn the y axis over, which swaps top and bottom. On a screen 960 high, y from
    // 100 to 300 becomes 860 and 660, so min gives the top, 660, and abs the height, 200.
    const Vec2 p = toWindow({screen->x, screen->y}), q = toWindow({screen->xMax(), screen->yMax()});
    line["rect"] = {std::lround(std::min(p.x, q.x)), std::lround(std::min(p.y, q.y)), std::lround(std::abs(q.x - p.x)),
                    std::lround(std::abs(q.y - p.y))};
  }
  // An indent of -1 keeps the object on one line, and the replace handler puts a substitute for
  // invalid UTF-8 where dump would otherwise throw.
  out.push_back(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  for (Transform* child : object.transform().children())
    Describe(child->gameObject(), path + "/" + child->gameObject().name(), toWindow, out);
}

}  // namespace

// Failure shows only in `error`, which success leaves untouched, so the caller must pass it in
// empty. An empty result alone may just be an empty scene.
std::vector<std::string> InspectScene(Engine& engine, const std::string& under, const std::function<Vec2(Vec2)>& toWindow,
                                      std::string& error) {
  std::vector<std::string> out;
  if (!under.empty()) {
    GameObject* root = engine.Find(under);
    if (!root) {
      error = fmt::format("no active object named '{}'", under);
      return out;
    }
    Describe(*root, under, toWindow, out);
    return out;
  }
  // The scene's roots in creation order, found through their components.
  std::vector<GameObject*> roots;
  for (Component* c : engine.FindObjectsOfType<Component>(true)) {
    GameObject& o = c->gameObject();
    // Objects with a parent are reached later through Describe, so taking them here would list
    // them twice.
    if (o.transform().parent() || o.sceneId() != engine.scenes().activeSceneId() || o.destroyed()) continue;
    // An object turns up once for each of its components, so it is added only the first time.
    if (std::find(roots.begin(), roots.end(), &o) == roots.end()) roots.push_back(&o);
  }
  for (GameObject* root : roots) Describe(*root, root->name(), toWindow, out);
  return out;
}

// Keeps a printed text on a single output line: a line break becomes a backslash and an n, and
// '\r' is dropped.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// The result has three forms: a step, an error, or neither for a blank line or a '#' comment.
// Callers must test for the third before they use the step.
ParsedLine ParseScriptLine(std::string_view text, int line) {
  const std::string_view body = Trim(text);
  if (body.empty() || body.front() == '#') return {};
  const auto space = body.find_first_of(" \t");
  // Without a blank `space` is npos, and substr then takes the whole line as the command.
  const std::string_view command = body.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view{} : Trim(body.substr(space));
  const auto words = Words(rest);
  ScriptStep step;
  step.line = line;

  if (command == "wait" || command == "wait-real") {
    step.kind = command == "wait" ? ScriptStep::Kind::Wait : ScriptStep::Kind::WaitReal;
    if (words.size() != 1) return Fail(fmt::format("'{}' takes one number of seconds", command));
    const auto seconds = Number(words[0]);
    if (!seconds || *seconds < 0) return Fail(fmt::format("'{}' needs seconds as a number of zero or more, not '{}'", command, words[0]));
    step.seconds = *seconds;
  } else if (command == "tap") {
    step.kind = ScriptStep::Kind::Tap;
    if (words.size() != 2) return Fail("'tap' takes two numbers: X Y in window pixels");
    const auto x = Number(words[0]), y = Number(words[1]);
    if (!x || !y) return Fail(fmt::format("'tap' needs numbers, not '{}'", rest));
    step.point = {static_cast<float>(*x), static_cast<float>(*y)};
  } else if (command == "tap-object" || command == "print-text" || command == "screenshot") {
    step.kind = command == "tap-object"   ? ScriptStep::Kind::TapObject
                : command == "print-text" ? ScriptStep::Kind::PrintText
                                          : ScriptStep::Kind::Screenshot;
    if (rest.empty()) return Fail(fmt::format("'{}' needs {}", command, command == "screenshot" ? "a file path" : "an object name"));
    step.argument = std::string(rest);  // names may hold spaces ("Main Camera")
  } else if (command == "key") {
    step.kind = ScriptStep::Kind::KeyPress;
    // Run turns a name it does not test for into Enter, so a key added here needs its own branch
    // there too.
    static const char* kKeys[] = {"up", "down", "left", "right", "tab", "backtab", "enter", "backspace"};
    if (words.size() != 1 || std::find(std::begin(kKeys), std::end(kKeys), words[0]) == std::end(kKeys))
      return Fail("'key' takes one of: up, down, left, right, tab, backtab, enter, backspace");
    step.argument = std::string(words[0]);
  } else if (command == "type") {
    step.kind = ScriptStep::Kind::Type;
    if (rest.empty()) return Fail("'type' needs the text to type");
    // Blanks inside the text are kept, but those at either end were already trimmed off.
    step.argument = std::string(rest);
  } else if (command == "wheel") {
    step.kind = ScriptStep::Kind::Wheel;
    if (words.size() != 3) return Fail("'wheel' takes three numbers: NOTCHES X Y");
    const auto n = Number(words[0]), x = Number(words[1]), y = Number(words[2]);
    if (!n || !x || !y) return Fail(fmt::format("'wheel' needs numbers, not '{}'", rest));
    step.notches = *n;
    step.point = {static_cast<float>(*x), static_cast<float>(*y)};
  } else if (command == "inspect") {
    step.kind = ScriptStep::Kind::Inspect;
    step.argument = std::string(rest);  // empty: the whole scene
  } else if (command == "back") {
    step.kind = ScriptStep::Kind::Back;
    if (!rest.empty()) return Fail("'back' takes nothing after it");
  } else {
    return Fail(fmt::format("unknown step '{}' (known: wait, wait-real, tap, tap-object, back, key, type, wheel, screenshot, print-text, inspect)", command));
  }
  return {step, {}};
}

// Reading goes on after a bad line, so one run reports all the mistakes. Blank and comment lines
// are counted too, which keeps the numbers equal to those of the file.
ParsedScript ParseScript(std::istream& in, const std::string& name) {
  ParsedScript script;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    ParsedLine parsed = ParseScriptLine(text, line);
    if (!parsed.error.empty()) script.errors.push_back(fmt::format("{}:{}: {}", name, line, parsed.error));
    else if (parsed.step) script.steps.push_back(std::move(*parsed.step));
  }
  return script;
}

// A manual clock has to move before the engine's frame, so that the frame sees the new time. With
// a frameStep_ of 0 the clock is left alone.
void ScriptRunner::Frame() {
  if (frameStep_ > 0) engine_.backend().AdvanceClock(frameStep_);
  engine_.Frame();
}

// Plays frames until game time has advanced by `seconds`; zero plays none. The 1e-9 absorbs
// rounding: sixty steps of 1/60 may add up to just under 1, which would otherwise cost a 61st
// frame.
ScriptRunner::Outcome ScriptRunner::WaitGame(double seconds) {
  const double target = engine_.time().time() + seconds;
  int frozen = 0;
  while (engine_.time().time() + 1e-9 < target) {
    if (engine_.quitRequested()) return {false, "the game quit"};
    // Counts frozen frames in a row. Any frame with time running resets it, so a short pause
    // passes, but a lasting one ends the wait that could otherwise never finish.
    frozen = engine_.time().timeScale() == 0 ? frozen + 1 : 0;
    if (frozen > frozenFrameLimit) return {false, "game time is stopped (the game is paused); use wait-real"};
    Frame();
  }
  return {};
}

// Measures unscaled time, which keeps running while the game is paused, so this wait needs no
// limit on frozen frames.
ScriptRunner::Outcome ScriptRunner::WaitReal(double seconds) {
  const double target = engine_.time().unscaledTime() + seconds;
  while (engine_.time().unscaledTime() + 1e-9 < target) {
    if (engine_.quitRequested()) return {false, "the game quit"};
    Frame();
  }
  return {};
}

// `screen` is in the engine's own coordinates, counted from the bottom; points from a script go
// through FromTopLeft first.
ScriptRunner::Outcome ScriptRunner::TapAt(Vec2 screen) {
  engine_.backend().InjectTap(screen);
  Frame();  // the press
  Frame();  // the release
  return {};
}

// A UI object gives the centre of its rectangle, any other object its position seen through the
// main camera. The point is already in engine coordinates and must not be flipped. When there is
// none, `error` says why.
std::optional<Vec2> ScriptRunner::ObjectCentre(const std::string& name, std::string& error) {
  GameObject* object = engine_.Find(name);
  if (!object) {
    error = fmt::format("no active object named '{}'", name);
    return std::nullopt;
  }
  if (const auto* rect = object->GetComponent<RectTransform>()) return rect->ScreenRect().Center();
  const Camera* camera = Camera::Main(engine_);
  if (!camera) {
    error = fmt::format("'{}' is a world object and there is no main camera to see it", name);
    return std::nullopt;
  }
  return camera->WorldToScreenPoint(object->transform().position()).xy();
}

// The flip is its own inverse, so it serves both directions: on a screen 960 high, 100 becomes 860
// and 860 becomes 100.
Vec2 ScriptRunner::FromTopLeft(Vec2 point) const { return {point.x, engine_.screenSize().y - point.y}; }

// In the Outcome, `text` holds the reason when a step fails and the object's text after a
// print-text; `lines` is filled by inspect alone.
ScriptRunner::Outcome ScriptRunner::Run(const ScriptStep& step) {
  std::string error;
  switch (step.kind) {
    case ScriptStep::Kind::Wait: return WaitGame(step.seconds);
    case ScriptStep::Kind::WaitReal: return WaitReal(step.seconds);
    case ScriptStep::Kind::Tap: return TapAt(FromTopLeft(step.point));
    case ScriptStep::Kind::TapObject: {
      const auto centre = ObjectCentre(step.argument, error);
      if (!centre) return {false, error};
      return TapAt(*centre);
    }
    case ScriptStep::Kind::Back:
      engine_.backend().InjectBack();
      Frame();
      return {};
    // Screenshot, print-text and inspect run no frame, so they report the state the steps before
    // them left.
    case ScriptStep::Kind::Screenshot:
      if (!engine_.backend().SaveScreenshot(step.argument, error)) return {false, fmt::format("screenshot '{}' failed: {}", step.argument, error)};
      return {};
    case ScriptStep::Kind::PrintText: {
      GameObject* object = engine_.Find(step.argument);
      if (!object) return {false, fmt::format("no active object named '{}'", step.argument)};
      const Text* text = object->GetComponent<Text>();
      if (!text) return {false, fmt::format("'{}' has no text", step.argument)};
      return {true, text->text};
    }
    case ScriptStep::Kind::KeyPress: {
      const std::string& k = step.argument;
      const Key key = k == "up" ? Key::Up : k == "down" ? Key::Down : k == "left" ? Key::Left : k == "right" ? Key::Right
                      : k == "tab" ? Key::Tab : k == "backtab" ? Key::BackTab : k == "backspace" ? Key::Backspace : Key::Enter;
      engine_.input().FeedKey(key);
      // Fed input waits for a frame, so one is run before the step counts as done.
      Frame();
      return {};
    }
    case ScriptStep::Kind::Type:
      engine_.input().FeedText(step.argument);
      Frame();
      return {};
    case ScriptStep::Kind::Wheel:
      // The pointer goes to the step's point before the wheel is fed, so that the turn applies
      // there and not where the pointer was last.
      engine_.input().FeedPointer(FromTopLeft(step.point));
      engine_.input().FeedWheel(static_cast<float>(step.notches));
      Frame();
      return {};
    case ScriptStep::Kind::Inspect: {
      // Screen pixels as a screenshot counts them: from the top-left.
      const auto toWindow = [this](Vec2 screen) { return FromTopLeft(screen); };
      Outcome outcome;
      outcome.lines = InspectScene(engine_, step.argument, toWindow, error);
      if (!error.empty()) return {false, error};
      return outcome;
    }
  }
  return {false, "unknown step"};
}

// Returns 0 when every step passed, 1 at the first one that failed and 2 when the script did not
// parse. In the last case nothing has been played.
int ScriptRunner::RunScript(const ParsedScript& script, const std::string& name, std::ostream& out, std::ostream& err) {
  if (!script.errors.empty()) {
    for (const auto& e : script.errors) err << "memoria: " << e << "\n";
    return 2;
  }
  for (const ScriptStep& step : script.steps) {
    const Outcome outcome = Run(step);
    if (!outcome.ok) {
      err << "memoria: " << name << ":" << step.line << ": " << outcome.text << "\n";
      return 1;
    }
    if (step.kind == ScriptStep::Kind::PrintText) out << OneLine(outcome.text) << std::endl;
    for (const auto& line : outcome.lines) out << line << "\n";
    // Whoever reads the output through a pipe gets a step's lines before the next step starts.
    out.flush();
  }
  return 0;
}

// Each step gets one closing answer, "ok" or "error: line N: ...", with the lines of an inspect
// before it; blank lines and comments get none. Failed steps do not end the session, and the
// result is 0 both at the end of input and when the game quits.
int ScriptRunner::RunStream(std::istream& in, std::ostream& out) {
  // A reader thread hands lines over, so the window stays alive while the controller thinks.
  struct Inbox {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> lines;
    bool closed = false;
  };
  // Shared with the reader, because a detached one can still be blocked in a read, and later use
  // the inbox, after this function has returned.
  auto inbox = std::make_shared<Inbox>();
  std::thread reader([inbox, &in] {
    std::string text;
    while (std::getline(in, text)) {
      std::lock_guard lock(inbox->mutex);
      // The next getline overwrites `text`, so moving out of it is fine.
      inbox->lines.push_back(std::move(text));
      inbox->ready.notify_one();
    }
    std::lock_guard lock(inbox->mutex);
    inbox->closed = true;
    inbox->ready.notify_one();
  });
  // A read blocked on the terminal or a pipe cannot be interrupted: that reader is left to end
  // with the process. Any other stream ends by itself, and is waited for.
  struct Finish {
    std::thread& reader;
    bool interactive;
    // Runs on every way out of the function. Destroying a std::thread that is neither joined nor
    // detached would terminate the program; `finish` is declared after `reader` and is therefore
    // destroyed first.
    ~Finish() {
      if (interactive) reader.detach();
      else reader.join();
    }
  } finish{reader, &in == &std::cin};

  for (int line = 1;; ++line) {
    std::string text;
    {
      // The lock covers only the taking of a line. It is released before the step runs, so the
      // reader can queue more lines meanwhile.
      std::unique_lock lock(inbox->mutex);
      while (inbox->lines.empty() && !inbox->closed) {
        // After 20 ms without a line the backend gets a turn. The lock is dropped for that call so
        // the reader is not held up, and the outer loop checks again for lines that came in during
        // it.
        if (!inbox->ready.wait_for(lock, std::chrono::milliseconds(20), [&] { return !inbox->lines.empty() || inbox->closed; })) {
          lock.unlock();
          engine_.backend().Idle();
          lock.lock();
        }
      }
      // The wait ends with a line or a closed inbox, so an empty queue here means the input is
      // over. Lines still queued when the input closes are played first.
      if (inbox->lines.empty()) return 0;
      text = std::move(inbox->lines.front());
      inbox->lines.pop_front();
    }
    const ParsedLine parsed = ParseScriptLine(text, line);
    if (!parsed.error.empty()) {
      out << "error: line " << line << ": " << parsed.error << std::endl;
      continue;
    }
    if (!parsed.step) continue;
    const Outcome outcome = Run(*parsed.step);
    for (const auto& json : outcome.lines) out << json << "\n";
    if (outcome.ok) {
      out << (parsed.step->kind == ScriptStep::Kind::PrintText ? "ok " + OneLine(outcome.text) : std::string("ok")) << std::endl;
    } else {
      out << "error: line " << line << ": " << outcome.text << std::endl;
    }
    // Tested after the answer is written, so the step that made the game quit still gets its
    // reply.
    if (engine_.quitRequested()) return 0;
  }
}

}  // namespace memoria
