#include "platform/sdl/SdlBackend.h"

#include <cstring>

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/MediaInfo.h"
#include "platform/sdl/QuadGeometry.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/TextRenderer.h"
#include "platform/sdl/TurnPixels.h"
#include "platform/sdl/VectorPictures.h"

namespace memoria {
namespace {

// True when no pixel of the picture is even partly transparent.
bool IsOpaque(SDL_Surface* surface) {
  if (!SDL_ISPIXELFORMAT_ALPHA(surface->format->format)) return true;
  if (SDL_LockSurface(surface) != 0) return false;
  bool opaque = true;
  for (int y = 0; y < surface->h && opaque; ++y) {
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < surface->w && opaque; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
      Uint8 r, g, b, a;
      SDL_GetRGBA(pixel, surface->format, &r, &g, &b, &a);
      opaque = a == 255;
    }
  }
  SDL_UnlockSurface(surface);
  return opaque;
}

// A copy of the picture no larger than `side` on its longer side; nullptr when it is that small
// already (or the copy fails).
SDL_Surface* Shrunk(SDL_Surface* surface, int side) {
  const int longer = std::max(surface->w, surface->h);
  if (longer <= side) return nullptr;
  const int w = std::max(1, surface->w * side / longer), h = std::max(1, surface->h * side / longer);
  SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!small) return nullptr;
  SDL_Surface* source = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_SetSurfaceBlendMode(source ? source : surface, SDL_BLENDMODE_NONE);
  const bool ok = source && SDL_BlitScaled(source, nullptr, small, nullptr) == 0;
  if (source) SDL_FreeSurface(source);
  if (!ok) {
    SDL_FreeSurface(small);
    return nullptr;
  }
  return small;
}

// Screen-pixel bounds (origin bottom-left) of what an item covers.
Rect Bounds(const DrawItem& item) {
  if (item.kind == DrawItem::Kind::Text) {
    const Rect& r = item.text.rect;
    const float slack = item.text.fontSize * 0.5f;  // glyphs may overhang and wrap below their box
    return {r.x - slack, r.y - 2 * slack, r.width + 2 * slack, r.height + 3 * slack};
  }
  float x0 = item.quad.corners[0].x, x1 = x0, y0 = item.quad.corners[0].y, y1 = y0;
  for (const Vec2& c : item.quad.corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.xMax(), b.xMax()) - x0, std::max(a.yMax(), b.yMax()) - y0};
}

// The part of the screen where two frames differ, in window pixels (origin top-left); nullopt
// when the whole screen must be drawn again.
std::optional<SDL_Rect> ChangedArea(const DrawList& before, const DrawList& after) {
  if (before.items.size() != after.items.size() || !(before.clearColor == after.clearColor) ||
      !(before.screenSize == after.screenSize))
    return std::nullopt;
  Rect area;
  for (std::size_t i = 0; i < after.items.size(); ++i)
    if (!(before.items[i] == after.items[i])) area = Union(area, Union(Bounds(before.items[i]), Bounds(after.items[i])));
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  const float h = after.screenSize.y;
  SDL_Rect r{static_cast<int>(std::floor(area.x)) - 2, static_cast<int>(std::floor(h - area.yMax())) - 2,
             static_cast<int>(std::ceil(area.width)) + 4, static_cast<int>(std::ceil(area.height)) + 4};
  // Most of the screen changed: a full draw costs the same and is simpler.
  if (static_cast<float>(r.w) * static_cast<float>(r.h) > 0.6f * after.screenSize.x * after.screenSize.y) return std::nullopt;
  return r;
}

// The OpenGL driver's name behind an OpenGL renderer; empty for any other renderer.
std::string GlRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || SDL_strncmp(info.name, "opengl", 6) != 0) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// No graphics device at all (no DRM node): OpenGL could only draw in software, and finding that
// out by opening it would load a whole GL stack, with its threads and tens of MiB, for good.
bool NoGraphicsDevice() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("render", 0) == 0 || name.rfind("card", 0) == 0) return false;
  }
  return true;
#else
  return false;
#endif
}

}  // namespace

bool IsSoftwareGl(const std::string& glRenderer) {
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
    if (glRenderer.find(soft) != std::string::npos) return true;
  return false;
}

namespace {

constexpr int kFramesBeforeIdle = 3;
constexpr double kIdleFrameRate = 20;
constexpr Uint64 kIdleNapMs = 10;
constexpr std::size_t kMaxScaledCopies = 512;
constexpr int kFirstLookSide = 64;  // pixels kept of a picture's bitmap when its SVG is beside it: only its first look

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255)); }

// A quad that is its picture turned by a multiple of a quarter turn and not mirrored: where to
// copy a w x h picture and by how much to turn it (degrees clockwise on the window).
struct Placement {
  int w = 0, h = 0;
  double angle = 0;
  SDL_FRect dst{};
};

