#pragma once
// A picture turned and scaled into another in one pass on the processor, for the software
// renderer: bilinear, on premultiplied colour so that soft edges keep their colour.
#include <SDL.h>

namespace memoria::sdl {

struct PixelsIn {
  const Uint32* pixels;  // ARGB8888, straight alpha
  int w, h, stride;      // stride in pixels
};

struct PixelsOut {
  Uint32* pixels;
  int w, h, stride;
};

// Fills all of `to` (ARGB8888, straight alpha, transparent where nothing lands) with `from`
// scaled to w x h, turned by `degrees` clockwise on the window and centred.
void TurnPixels(const PixelsIn& from, const PixelsOut& to, float w, float h, float degrees);

}  // namespace memoria::sdl
