/*
 * Works out window boxes in whole points inside a display's usable area, with 40 points kept free
 * at its top. A first window and a stored size both settle their size first, then go through
 * Centred, which places the content below the free strip. Reachable tests a position on its own,
 * and the last two functions relate window points to drawn pixels. No state is kept.
 */
#include "platform/sdl/WindowPlacement.h"

#include <algorithm>

namespace memoria::sdl {
namespace {

Box Centred(int w, int h, const Box& usable) {
  const int top = usable.y + kTitleBarRoom;
  return {usable.x + (usable.w - w) / 2, top + (usable.h - kTitleBarRoom - h) / 2, w, h};
}

// The largest w x h of shape `across : down` inside `room` (at least the smallest window).
Box LargestOfShape(int across, int down, int roomW, int roomH) {
  // Multiplies before dividing so that whole numbers lose only the last fraction: 16:9 in 1920 x
  // 1000 gives h = 1080, too tall, so h = 1000 and w = 1777.
  int w = roomW, h = roomW * down / across;
  if (h > roomH) {
    h = roomH;
    w = roomH * across / down;
  }
  return {0, 0, std::max(w, kMinWindowWidth), std::max(h, kMinWindowHeight)};
}

}  // namespace

Box FirstWindow(const Box& usable) {
  const int roomW = usable.w, roomH = usable.h - kTitleBarRoom;
  const bool wide = usable.w > usable.h;
  const Box size = wide ? LargestOfShape(16, 9, roomW, roomH) : LargestOfShape(9, 16, roomW, roomH);
  const Box below = Centred(size.w, size.h, usable);
  // Centred's y is the top of the content; the frame starts 40 points higher.
  return {below.x, below.y - kTitleBarRoom, below.w, below.h};
}

Box FitStored(int w, int h, const Box& usable) {
  const int roomW = usable.w, roomH = usable.h - kTitleBarRoom;
  if (w > roomW || h > roomH) {
    // The same shape, as large as the room allows.
    const double scale = std::min(static_cast<double>(roomW) / w, static_cast<double>(roomH) / h);
    w = static_cast<int>(w * scale);
    h = static_cast<int>(h * scale);
  }
  return Centred(std::max(w, kMinWindowWidth), std::max(h, kMinWindowHeight), usable);
}

bool Reachable(const Box& window, const std::vector<Box>& displays) {
  // The top strip of the window, below its title bar, overlaps one display by enough to grab.
  constexpr int kStrip = 8;
  // A window narrower than 64 points must have its whole width on one display; overlaps with two
  // displays are not added up.
  const int grip = std::min(64, window.w);
  for (const Box& d : displays) {
    const int x0 = std::max(window.x, d.x), x1 = std::min(window.x + window.w, d.x + d.w);
    const int y0 = std::max(window.y, d.y), y1 = std::min(window.y + kStrip, d.y + d.h);
    if (x1 - x0 >= grip && y1 - y0 >= kStrip) return true;
  }
  return false;
}

Vec2 PointToPixel(Vec2 point, const Box& points, const Box& pixels) {
  const float sx = points.w > 0 && pixels.w > 0 ? static_cast<float>(pixels.w) / static_cast<float>(points.w) : 1;
  const float sy = points.h > 0 && pixels.h > 0 ? static_cast<float>(pixels.h) / static_cast<float>(points.h) : 1;
  // Flips y: with 800 x 600 points drawn at 1600 x 1200, (100, 50) becomes (200, 1100).
  const float height = pixels.h > 0 ? static_cast<float>(pixels.h) : static_cast<float>(points.h);
  return {point.x * sx, height - point.y * sy};
}

bool StretchedUp(const Box& output, const Box& pixels) {
  return output.w > 0 && output.h > 0 && (output.w < pixels.w || output.h < pixels.h);
}

}  // namespace memoria::sdl