std::optional<Placement> QuarterTurned(const DrawQuad& q, float screenHeight) {
  constexpr float e = 0.01f;
  const Vec2 across = q.corners[1] - q.corners[0], up = q.corners[3] - q.corners[0];
  const bool horizontal = std::fabs(across.y) < e && std::fabs(up.x) < e;
  const bool vertical = std::fabs(across.x) < e && std::fabs(up.y) < e;
  if (!horizontal && !vertical) return std::nullopt;
  if (across.x * up.y - across.y * up.x <= 0) return std::nullopt;  // mirrored
  Placement p;
  const float w = across.Length(), h = up.Length();
  p.w = static_cast<int>(std::lround(w));
  p.h = static_cast<int>(std::lround(h));
  // The picture's x axis on the screen (y up) gives the turn; the window's y points down.
  if (horizontal) p.angle = across.x > 0 ? 0 : 180;
  else p.angle = across.y > 0 ? 270 : 90;
  const Vec2 c = (q.corners[0] + q.corners[2]) * 0.5f;
  p.dst = {c.x - static_cast<float>(p.w) / 2, screenHeight - c.y - static_cast<float>(p.h) / 2, static_cast<float>(p.w),
           static_cast<float>(p.h)};
  return p;
}

// A quad that is its picture turned by any angle, not mirrored nor skewed: where to copy a w x h
// picture and by how much to turn it.
std::optional<Placement> Turned(const DrawQuad& q, float screenHeight) {
  const Vec2 across = q.corners[1] - q.corners[0], up = q.corners[3] - q.corners[0];
  const float w = across.Length(), h = up.Length();
  if (w < 1 || h < 1) return std::nullopt;
  const float dot = across.x * up.x + across.y * up.y;
  if (std::fabs(dot) > 0.01f * w * h || across.x * up.y - across.y * up.x <= 0) return std::nullopt;
  Placement p;
  p.w = static_cast<int>(std::lround(w));
  p.h = static_cast<int>(std::lround(h));
  p.angle = -std::atan2(across.y, across.x) * 180.0 / 3.14159265358979323846;
  const Vec2 c = (q.corners[0] + q.corners[2]) * 0.5f;
  p.dst = {c.x - static_cast<float>(p.w) / 2, screenHeight - c.y - static_cast<float>(p.h) / 2, static_cast<float>(p.w),
           static_cast<float>(p.h)};
  return p;
}

// Corners in their natural places: the picture is neither turned nor mirrored.
bool Upright(const DrawQuad& q) {
  constexpr float e = 0.01f;
  return q.corners[1].x > q.corners[0].x && std::fabs(q.corners[1].y - q.corners[0].y) < e &&
         std::fabs(q.corners[3].x - q.corners[0].x) < e && q.corners[3].y > q.corners[0].y;
}

}  // namespace

Capture::Pixel Capture::At(int x, int y) const {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

SdlBackend::SdlBackend(const SdlOptions& options, Logger& log)
    : options_(options), openedFrameRate_(options.frameRate), log_(&log) {}

void SdlBackend::SetFrameRate(double framesPerSecond) {
  if (openedFrameRate_ <= 0) return;
  options_.frameRate = framesPerSecond > 0 ? std::min(framesPerSecond, 240.0) : openedFrameRate_;
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlOptions& options, Logger& log, std::string& error) {
  std::unique_ptr<SdlBackend> backend(new SdlBackend(options, log));
  if (!backend->Open(error)) return nullptr;
  return backend;
}

bool SdlBackend::Open(std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Without a display there is nothing to accelerate: the offscreen driver's OpenGL path only
  // adds a software GL stack (and its leaks at exit). Draw in software unless told otherwise.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool noDisplay = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  const char* renderHint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (options_.softwareRenderer || (renderHint && SDL_strcasecmp(renderHint, "software") == 0) || (noDisplay && !renderHint)) {
    options_.softwareRenderer = true;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // A renderer named by the caller is taken as it is.
  if (renderHint && SDL_strcasecmp(renderHint, "software") != 0) options_.forceAccelerated = true;
  if (!options_.softwareRenderer && !options_.forceAccelerated && NoGraphicsDevice()) {
    log_->Info("Sin dispositivo gráfico: se usa el dibujo por software de SDL");
    options_.softwareRenderer = true;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!OpenWindow(error)) return false;
  if (!options_.softwareRenderer) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    glRenderer_ = renderer_ ? GlRendererName(renderer_) : "";
    // Mesa's software rasterisers draw every pixel on the processor anyway, behind a whole GL
    // stack (tens of MiB and a thread per core); SDL's own software renderer is cheaper there.
    if (renderer_ && !options_.forceAccelerated && IsSoftwareGl(glRenderer_)) {
      log_->Infof("OpenGL dibuja por software ({}): se usa el dibujo por software de SDL", glRenderer_);
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      options_.softwareRenderer = true;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      if (!OpenWindow(error)) return false;
    }
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  keepsPicture_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  if (TTF_Init() != 0) log_->Errorf("No se pudo iniciar SDL_ttf: {}", TTF_GetError());
  IMG_Init(IMG_INIT_PNG);
  text_ = std::make_unique<sdl::TextRenderer>(renderer_, options_.fontFolder, log_);
  vector_ = std::make_unique<sdl::VectorPictures>(renderer_, log_);
  vector_->SetReadable(keepsPicture_);
  audio_ = std::make_unique<sdl::SdlAudio>(log_);
  audio_->SetClock([this] { return Now(); });
  clockStart_ = SDL_GetPerformanceCounter();
  return true;
}

bool SdlBackend::OpenWindow(std::string& error) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                             options_.height, flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 180, 320);
  return true;
}

