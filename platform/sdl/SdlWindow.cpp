// The window and its input: size and full screen, mouse, touch and keys as the engine's input,
// and the taps and back presses of a script.
#include <SDL_syswm.h>

#include <algorithm>
#include <utility>

#if MEMORIA_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "engine/Input.h"
#include "platform/sdl/SdlBackend.h"

namespace memoria {
namespace {

// Whether a window manager looks after the window. Without one (a bare X server) nobody answers
// SDL's request for full screen, while SDL already draws at the display's size.
bool HasWindowManager([[maybe_unused]] SDL_Window* window) {
#if MEMORIA_HAVE_X11
  SDL_SysWMinfo info;
  // SDL reads this version to know the layout of the struct it is asked to fill, so it is set
  // before the query.
  SDL_VERSION(&info.version);
  // A failed query or a system other than X11 counts as managed, which leaves full screen to SDL.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  // True means the atom is only looked up, not created; None says no client of this X server ever
  // named it, so the property cannot exist.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The call also succeeds when the root window lacks the property or holds it with another type,
  // with no items returned; hence the test for exactly one.
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                        &after, &data) == Success &&
                     count == 1;
  if (data) XFree(data);
  return found;
#else
  return true;
#endif
}

bool IsEnter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

sdl::Box BoxOf(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }

std::vector<sdl::Box> DisplayBounds() {
  std::vector<sdl::Box> out;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) out.push_back(BoxOf(r));
  }
  return out;
}

// The usable area of display `index` (its whole bounds where the system does not say).
std::optional<sdl::Box> UsableArea(int index) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(index, &r) == 0 && r.w > 0 && r.h > 0) return BoxOf(r);
  if (SDL_GetDisplayBounds(index, &r) == 0 && r.w > 0 && r.h > 0) return BoxOf(r);
  return std::nullopt;
}

// The display holding the point, or -1.
int DisplayAt(int x, int y) {
  const auto displays = DisplayBounds();
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const sdl::Box& d = displays[i];
    // The right and bottom edges are excluded, so displays side by side never both claim a point:
    // with two of width 1920, x = 1920 belongs to the second.
    if (x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool SdlBackend::OpenWindow(std::string& error) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // SDL_WINDOWPOS_CENTERED is a marker that SDL replaces by a real position, not a coordinate, and
  // it travels through the box as an int.
  sdl::Box box{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), options_.width, options_.height};
  if (box.w <= 0 || box.h <= 0) {
    // No size asked for: the largest that fits the first display.
    const auto usable = UsableArea(0);
    box = usable ? sdl::FirstWindow(*usable) : sdl::Box{box.x, box.y, 540, 960};
    // Written back because WindowedSize falls back on the options when no windowed size has been
    // recorded.
    options_.width = box.w;
    options_.height = box.h;
  }
  window_ = SDL_CreateWindow(options_.title.c_str(), box.x, box.y, box.w, box.h, flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, sdl::kMinWindowWidth, sdl::kMinWindowHeight);
  return true;
}


// In pixels of the renderer's output, which on a high-density display are more than the window's
// own units.
Vec2 SdlBackend::ScreenSize() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

// Mouse events come in window units while the engine is fed pixels. Both sizes are asked anew on
// each call, since the window can be resized or moved to a display of another density.
Vec2 SdlBackend::WindowToScreen(Vec2 window) {
  sdl::Box points, pixels;
  SDL_GetWindowSize(window_, &points.w, &points.h);
  SDL_GetRendererOutputSize(renderer_, &pixels.w, &pixels.h);
  return sdl::PointToPixel(window, points, pixels);
}

// Maps SDL's arbitrary finger ids to small numbers for the engine. With 0 and 2 held a new finger
// gets 1; with the mouse pressed and no finger down, the first gets 1. Without `create` an unknown
// id gives -1, so a move or release whose press was not seen is dropped.
int SdlBackend::FingerSlot(SDL_FingerID id, bool create) {
  if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
  if (!create) return -1;
  // The lowest number not held by another finger or by the mouse (finger 0 while pressed).
  for (int slot = 0;; ++slot) {
    if (slot == 0 && mouseDown_) continue;
    bool used = false;
    for (const auto& [other, s] : fingers_) used = used || s == slot;
    if (!used) return fingers_[id] = slot;
  }
}

