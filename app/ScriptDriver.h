#pragma once
// Plays the game from a small script, one step a line:
//   wait SECONDS          game time (stops while the game is paused)
//   wait-real SECONDS     real time
//   tap X Y               window pixels, from the top-left corner (as in a screenshot)
//   tap-object NAME       the centre of an active object found by name or path
//   back                  the back key (Escape)
//   key NAME              a key: up, down, left, right, tab, backtab (Shift+Tab), enter or backspace
//   type TEXT             text typed into the field that takes it (a deck's name)
//   wheel NOTCHES X Y     the mouse wheel over window pixels X Y (positive scrolls up)
//   screenshot PATH       the current frame as PNG
//   print-text NAME       the text of an object's Text component
//   inspect [NAME]        the active scene's objects (or those under NAME), one JSON line each:
//                         path, active, text, sprite, interactable, focused (the keyboard's
//                         focus), rect (window pixels from the top-left: x, y, width, height)
//   # comment
// Scripts come from a file (parsed whole first, so a bad line stops nothing half-played) or from
// standard input, where every step is answered with one line once it is done, so another program
// can play step by step.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Math.h"

namespace memoria {

class Engine;

struct ScriptStep {
  enum class Kind { Wait, WaitReal, Tap, TapObject, Back, Screenshot, PrintText, Inspect, KeyPress, Type, Wheel };
  Kind kind = Kind::Wait;
  int line = 0;
  double seconds = 0;
  Vec2 point;            // tap, wheel
  double notches = 0;    // wheel
  std::string argument;  // object name, screenshot path, key name or typed text
  bool operator==(const ScriptStep&) const = default;
};

struct ParsedLine {
  std::optional<ScriptStep> step;  // none for blank lines and comments
  std::string error;               // why the line is not a step
};

ParsedLine ParseScriptLine(std::string_view text, int line);

// Every step of a script, or the errors of its bad lines ("NAME:LINE: message").
struct ParsedScript {
  std::vector<ScriptStep> steps;
  std::vector<std::string> errors;
};
ParsedScript ParseScript(std::istream& in, const std::string& name);

// Plays steps on an engine through its backend's scripted-play calls (engine/Backend.h), so
// every backend runs scripts the same way.
class ScriptRunner {
 public:
  // `frameStep`: seconds a manual clock moves before each frame; 0 leaves the clock alone.
  ScriptRunner(Engine& engine, double frameStep) : engine_(engine), frameStep_(frameStep) {}

  struct Outcome {
    Outcome() = default;
    Outcome(bool ok_, std::string text_ = {}) : ok(ok_), text(std::move(text_)) {}  // NOLINT: {false, "why"}
    bool ok = true;
    std::string text;  // print-text's text, or the error
    std::vector<std::string> lines;  // inspect's JSON lines
  };
  Outcome Run(const ScriptStep& step);

  // A whole script: print-text lines go to `out`; the first failing step stops it and is
  // reported on `err` as "NAME:LINE: message". Returns the process exit code.
  int RunScript(const ParsedScript& script, const std::string& name, std::ostream& out, std::ostream& err);
  // Steps read from `in` as they arrive; each answered on `out` with "ok", "ok TEXT" or
  // "error: line N: message" (inspect's JSON lines, each beginning with "{", come before its "ok"). Blank lines and comments get no answer. Ends at end of input or
  // when the game quits.
  int RunStream(std::istream& in, std::ostream& out);

  // One frame of the game, the manual clock moved first.
  void Frame();

  // Frames a paused game may sit through in a `wait` before the step gives up.
  int frozenFrameLimit = 600;

 private:
  Outcome WaitGame(double seconds);
  Outcome WaitReal(double seconds);
  Outcome TapAt(Vec2 screen);
  // A screenshot's pixel (from the top-left) in the engine's screen pixels (from the bottom-left),
  // and back. Pixels, not the mouse's points: on a HiDPI window a screenshot has more of them.
  Vec2 FromTopLeft(Vec2 point) const;
  std::optional<Vec2> ObjectCentre(const std::string& name, std::string& error);

  Engine& engine_;
  double frameStep_;
};

// One JSON line per object of the active scene (all of it, or the subtree at `under`), in
// hierarchy order; `toWindow` maps engine screen pixels to window pixels.
std::vector<std::string> InspectScene(Engine& engine, const std::string& under, const std::function<Vec2(Vec2)>& toWindow,
                                      std::string& error);

// Answers put on one line: newlines of a text become "\n".
std::string OneLine(const std::string& text);

}  // namespace memoria