std::string SdlBackend::rendererName() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "";
  return info.name;
}

SdlBackend::~SdlBackend() {
  audio_.reset();
  text_.reset();
  vector_.reset();
  for (auto& [id, texture] : textures_)
    if (texture != placeholder_) SDL_DestroyTexture(texture);
  if (placeholder_) SDL_DestroyTexture(placeholder_);
  for (auto& [key, texture] : scaled_) SDL_DestroyTexture(texture);
  for (auto& [key, copy] : turned_)
    if (copy.texture) SDL_DestroyTexture(copy.texture);
  for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (TTF_WasInit()) TTF_Quit();
  IMG_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlBackend::SetLogger(Logger& log) {
  log_ = &log;
  if (text_) text_->SetLogger(&log);
  if (vector_) vector_->SetLogger(&log);
  if (audio_) audio_->SetLogger(&log);
}

double SdlBackend::Now() {
  if (options_.manualClock) return manualNow_;
  return static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) / static_cast<double>(SDL_GetPerformanceFrequency());
}

Vec2 SdlBackend::ScreenSize() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlBackend::WindowToScreen(Vec2 window) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const Vec2 screen = ScreenSize();
  const float sx = ww > 0 ? screen.x / static_cast<float>(ww) : 1;
  const float sy = wh > 0 ? screen.y / static_cast<float>(wh) : 1;
  return {window.x * sx, screen.y - window.y * sy};
}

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
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return;
      mouseDown_ = true;
      input.FeedDown(0, WindowToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      input.FeedPointer(WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
      if (!mouseDown_) return;
      input.FeedMove(0, WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
      break;
    case SDL_MOUSEBUTTONUP:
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
  const Vec2 at{e.tfinger.x * screen.x, (1 - e.tfinger.y) * screen.y};
  const int slot = FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
  if (slot < 0) return;
  if (e.type == SDL_FINGERDOWN) input.FeedDown(slot, at);
  else if (e.type == SDL_FINGERMOTION) input.FeedMove(slot, at);
  else {
    input.FeedUp(slot, at);
    fingers_.erase(e.tfinger.fingerId);
  }
}

void SdlBackend::PumpEvents(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: input.FeedQuit(); break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) input.FeedBack();
        else if (e.key.keysym.sym == SDLK_F11) ToggleFullscreen();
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
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP))
          windowed_ = {e.window.data1, e.window.data2};
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) input.FeedPointerLeft();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && mouseDown_) {
          // The release may happen outside the window and never reach us.
          mouseDown_ = false;
          input.FeedCancel(0);
        }
        break;
      default: break;
    }
  }
  // Scripted touches arrive one per pump, so a release shows a frame after its press and the
  // next tap's press a frame after that, as a finger would.
  std::deque<Injected> later;
  bool touched = false;
  for (const Injected& i : injected_) {
    if (i.kind == Injected::Kind::Back) {
      input.FeedBack();
    } else if (touched || !later.empty()) {
      later.push_back(i);
    } else {
      if (i.kind == Injected::Kind::Down) input.FeedDown(0, i.position);
      else input.FeedUp(0, i.position);
      touched = true;
    }
  }
  injected_ = std::move(later);
  // The window lost its picture (uncovered, restored) while the frame did not change.
  if (redraw_ && haveFrame_) {
    Render(lastFrame_);
    SDL_RenderPresent(renderer_);
  }
  redraw_ = false;
}

void SdlBackend::InjectTap(Vec2 screen) {
  injected_.push_back({Injected::Kind::Down, screen});
  injected_.push_back({Injected::Kind::Up, screen});
}

void SdlBackend::InjectBack() { injected_.push_back({Injected::Kind::Back, {}}); }

void SdlBackend::Idle() {
  SDL_PumpEvents();
  Settle();
}