void SdlBackend::FeedMouse(const SDL_Event& e, Input& input) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under this id; they are skipped here and below
      // because FeedFinger already handles the touch.
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return;
      mouseDown_ = true;
      input.FeedDown(0, WindowToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      input.FeedPointer(WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
      // The pointer's place is fed with or without a button, but finger 0 moves only between its
      // press and its release.
      if (!mouseDown_) return;
      input.FeedMove(0, WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
      break;
    case SDL_MOUSEBUTTONUP:
      // After a lost focus has cancelled the press, mouseDown_ is false and a late release is
      // ignored.
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
      mouseDown_ = false;
      input.FeedUp(0, WindowToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
      break;
    default: break;
  }
}

void SdlBackend::FeedKey(const SDL_Event& e, Input& input) {
  switch (e.key.keysym.sym) {
    case SDLK_UP: input.FeedKey(Key::Up); break;
    case SDLK_DOWN: input.FeedKey(Key::Down); break;
    case SDLK_LEFT: input.FeedKey(Key::Left); break;
    case SDLK_RIGHT: input.FeedKey(Key::Right); break;
    case SDLK_TAB: input.FeedKey((e.key.keysym.mod & KMOD_SHIFT) ? Key::BackTab : Key::Tab); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input.FeedKey(Key::Enter); break;
    case SDLK_SPACE:
      if (!input.textEntry()) input.FeedKey(Key::Enter);  // else it arrives as typed text
      break;
    case SDLK_BACKSPACE: input.FeedKey(Key::Backspace); break;
    default: break;
  }
}

void SdlBackend::FeedFinger(const SDL_Event& e, Input& input) {
  const Vec2 screen = ScreenSize();
  // SDL gives touches as fractions of the window with y downwards, the engine's y goes up. On a
  // 1080 x 1920 output, (0.25, 0.1) becomes (270, 1728).
  const Vec2 at{e.tfinger.x * screen.x, (1 - e.tfinger.y) * screen.y};
  const int slot = FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
  if (slot < 0) return;
  if (e.type == SDL_FINGERDOWN) input.FeedDown(slot, at);
  else if (e.type == SDL_FINGERMOTION) input.FeedMove(slot, at);
  else {
    input.FeedUp(slot, at);
    // Frees the number for the next finger, once the release has been fed under it.
    fingers_.erase(e.tfinger.fingerId);
  }
}

void SdlBackend::PumpEvents(Input& input) {
  wakePosted_ = false;  // any wake still queued is taken below
  // The held event goes ahead of those still queued, and the exchange empties the member so that
  // it is fed only once.
  if (wakingEvent_) FeedEvent(*std::exchange(wakingEvent_, std::nullopt), input);
  SDL_Event e;
  while (SDL_PollEvent(&e)) FeedEvent(e, input);
  FeedInjected(input);
  // The window lost its picture (uncovered, restored) while the frame did not change.
  if (redraw_ && haveFrame_) {
    Render(lastFrame_);
    SDL_RenderPresent(renderer_);
  }
  redraw_ = false;
}

void SdlBackend::FeedEvent(const SDL_Event& e, Input& input) {
  switch (e.type) {
    case SDL_QUIT: input.FeedQuit(); break;
    case SDL_KEYDOWN:
      // A held key counts once, arrows and backspace included, and holding F11 does not flip the
      // window back and forth.
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) input.FeedBack();
      else if (e.key.keysym.sym == SDLK_F11 || (IsEnter(e.key.keysym.sym) && (e.key.keysym.mod & KMOD_ALT))) ToggleFullscreen();
      else FeedKey(e, input);
      break;
    case SDL_TEXTINPUT:
      if (input.textEntry()) input.FeedText(e.text.text);
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which != SDL_TOUCH_MOUSEID)
        input.FeedWheel(static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: FeedMouse(e, input); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: FeedFinger(e, input); break;
    case SDL_WINDOWEVENT: FeedWindow(e, input); break;
    default: break;
  }
}

void SdlBackend::FeedWindow(const SDL_Event& e, Input& input) {
  if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
  if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    // Size and position are recorded only outside full screen, so they stay the place to return
    // to.
    if (!fullscreen()) windowed_ = {e.window.data1, e.window.data2};
    redraw_ = true;
  }
  if (e.window.event == SDL_WINDOWEVENT_MOVED && !fullscreen()) windowedAt_ = std::make_pair(e.window.data1, e.window.data2);
  if (e.window.event == SDL_WINDOWEVENT_LEAVE) input.FeedPointerLeft();
  if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && mouseDown_) {
    // The release may happen outside the window and never reach us.
    mouseDown_ = false;
    input.FeedCancel(0);
  }
}

void SdlBackend::FeedInjected(Input& input) {
  // Scripted touches arrive one per pump, so a release shows a frame after its press and the
  // next tap's press a frame after that, as a finger would.
  std::deque<Injected> later;
  bool touched = false;
  for (const Injected& i : injected_) {
    // Back presses are not paced like touches: each goes in the pump that meets it, even while
    // touches wait for later ones.
    if (i.kind == Injected::Kind::Back) {
      input.FeedBack();
    } else if (touched || !later.empty()) {
      later.push_back(i);
    } else {
      if (i.kind == Injected::Kind::Down) input.FeedDown(0, i.position);
      else input.FeedUp(0, i.position);
      // One touch per pump: two taps queue down, up, down, up and take four pumps to arrive.
      touched = true;
    }
  }
  injected_ = std::move(later);
}

