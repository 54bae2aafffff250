#include "platform/sdl/SdlBackend.h"

#include <cstring>

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/FramePacing.h"
#include "engine/Log.h"
#include "engine/MediaInfo.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SoftwareCopies.h"
#include "platform/sdl/TextRenderer.h"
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

constexpr int kFirstLookSide = 64;  // pixels kept of a picture's bitmap when its SVG is beside it: only its first look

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
  if (!ChooseRenderer(error)) return false;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  keepsPicture_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  if (keepsPicture_) copies_ = std::make_unique<sdl::SoftwareCopies>(renderer_);
  if (TTF_Init() != 0) log_->Errorf("No se pudo iniciar SDL_ttf: {}", TTF_GetError());
  IMG_Init(IMG_INIT_PNG);
  text_ = std::make_unique<sdl::TextRenderer>(renderer_, options_.fontFolder, log_);
  vector_ = std::make_unique<sdl::VectorPictures>(renderer_, log_);
  vector_->SetReadable(keepsPicture_);
  audio_ = std::make_unique<sdl::SdlAudio>(log_);
  audio_->SetClock([this] { return Now(); });
  clockStart_ = SDL_GetPerformanceCounter();
  const Uint32 wake = SDL_RegisterEvents(1);
  if (wake != static_cast<Uint32>(-1)) wakeEvent_ = wake;
  return true;
}

// Opens the window with the graphics card's renderer, or SDL's software one where that is lighter.
bool SdlBackend::ChooseRenderer(std::string& error) {
  // Without a display there is nothing to accelerate: the offscreen driver's OpenGL path only
  // adds a software GL stack (and its leaks at exit). Draw in software unless told otherwise.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool noDisplay = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  const char* renderHint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool askedSoftware = options_.softwareRenderer || (renderHint && SDL_strcasecmp(renderHint, "software") == 0);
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
  // Wayland has no window surface of its own: with SDL's texture stand-in refused above there is
  // no software renderer at all, and with it the surface has the window's points, stretched over
  // a HiDPI window's pixels. The graphics card's renderer draws every pixel there.
  sdl::Box output, pixels;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &output.w, &output.h);
  SDL_GetWindowSizeInPixels(window_, &pixels.w, &pixels.h);
  const bool stretched = renderer_ && !askedSoftware && sdl::StretchedUp(output, pixels);
  if (!renderer_ || stretched) {
    const std::string why = renderer_ ? "su superficie se estira sobre una ventana HiDPI" : SDL_GetError();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_) {
      glRenderer_ = GlRendererName(renderer_);
      log_->Infof("Sin dibujo por software de SDL ({}): se usa {}", why, glRenderer_);
      options_.softwareRenderer = false;
    } else if (stretched) {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    } else {
      error = why;
    }
  }
  if (!renderer_) {
    if (error.empty()) error = SDL_GetError();
    return false;
  }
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
  copies_.reset();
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

bool SdlBackend::WaitForNextFrame(double due) {
  Settle();
  if (options_.frameRate <= 0) return false;
  const double period = 1.0 / options_.frameRate;
  const double now = Now();
  if (nextFrame_ == 0 || now - nextFrame_ > 0.1) nextFrame_ = now;  // first frame, or a long stall
  nextFrame_ += period;
  PaceInput in;
  in.now = now;
  in.period = period;
  in.nextTick = nextFrame_;
  in.stillFrames = options_.restWhenStill ? ++framesSincePresent_ : 0;
  in.due = audio_ ? std::min(due, audio_->NextRest()) : due;
  in.inputWaiting = wakingEvent_.has_value() || !injected_.empty();
  const PacePlan plan = PlanNextFrame(in);
  if (plan.rest && audio_) audio_->Rest(now);
  const double wait = plan.until - now;
  if (wait <= 0) return false;
  if (!plan.rest) {
    SDL_Delay(static_cast<Uint32>(wait * 1000));
    return false;
  }
  // Asleep until input comes or something is due: SDL blocks on the display's connection (it
  // polls only for joysticks and sensors, which the game does not open). Work queued for the
  // main thread ends the rest too (WakeUp). The event that ends the wait is taken off the queue
  // (SDL's wait without one loses it), so it is kept to be fed first.
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(wait * 1000))) != 1) return false;
  nextFrame_ = Now();  // go on at once
  if (wakeEvent_ != 0 && e.type == wakeEvent_) {
    wakePosted_ = false;
    return true;
  }
  wakingEvent_ = e;
  return true;
}

void SdlBackend::WakeUp() {
  // One waiting wake is enough, however much is queued.
  if (wakeEvent_ == 0 || wakePosted_.exchange(true)) return;
  SDL_Event e{};
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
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