std::pair<int, int> SdlBackend::WindowedSize() const {
  if (windowed_.first > 0) return windowed_;
  int w = options_.width, h = options_.height;
  if (window_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

void SdlBackend::SetWindowSize(int width, int height) {
  if (width < 180 || height < 320 || width > 8192 || height > 8192 || !window_) return;
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  windowed_ = {width, height};
}

void SdlBackend::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlBackend::Render(const DrawList& frame, const SDL_Rect* clip) {
  const Color c = frame.clearColor;
  SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), 255);
  {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    drawClip_ = clip ? *clip : SDL_Rect{0, 0, w, h};
  }
  if (clip) SDL_RenderSetClipRect(renderer_, clip);
  // SDL's own fill of the window costs several times a plain loop over its rows.
  if (SDL_Surface* target = DirectTarget()) {
    SDL_Rect area = drawClip_;
    const SDL_Rect whole{0, 0, target->w, target->h};
    if (SDL_IntersectRect(&area, &whole, &area)) {
      const Uint32 pixel = SDL_MapRGBA(target->format, Byte(c.r), Byte(c.g), Byte(c.b), 255);
      for (int y = area.y; y < area.y + area.h; ++y)
        std::fill_n(static_cast<Uint32*>(target->pixels) + y * (target->pitch / 4) + area.x, area.w, pixel);
    }
  } else if (clip) {
    SDL_RenderFillRect(renderer_, clip);
  } else {
    SDL_RenderClear(renderer_);
  }
  const float height = frame.screenSize.y;
  std::vector<SDL_Vertex> vertices;
  for (const DrawItem& item : frame.items) {
    if (item.kind == DrawItem::Kind::Text) {
      text_->Draw(item.text, height);
      continue;
    }
    const DrawQuad& quad = item.quad;
    if (quad.color.a <= 0) continue;
    const sdl::Triangles triangles = sdl::BuildQuad(quad);
    if (triangles.empty()) continue;
    SDL_Texture* texture = nullptr;
    if (quad.texture != 0) {
      auto it = textures_.find(quad.texture);
      texture = it != textures_.end() ? it->second : Placeholder();
      // Its SVG turned out broken: the bitmap is all there is, so the whole of it is loaded.
      if (auto small = shrunk_.find(texture); small != shrunk_.end() && !vector_->HasSource(texture)) texture = Unshrink(quad.texture, small->second);
    }
    const SDL_Color color{Byte(quad.color.r), Byte(quad.color.g), Byte(quad.color.b), Byte(quad.color.a)};
    vertices.clear();
    for (const sdl::Vertex& v : triangles.vertices)
      vertices.push_back({{v.position.x, height - v.position.y}, color, {v.uv.x, v.uv.y}});
    // Solid panels with round corners: an anti-aliased shape of their own size, tinted; a filled
    // one (a progress bar) shows the part of that shape its fill reaches.
    if (!texture && quad.cornerRadius > 0 && Upright(quad) && (quad.fillAmount >= 1 || quad.fillMethod != FillMethod::Radial360)) {
      const auto place = QuarterTurned(quad, height);
      const float radius = std::min({quad.cornerRadius, (quad.corners[1].x - quad.corners[0].x) / 2,
                                     (quad.corners[3].y - quad.corners[0].y) / 2});
      if (SDL_Texture* shape = place ? vector_->RoundedRect(place->w, place->h, static_cast<int>(std::lround(radius))) : nullptr) {
        SDL_SetTextureColorMod(shape, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(shape, color.a);
        const sdl::PixelRect part = sdl::FilledPart(quad, place->w, place->h);
        const SDL_Rect src{part.x, part.y, part.w, part.h};
        const SDL_FRect dst{place->dst.x + static_cast<float>(part.x), place->dst.y + static_cast<float>(part.y),
                            static_cast<float>(part.w), static_cast<float>(part.h)};
        if (part.w > 0 && part.h > 0) SDL_RenderCopyF(renderer_, shape, &src, &dst);
        continue;
      }
    }
    // Pictures with a vector source: drawn again at the size they are shown, once it holds.
    if (texture && texture != placeholder_ && quad.fillAmount >= 1 && vector_->HasSource(texture)) {
      if (const auto place = QuarterTurned(quad, height)) {
        if (SDL_Texture* crisp = vector_->At(texture, place->w, place->h, drawnFrames_, settled_)) {
          if (place->angle == 0) {
            if (CopyCrisp(crisp, place->dst, color))
              continue;
            SDL_SetTextureColorMod(crisp, color.r, color.g, color.b);
            SDL_SetTextureAlphaMod(crisp, color.a);
            // An opaque backdrop copied without blending costs a third of a blended one.
            SDL_SetTextureBlendMode(crisp, color.a == 255 && vector_->Opaque(crisp) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_RenderCopyF(renderer_, crisp, nullptr, &place->dst);
            continue;
          }
          if (DrawTurned(crisp, place->dst, place->w, place->h, place->angle, color)) continue;
          SDL_SetTextureColorMod(crisp, color.r, color.g, color.b);
          SDL_SetTextureAlphaMod(crisp, color.a);
          SDL_SetTextureBlendMode(crisp, SDL_BLENDMODE_BLEND);
          SDL_RenderCopyExF(renderer_, crisp, nullptr, &place->dst, place->angle, nullptr, SDL_FLIP_NONE);
          continue;
        }
        sharpen_ = sharpen_ || (place->w >= 1 && place->h >= 1 && place->w <= sdl::VectorPictures::kMaxSide &&
                                place->h <= sdl::VectorPictures::kMaxSide);
        // Meanwhile (a card in mid-flip, a size that has not held yet) the nearest size already
        // drawn is stretched: sharper than the small bitmap and cheaper to stretch.
        if (SDL_Texture* near = keepsPicture_ ? vector_->Nearest(texture, place->w, place->h) : nullptr) {
          SDL_SetTextureColorMod(near, color.r, color.g, color.b);
          SDL_SetTextureAlphaMod(near, color.a);
          SDL_SetTextureBlendMode(near, SDL_BLENDMODE_BLEND);
          if (place->angle == 0) SDL_RenderCopyF(renderer_, near, nullptr, &place->dst);
          else SDL_RenderCopyExF(renderer_, near, nullptr, &place->dst, place->angle, nullptr, SDL_FLIP_NONE);
          continue;
        }
      }
    }
    // Blending every pixel of a full-screen backdrop costs more than the whole board.
    if (texture && texture != placeholder_)
      SDL_SetTextureBlendMode(texture, quad.color.a >= 1 && opaque_.contains(texture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // Stretching a picture on the processor is the dearest step of a frame; a picture drawn at
    // the same size frame after frame is stretched once and then copied.
    if (keepsPicture_ && texture && texture != placeholder_ && Upright(quad) && quad.fillAmount >= 1) {
      const int w = static_cast<int>(std::lround(quad.corners[1].x - quad.corners[0].x));
      const int h = static_cast<int>(std::lround(quad.corners[3].y - quad.corners[0].y));
      if (SDL_Texture* scaled = ScaledCopy(texture, w, h)) {
        const SDL_FRect dst{quad.corners[0].x, height - quad.corners[3].y, static_cast<float>(w), static_cast<float>(h)};
        SDL_SetTextureColorMod(scaled, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(scaled, color.a);
        SDL_SetTextureBlendMode(scaled, color.a == 255 && opaque_.contains(texture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyF(renderer_, scaled, nullptr, &dst);
        continue;
      }
    }
    // A turned picture (a board in mid-turn): the processor turns a steady copy of it in one
    // pass, far cheaper than filling its two triangles pixel by pixel.
    if (keepsPicture_ && texture && texture != placeholder_ && quad.fillAmount >= 1 && !Upright(quad)) {
      if (const auto place = Turned(quad, height)) {
        // Its size changes as it turns: the picture nearest that size, turned and scaled in one pass,
        // rather than a new rasterisation every frame.
        SDL_Texture* picture = vector_->HasSource(texture) ? vector_->Nearest(texture, place->w, place->h) : nullptr;
        if (!picture) picture = ScaledCopy(texture, place->w, place->h);
        if (!picture) picture = texture;
        if (picture && DrawTurned(picture, place->dst, place->w, place->h, place->angle, color)) continue;
        if (picture) {
          SDL_SetTextureColorMod(picture, color.r, color.g, color.b);
          SDL_SetTextureAlphaMod(picture, color.a);
          SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
          SDL_RenderCopyExF(renderer_, picture, nullptr, &place->dst, place->angle, nullptr, SDL_FLIP_NONE);
          continue;
        }
      }
    }
    if (Upright(quad) || !texture) {
      SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), triangles.indices.data(),
                         static_cast<int>(triangles.indices.size()));
    } else {
      // SDL's software renderer takes any four vertices that form an axis-aligned rectangle for
      // a plain copy and loses a quarter turn or a mirror; one triangle at a time it cannot.
      for (std::size_t i = 0; i + 2 < triangles.indices.size(); i += 3)
        SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), &triangles.indices[i], 3);
    }
  }
  if (clip) SDL_RenderSetClipRect(renderer_, nullptr);
  vector_->EndFrame(drawnFrames_);
  ++drawnFrames_;
  ForgetTurned();
}

bool SdlBackend::DrawTurned(SDL_Texture* picture, const SDL_FRect& place, int w, int h, double angle, SDL_Color color) {
  TurnedCopy* turned = keepsPicture_ ? TurnedPicture(picture, w, h, angle) : nullptr;
  if (!turned) return false;
  const float cx = place.x + place.w / 2, cy = place.y + place.h / 2;
  const SDL_Rect dst{static_cast<int>(std::lround(cx - static_cast<float>(turned->w) / 2)),
                     static_cast<int>(std::lround(cy - static_cast<float>(turned->h) / 2)), turned->w, turned->h};
  if (!turned->pixels.empty()) {
    const Uint32 tint = (Uint32{color.a} << 24) | (Uint32{color.r} << 16) | (Uint32{color.g} << 8) | color.b;
    if (tint == sdl::kNoTint &&
        CopyBySpans({turned->pixels.data(), turned->w, turned->h, turned->w}, turned->spans, dst.x, dst.y, SDL_Color{255, 255, 255, 255}))
      return true;
    if (tint != sdl::kNoTint) {
      auto [it, fresh] = turned->tinted.try_emplace(tint);
      TurnedCopy::Tinted& t = it->second;
      if (fresh) {
        t.pixels.resize(turned->pixels.size());
        sdl::Tint({turned->pixels.data(), turned->w, turned->h, turned->w}, t.pixels.data(), tint);
        t.spans = sdl::FindSpans({t.pixels.data(), turned->w, turned->h, turned->w});
      }
      if (CopyBySpans({t.pixels.data(), turned->w, turned->h, turned->w}, t.spans, dst.x, dst.y, SDL_Color{255, 255, 255, 255})) return true;
    }
  }
  // SDL draws it, from a texture of the turned pixels.
  if (!turned->texture && !turned->pixels.empty()) {
    turned->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, turned->w, turned->h);
    if (!turned->texture) return false;
    SDL_UpdateTexture(turned->texture, nullptr, turned->pixels.data(), turned->w * 4);
    SDL_SetTextureBlendMode(turned->texture, SDL_BLENDMODE_BLEND);
  }
  SDL_SetTextureColorMod(turned->texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(turned->texture, color.a);
  SDL_RenderCopy(renderer_, turned->texture, nullptr, &dst);
  return true;
}

SDL_Surface* SdlBackend::DirectTarget() {
  if (!keepsPicture_ || SDL_GetRenderTarget(renderer_)) return nullptr;
  // What SDL was asked to draw before lands first.
  if (SDL_RenderFlush(renderer_) != 0) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || SDL_MUSTLOCK(surface) || surface->format->BytesPerPixel != 4) return nullptr;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer_, &sx, &sy);
  if (surface->w != w || surface->h != h || sx != 1 || sy != 1) return nullptr;
  return surface;
}

bool SdlBackend::CopyBySpans(const sdl::PixelsIn& picture, const sdl::Spans& spans, int x, int y, SDL_Color color) {
  if (spans.rows() != picture.h) return false;
  SDL_Surface* target = DirectTarget();
  if (!target) return false;
  const sdl::ClipBox clip{drawClip_.x, drawClip_.y, drawClip_.x + drawClip_.w, drawClip_.y + drawClip_.h};
  const Uint32 tint = (Uint32{color.a} << 24) | (Uint32{color.r} << 16) | (Uint32{color.g} << 8) | color.b;
  sdl::BlendSpans(picture, spans, {static_cast<Uint32*>(target->pixels), target->w, target->h, target->pitch / 4}, x, y, clip, tint);
  return true;
}

bool SdlBackend::CopyCrisp(SDL_Texture* picture, const SDL_FRect& place, SDL_Color color) {
  const sdl::Spans* spans = vector_->SpansOf(picture);
  if (!spans) return false;
  int w = 0, h = 0, access = 0;
  Uint32 format = 0;
  SDL_QueryTexture(picture, &format, &access, &w, &h);
  if (access != SDL_TEXTUREACCESS_STREAMING || format != SDL_PIXELFORMAT_ARGB8888 || !DirectTarget()) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture, nullptr, &pixels, &pitch) != 0) return false;
  // Where SDL would have put it: its copy of a float rectangle cuts to whole pixels.
  const bool ok = CopyBySpans({static_cast<const Uint32*>(pixels), w, h, pitch / 4}, *spans, static_cast<int>(place.x), static_cast<int>(place.y), color);
  SDL_UnlockTexture(picture);
  return ok;
}

