#pragma once
// Where the game's window goes on the desktop, as plain arithmetic on rectangles in points (the
// backend asks SDL for the displays and hands them here); and how a window's points map to the
// pixels it is drawn in, which on a HiDPI display are more than its points.
#include <vector>

#include "engine/Math.h"

namespace memoria::sdl {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

// Room kept above a window for its title bar, which the usable area of a display does not count.
constexpr int kTitleBarRoom = 40;
// The smallest window the game's screens are laid out for.
constexpr int kMinWindowWidth = 180, kMinWindowHeight = 320;

// The window a first run opens on a display whose usable area (without its panels) is `usable`:
// the largest of the game's shapes that fits there below a title bar (upright 9:16 on an upright
// display, 16:9 on a wide one), centred in it with its title bar. Its y is the top of the title
// bar: where a window manager puts the frame of a window it is given at creation.
Box FirstWindow(const Box& usable);

// A stored size w x h, shrunk (keeping its shape) when it no longer fits `usable`: the display may
// be smaller than the one it was stored on.
Box FitStored(int w, int h, const Box& usable);

// Whether a window at `window` can still be reached: a strip of its top edge, where the title bar
// is, lies on one of `displays` (whole display bounds). A window stored on a screen that has gone
// since is not.
bool Reachable(const Box& window, const std::vector<Box>& displays);

// A point of a window of `points` (top-left origin, as the mouse reports it) in the pixels of its
// drawing, `pixels` in size (bottom-left origin, as the engine's screen). A window of no size
// (minimised) maps one to one.
Vec2 PointToPixel(Vec2 point, const Box& points, const Box& pixels);

// Whether a renderer that draws `output` pixels is stretched up to fill a window of `pixels`:
// SDL's software surface has the window's points on some video drivers (Wayland), so on a HiDPI
// display its text and pictures would be drawn at half their sharpness.
bool StretchedUp(const Box& output, const Box& pixels);

}  // namespace memoria::sdl