// The position is already in screen pixels, so it skips WindowToScreen; both halves arrive as
// finger 0.
void SdlBackend::InjectTap(Vec2 screen) {
  injected_.push_back({Injected::Kind::Down, screen});
  injected_.push_back({Injected::Kind::Up, screen});
}

void SdlBackend::InjectBack() { injected_.push_back({Injected::Kind::Back, {}}); }

void SdlBackend::Idle() {
  // Only gathers events into SDL's queue; they stay there until PumpEvents polls them.
  SDL_PumpEvents();
  Settle();
}

// The recorded size comes first, then the live one, which is asked only outside full screen
// because there it would be the display's; the options are the last resort.
std::pair<int, int> SdlBackend::WindowedSize() const {
  if (windowed_.first > 0) return windowed_;
  int w = options_.width, h = options_.height;
  if (window_ && !fullscreen()) SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

bool SdlBackend::fullscreen() const {
  // A window covering its display by hand has no full screen flag in SDL, so both ways are
  // checked.
  return fullscreenByHand_ || (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void SdlBackend::SetWindowSize(int width, int height) {
  // Sizes out of range are refused, not clamped; the limits themselves are allowed.
  if (width < sdl::kMinWindowWidth || height < sdl::kMinWindowHeight || width > 8192 || height > 8192 || !window_) return;
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  windowed_ = {width, height};
}

SdlBackend::WindowPlace SdlBackend::CurrentPlace() const {
  WindowPlace place;
  std::tie(place.w, place.h) = WindowedSize();
  place.position = windowedAt_;
  // In full screen the live position is not the windowed one, so without a record the position
  // stays empty.
  if (!place.position && window_ && !fullscreen()) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    place.position = {x, y};
  }
  place.fullscreen = fullscreen();
  return place;
}

// A stored size out of range is ignored together with its position, but full screen is still
// restored.
void SdlBackend::RestoreWindow(const WindowPlace& place) {
  if (!window_) return;
  if (place.w >= sdl::kMinWindowWidth && place.h >= sdl::kMinWindowHeight && place.w <= 8192 && place.h <= 8192) {
    // On the display it was left on, when that one is still there.
    const int shown = place.position ? DisplayAt(place.position->first, place.position->second) : -1;
    const auto usable = UsableArea(shown >= 0 ? shown : std::max(0, SDL_GetWindowDisplayIndex(window_)));
    sdl::Box box = usable ? sdl::FitStored(place.w, place.h, *usable) : sdl::Box{0, 0, place.w, place.h};
    // Checked with the fitted size, which may differ from the stored one. When the old position
    // fails the test, the box keeps the place FitStored gave it.
    if (place.position && sdl::Reachable({place.position->first, place.position->second, box.w, box.h}, DisplayBounds()))
      std::tie(box.x, box.y) = *place.position;
    else if (!usable)
      box.x = box.y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_SetWindowSize(window_, box.w, box.h);
    SDL_SetWindowPosition(window_, box.x, box.y);
    windowed_ = {box.w, box.h};
    windowedAt_ = {box.x, box.y};
  }
  // Comes last, so that SetFullscreen finds the restored size and position as the place to go back
  // to.
  if (place.fullscreen) SetFullscreen(true);
}

void SdlBackend::ToggleFullscreen() { SetFullscreen(!fullscreen()); }

void SdlBackend::SetFullscreen(bool on) {
  if (!window_ || on == fullscreen()) return;
  if (on) {
    // Where it goes back to, should no window event have said yet.
    windowed_ = WindowedSize();
    if (!windowedAt_) {
      int x = 0, y = 0;
      SDL_GetWindowPosition(window_, &x, &y);
      windowedAt_ = {x, y};
    }
  }
  // A window that was spread by hand is also brought back by hand, whether or not a window manager
  // is running by then.
  if (!fullscreenByHand_ && HasWindowManager(window_)) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (on) {
    // Nobody to honour the request: the window covers its display itself.
    SDL_Rect bounds;
    // Leaves before the flag is set, so a failure keeps the window as it was and fullscreen()
    // still says false.
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
    // Set before the window is moved and resized, so that FeedWindow does not record the display's
    // bounds as the windowed place.
    fullscreenByHand_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
  } else {
    fullscreenByHand_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    const auto [w, h] = WindowedSize();
    SDL_SetWindowSize(window_, w, h);
    if (windowedAt_) SDL_SetWindowPosition(window_, windowedAt_->first, windowedAt_->second);
  }
  // Whatever the window shows now was drawn for its old size.
  redraw_ = true;
}

}  // namespace memoria