SdlBackend::TurnedCopy* SdlBackend::TurnedPicture(SDL_Texture* picture, int w, int h, double angle) {
  if (w < 1 || h < 1 || w > 2048 || h > 2048) return nullptr;
  // A twentieth of a degree moves no pixel of a card; the cards of one board share their angle.
  const int steps = static_cast<int>(std::lround(std::remainder(angle, 360.0) * 20));
  const auto key = std::make_tuple(picture, w, h, steps);
  if (auto it = turned_.find(key); it != turned_.end()) {
    it->second.frame = drawnFrames_;
    return &it->second;
  }
  if (turned_.size() >= 64) return nullptr;
  const double degrees = steps / 20.0;
  const double radians = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  // The turned box, with the picture's own parity so that it sits on whole pixels in the middle.
  const auto side = [](double turned, int own) { return own + 2 * (static_cast<int>(std::ceil((turned - own) / 2)) + 1); };
  TurnedCopy copy;
  copy.w = side(w * c + h * s, w);
  copy.h = side(w * s + h * c, h);
  copy.frame = drawnFrames_;
  // A picture whose pixels can be read (the software renderer's streaming textures) is turned
  // here in one pass; SDL's own turn of it allocates and blends four times over.
  int pw = 0, ph = 0, access = 0;
  Uint32 format = 0;
  SDL_QueryTexture(picture, &format, &access, &pw, &ph);
  void* source = nullptr;
  int sourcePitch = 0;
  if (access == SDL_TEXTUREACCESS_STREAMING && format == SDL_PIXELFORMAT_ARGB8888 &&
      SDL_LockTexture(picture, nullptr, &source, &sourcePitch) == 0) {
    copy.pixels.resize(static_cast<std::size_t>(copy.w) * static_cast<std::size_t>(copy.h));
    const sdl::PixelsOut out{copy.pixels.data(), copy.w, copy.h, copy.w};
    sdl::TurnPixels({static_cast<const Uint32*>(source), pw, ph, sourcePitch / 4}, out, static_cast<float>(w), static_cast<float>(h),
                    static_cast<float>(degrees));
    SDL_UnlockTexture(picture);
    copy.spans = sdl::FindSpans({copy.pixels.data(), copy.w, copy.h, copy.w});
    return &(turned_[key] = std::move(copy));
  }
  copy.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, copy.w, copy.h);
  if (!copy.texture) return nullptr;
  SDL_Rect clip;
  const bool clipped = SDL_RenderIsClipEnabled(renderer_);
  if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
  SDL_SetRenderTarget(renderer_, copy.texture);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  // Without blending SDL turns the picture with its own alpha into the clear texture; blended it
  // would darken every soft edge.
  SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(picture, 255, 255, 255);
  SDL_SetTextureAlphaMod(picture, 255);
  const SDL_Rect dst{(copy.w - w) / 2, (copy.h - h) / 2, w, h};
  SDL_RenderCopyEx(renderer_, picture, nullptr, &dst, degrees, nullptr, SDL_FLIP_NONE);
  SDL_SetRenderTarget(renderer_, nullptr);
  if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
  SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureBlendMode(copy.texture, SDL_BLENDMODE_BLEND);
  return &(turned_[key] = std::move(copy));
}

// Turned copies not drawn in this frame are dropped: a board that stopped turning keeps none.
void SdlBackend::ForgetTurned() {
  for (auto it = turned_.begin(); it != turned_.end();) {
    if (it->second.frame < drawnFrames_ - 1) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = turned_.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlBackend::Present(const DrawList& frame) {
  framesSincePresent_ = 0;
  presentedSinceWait_ = true;
  sharpen_ = false;
  // Where the screen keeps its picture between frames, only the part that changed is drawn.
  const auto area = keepsPicture_ && haveFrame_ && !redraw_ ? ChangedArea(lastFrame_, frame) : std::nullopt;
  lastFrame_ = frame;
  haveFrame_ = true;
  Render(frame, area ? &*area : nullptr);
  if (area) ++partialFrames_;
  SDL_RenderPresent(renderer_);
}

void SdlBackend::Settle() {
  // A frame shown with stand-ins for pictures whose size had not held yet, and not followed by a
  // new one: its sizes hold now, so it is drawn again with each picture at its own size.
  if (sharpen_ && !presentedSinceWait_ && haveFrame_) {
    sharpen_ = false;
    settled_ = true;
    Render(lastFrame_);
    settled_ = false;
    SDL_RenderPresent(renderer_);
  }
  presentedSinceWait_ = false;
}

void SdlBackend::WaitForNextFrame() {
  Settle();
  if (options_.frameRate <= 0) return;
  // A screen that has not changed for a moment is polled more slowly; any input wakes it.
  const bool idle = ++framesSincePresent_ > kFramesBeforeIdle;
  const double period = idle ? 1.0 / kIdleFrameRate : 1.0 / options_.frameRate;
  const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) /
                     static_cast<double>(SDL_GetPerformanceFrequency());
  if (nextFrame_ == 0 || now - nextFrame_ > 0.1) nextFrame_ = now;  // first frame, or a long stall
  nextFrame_ += period;
  const double wait = nextFrame_ - now;
  if (wait <= 0) return;
  if (idle) {
    // Short naps that look for input in between: SDL's own wait polls every millisecond.
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(wait * 1000);
    while (SDL_GetTicks64() < end) {
      SDL_PumpEvents();
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        nextFrame_ = now;  // input: go on at once
        return;
      }
      SDL_Delay(static_cast<Uint32>(std::min<Uint64>(kIdleNapMs, end - SDL_GetTicks64())));
    }
  } else {
    SDL_Delay(static_cast<Uint32>(wait * 1000));
  }
}

SDL_Texture* SdlBackend::ScaledCopy(SDL_Texture* source, int w, int h) {
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return nullptr;
  const auto key = std::make_tuple(source, w, h);
  if (auto it = scaled_.find(key); it != scaled_.end()) return it->second;
  // Only sizes that stay: a card in the middle of its flip changes width every frame.
  if (lastAsked_.size() > 8 * kMaxScaledCopies) lastAsked_.clear();
  const auto seen = lastAsked_.find(key);
  const bool steady = seen != lastAsked_.end() && seen->second == drawnFrames_ - 1;
  lastAsked_[key] = drawnFrames_;
  if (!steady) return nullptr;
  if (scaled_.size() >= kMaxScaledCopies) {
    for (auto& [k, t] : scaled_) SDL_DestroyTexture(t);
    scaled_.clear();
    lastAsked_.clear();
  }
  SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) return nullptr;
  SDL_Rect clip;
  const bool clipped = SDL_RenderIsClipEnabled(renderer_);
  if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
  SDL_SetRenderTarget(renderer_, target);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(source, 255, 255, 255);
  SDL_SetTextureAlphaMod(source, 255);
  SDL_RenderCopy(renderer_, source, nullptr, nullptr);
  // Read back into a streaming texture, so that the copy can itself be turned and copied by rows.
  SDL_Texture* readable = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* pixels = nullptr;
  int pitch = 0;
  if (readable && SDL_LockTexture(readable, nullptr, &pixels, &pitch) == 0) {
    const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
    SDL_UnlockTexture(readable);
    if (read) {
      SDL_DestroyTexture(target);
      target = readable;
      readable = nullptr;
    }
  }
  if (readable) SDL_DestroyTexture(readable);
  SDL_SetRenderTarget(renderer_, nullptr);
  if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_BLEND);
  scaled_[key] = target;
  return target;
}

SDL_Texture* SdlBackend::TextureFrom(SDL_Surface* surface) {
  if (!keepsPicture_) return SDL_CreateTextureFromSurface(renderer_, surface);
  // The software renderer's streaming textures can be read at no extra memory: such a picture
  // can be turned on the processor and copied by its rows.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return SDL_CreateTextureFromSurface(renderer_, surface);
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, argb->w, argb->h);
  if (texture) SDL_UpdateTexture(texture, nullptr, argb->pixels, argb->pitch);
  SDL_FreeSurface(argb);
  return texture ? texture : SDL_CreateTextureFromSurface(renderer_, surface);
}

SDL_Texture* SdlBackend::Placeholder() {
  if (placeholder_) return placeholder_;
  // Magenta and white squares: impossible to mistake for a real picture.
  constexpr int kSize = 64, kCell = 16;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  for (int y = 0; y < kSize; ++y) {
    auto* row = static_cast<Uint32*>(s->pixels) + y * (s->pitch / 4);
    for (int x = 0; x < kSize; ++x) {
      const bool magenta = ((x / kCell) + (y / kCell)) % 2 == 0;
      row[x] = SDL_MapRGBA(s->format, 255, magenta ? 0 : 255, 255, 255);
    }
  }
  placeholder_ = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  return placeholder_;
}

std::optional<TextureInfo> SdlBackend::LoadTexture(const std::filesystem::path& file) {
  SDL_Surface* surface = IMG_Load(file.string().c_str());
  std::filesystem::path svg = file;
  svg.replace_extension(".svg");
  std::error_code ec;
  const bool vector = surface && svg != file && std::filesystem::is_regular_file(svg, ec);
  // A picture with its SVG beside it is drawn from the SVG at its own size: its bitmap is only
  // the first look (and the stand-in in mid-flip), so a small copy of it is kept, not the whole.
  SDL_Surface* kept = vector ? Shrunk(surface, kFirstLookSide) : nullptr;
  SDL_Texture* texture = surface ? TextureFrom(kept ? kept : surface) : nullptr;
  const TextureId id = ++lastTexture_;
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (IsOpaque(kept ? kept : surface)) opaque_.insert(texture);
    if (vector) vector_->Register(texture, svg, surface->w, surface->h);
    if (kept) shrunk_[texture] = file;
    TextureInfo info{id, surface->w, surface->h};
    if (kept) SDL_FreeSurface(kept);
    SDL_FreeSurface(surface);
    textures_[id] = texture;
    return info;
  }
  if (kept) SDL_FreeSurface(kept);
  const std::string reason = surface ? SDL_GetError() : IMG_GetError();
  if (surface) SDL_FreeSurface(surface);
  // Keep the size the file claims, so the layout around a broken picture does not move.
  const auto size = ReadPngSize(file);
  log_->Errorf("No se pudo cargar la imagen {}: {}. Se muestra un marcador en su lugar.", file.string(), reason);
  textures_[id] = Placeholder();
  return TextureInfo{id, size ? size->width : 128, size ? size->height : 128};
}

SDL_Texture* SdlBackend::Unshrink(TextureId id, std::filesystem::path file) {
  SDL_Texture* small = textures_[id];
  shrunk_.erase(small);
  retired_.push_back(small);  // other caches may still name it; freed with the backend
  SDL_Surface* surface = IMG_Load(file.string().c_str());
  SDL_Texture* whole = surface ? TextureFrom(surface) : nullptr;
  if (!whole) {
    if (surface) SDL_FreeSurface(surface);
    return small;
  }
  SDL_SetTextureBlendMode(whole, SDL_BLENDMODE_BLEND);
  if (IsOpaque(surface)) opaque_.insert(whole);
  SDL_FreeSurface(surface);
  textures_[id] = whole;
  return whole;
}

std::optional<SoundInfo> SdlBackend::LoadSound(const std::filesystem::path& file) { return audio_->Load(file); }
VoiceId SdlBackend::PlaySound(SoundId sound, float volume, bool loop, AudioGroup group) {
  return audio_->Play(sound, volume, loop, group);
}
void SdlBackend::StopVoice(VoiceId voice) { audio_->Stop(voice); }
bool SdlBackend::IsVoicePlaying(VoiceId voice) { return audio_->IsPlaying(voice); }
void SdlBackend::SetVoiceVolume(VoiceId voice, float volume) { audio_->SetVolume(voice, volume); }
void SdlBackend::SetGroupGain(AudioGroup group, float gain) { audio_->SetGroupGain(group, gain); }
float SdlBackend::groupGain(AudioGroup group) const { return audio_->groupGain(group); }
bool SdlBackend::audioOpen() const { return audio_->open(); }
std::size_t SdlBackend::crispPictures() const { return vector_ ? vector_->cached() : 0; }
std::size_t SdlBackend::crispPictureBytes() const { return vector_ ? vector_->cachedBytes() : 0; }
std::int64_t SdlBackend::picturesWaitedFor() const { return vector_ ? vector_->waited() : 0; }

std::optional<Capture> SdlBackend::CaptureFrame() {
  if (haveFrame_) {
    Render(lastFrame_);
  } else {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  auto capture = ReadScreen();
  if (capture) SDL_RenderPresent(renderer_);
  return capture;
}

std::optional<Capture> SdlBackend::ReadScreen() {
  Capture capture;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  capture.width = w;
  capture.height = h;
  capture.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, capture.rgba.data(), w * 4) != 0) {
    log_->Errorf("No se pudo leer la pantalla: {}", SDL_GetError());
    return std::nullopt;
  }
  // Some renderers leave the window's alpha at 0; a screen is opaque.
  for (std::size_t i = 3; i < capture.rgba.size(); i += 4) capture.rgba[i] = 255;
  return capture;
}

bool SdlBackend::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
  auto capture = CaptureFrame();
  if (!capture) {
    error = "the frame could not be read back";
    return false;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(capture->rgba.data(), capture->width,
                                                            capture->height, 32, capture->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    error = SDL_GetError();
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const bool ok = IMG_SavePNG(surface, file.string().c_str()) == 0;
  if (!ok) error = IMG_GetError();
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace memoria
