#pragma once
// The desktop backend on SDL2: a resizable portrait window, the draw list rasterised with the SDL
// renderer, mouse and touch as the engine's touches, Escape as the back key, sound on
// SDL2_mixer, and screenshots of any frame. Runs without a display under
// SDL_VIDEODRIVER=offscreen (or dummy).
#include <SDL.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Backend.h"
#include "platform/sdl/QuadGeometry.h"
#include "platform/sdl/SpanBlit.h"
#include "platform/sdl/WindowPlacement.h"

namespace memoria {
class Logger;
}

namespace memoria::sdl {
class SdlAudio;
class SoftwareCopies;
class TextRenderer;
class VectorPictures;
}  // namespace memoria::sdl

namespace memoria {

struct SdlOptions {
  // Window size in points; 0 x 0: the largest that fits the display below a title bar, upright or
  // wide as the display is.
  int width = 540;
  int height = 960;
  std::string title = "Memoria";
  // The software renderer draws the same pixels everywhere: tests and exact screenshots use it.
  bool softwareRenderer = false;
  // Take the graphics card's renderer even when its OpenGL driver draws in software.
  bool forceAccelerated = false;
  bool hidden = false;
  // Now() moves only by AdvanceClock: frame-exact runs.
  bool manualClock = false;
  // WaitForNextFrame sleeps to hold this rate; 0 runs as fast as frames go.
  double frameRate = 60;
  // A still screen rests until input or its next due moment; false keeps every frame at the
  // frame rate (a run of a given number of frames).
  bool restWhenStill = true;
  std::filesystem::path fontFolder;  // DejaVuSans.ttf and DejaVuSans-Bold.ttf
};

// Pixels of a frame, RGBA, rows top to bottom.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  struct Pixel {
    std::uint8_t r, g, b, a;
  };
  // x, y in pixels from the top-left corner, as in an image file.
  Pixel At(int x, int y) const;
};

// True for the names of OpenGL drivers that draw on the processor (Mesa's llvmpipe and kin).
bool IsSoftwareGl(const std::string& glRenderer);

class SdlBackend : public Backend {
 public:
  // Opens the window; nullptr with a message when SDL cannot (no display, for one).
  static std::unique_ptr<SdlBackend> Create(const SdlOptions& options, Logger& log, std::string& error);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Where the backend reports bad pictures, fonts and sounds (the engine's log, once it exists).
  void SetLogger(Logger& log);

  double Now() override;
  void AdvanceClock(double seconds) override { manualNow_ += seconds; }
  Vec2 ScreenSize() override;
  void PumpEvents(Input& input) override;
  void Present(const DrawList& frame) override;
  bool WaitForNextFrame(double due) override;
  void WakeUp() override;
  bool RestsWhenStill() const override { return options_.restWhenStill && options_.frameRate > 0; }
  // The rate WaitForNextFrame holds from now on (the game's target frame rate); 0 or less gives
  // back the one it was opened with. A loop opened to run as fast as it can keeps doing so.
  void SetFrameRate(double framesPerSecond);
  double frameRate() const { return options_.frameRate; }

  std::optional<TextureInfo> LoadTexture(const std::filesystem::path& file) override;
  std::optional<SoundInfo> LoadSound(const std::filesystem::path& file) override;
  VoiceId PlaySound(SoundId sound, float volume, bool loop, AudioGroup group) override;
  void StopVoice(VoiceId voice) override;
  bool IsVoicePlaying(VoiceId voice) override;
  void SetVoiceVolume(VoiceId voice, float volume) override;
  void SetGroupGain(AudioGroup group, float gain) override;
  float groupGain(AudioGroup group) const;
  bool audioOpen() const;

  // Scripted play (engine/Backend.h). Window coordinates are points, as the mouse reports them.
  void InjectTap(Vec2 screen) override;
  void InjectBack() override;
  Vec2 WindowToScreen(Vec2 window) override;
  void Idle() override;

  // Draws the last presented frame again and reads it back.
  std::optional<Capture> CaptureFrame();
  // Reads what is on the screen now, without drawing anything.
  std::optional<Capture> ReadScreen();
  // Pictures and shapes drawn at their own size, held now.
  std::size_t crispPictures() const;
  // The bytes of their pixels.
  std::size_t crispPictureBytes() const;
  // Pictures drawn from their SVG that a frame had to wait for (not ready on their thread in time).
  std::int64_t picturesWaitedFor() const;
  // Frames presented by redrawing only the part that changed.
  std::int64_t partialFrames() const { return partialFrames_; }
  bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override;

  // F11 and Alt+Enter toggle it too. Without a window manager the window covers its display itself.
  void ToggleFullscreen();
  void SetFullscreen(bool on);
  bool fullscreen() const;
  // The window's size in points out of full screen (the one to remember), and setting it;
  // sizes outside 180 x 320 .. 8192 x 8192 are ignored.
  std::pair<int, int> WindowedSize() const;
  void SetWindowSize(int width, int height);
  // What a player's window is remembered by: its size and place out of full screen (w 0: none
  // known), and whether it was full screen.
  struct WindowPlace {
    int w = 0, h = 0;
    std::optional<std::pair<int, int>> position;
    bool fullscreen = false;
  };
  WindowPlace CurrentPlace() const;
  // Puts the window back as it was left: its size shrunk to fit the display it is shown on, its
  // position dropped when it is off every display now.
  void RestoreWindow(const WindowPlace& place);
  SDL_Window* window() const { return window_; }
  // The renderer in use ("software", "opengl", ...) and, for OpenGL, the driver's own name.
  std::string rendererName() const;
  const std::string& glRenderer() const { return glRenderer_; }
  std::int64_t drawnFrames() const { return drawnFrames_; }

 private:
  // The draw list is walked in SdlDraw.cpp, the window and its input are in SdlWindow.cpp, and
  // the software renderer's copies in SoftwareCopies; this file's .cpp opens, paces and loads.
  SdlBackend(const SdlOptions& options, Logger& log);
  bool Open(std::string& error);
  bool ChooseRenderer(std::string& error);
  bool OpenWindow(std::string& error);

  // Drawing. `clip`: draw only inside it (the rest of the screen still shows the previous frame).
  void Render(const DrawList& frame, const SDL_Rect* clip = nullptr);
  void Clear(Color color, const SDL_Rect* clip);
  // One function per kind of item; each falls back on the plainer ones when its fast path cannot.
  void DrawQuadItem(const DrawQuad& quad, float height);
  void DrawShape(const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color);
  void DrawCrisp(SDL_Texture* picture, const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color);
  void DrawPicture(SDL_Texture* picture, const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color);
  bool DrawBitmap(SDL_Texture* picture, const DrawQuad& quad, float height, SDL_Color color);
  bool DrawTurnedPicture(SDL_Texture* picture, const DrawQuad& quad, float height, SDL_Color color);
  void DrawGeometry(SDL_Texture* picture, const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color);
  // The step every copy of a picture ends with: its tint, its blending (kept as set when none is
  // given), and SDL's copy, turned by `angle` degrees clockwise when one is given.
  void CopyTinted(SDL_Texture* picture, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color color,
                  std::optional<SDL_BlendMode> blend, std::optional<double> angle = std::nullopt);
  // The texture a quad names (the stand-in for a picture that failed).
  SDL_Texture* PictureOf(const DrawQuad& quad);
  SDL_Texture* Placeholder();
  SDL_Texture* TextureFrom(SDL_Surface* surface);
  SDL_Texture* Unshrink(TextureId id, std::filesystem::path file);
  // Draws `picture` (w x h) turned by `angle` degrees clockwise about the middle of `place`.
  bool DrawTurned(SDL_Texture* picture, const SDL_FRect& place, int w, int h, double angle, SDL_Color color);
  // The window's pixels, once SDL has drawn what it was asked so far, for copies done here (the
  // software renderer only); nullptr where that cannot be done.
  SDL_Surface* DirectTarget();
  // A readable picture copied into the window by its rows (see SpanBlit.h), at (x, y) from the
  // top-left corner; false when it cannot be done here.
  bool CopyBySpans(const sdl::PixelsIn& picture, const sdl::Spans& spans, int x, int y, SDL_Color color);
  // A crisp picture at its own size (a still card), copied by its rows.
  bool CopyCrisp(SDL_Texture* picture, const SDL_FRect& place, SDL_Color color);
  void Settle();

  // Window and input.
  void FeedEvent(const SDL_Event& e, Input& input);
  void FeedKey(const SDL_Event& e, Input& input);
  void FeedMouse(const SDL_Event& e, Input& input);
  void FeedFinger(const SDL_Event& e, Input& input);
  void FeedWindow(const SDL_Event& e, Input& input);
  void FeedInjected(Input& input);
  int FingerSlot(SDL_FingerID id, bool create);

  SdlOptions options_;
  double openedFrameRate_ = 0;
  Logger* log_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::string glRenderer_;
  std::pair<int, int> windowed_{0, 0};
  std::optional<std::pair<int, int>> windowedAt_;  // its position out of full screen, once known
  bool fullscreenByHand_ = false;
  std::unique_ptr<sdl::TextRenderer> text_;
  std::unique_ptr<sdl::SdlAudio> audio_;
  std::unique_ptr<sdl::VectorPictures> vector_;
  // A picture was drawn from its bitmap while its size settled: draw the frame again.
  bool sharpen_ = false;
  bool settled_ = false;  // drawing the last frame again, unchanged
  bool presentedSinceWait_ = false;
  std::map<TextureId, SDL_Texture*> textures_;
  std::set<SDL_Texture*> opaque_;
  // Pictures kept as a small copy of their bitmap (their SVG draws them), with the file.
  std::map<SDL_Texture*, std::filesystem::path> shrunk_;
  std::vector<SDL_Texture*> retired_;  // replaced by their whole picture; other caches may still name them
  std::unique_ptr<sdl::SoftwareCopies> copies_;  // software renderer only
  SDL_Rect drawClip_{};  // where the frame being drawn may draw
  std::vector<SDL_Vertex> vertices_;  // kept between items: a frame draws hundreds
  int framesSincePresent_ = 0;
  bool keepsPicture_ = false;  // the software renderer's window surface survives a present
  std::int64_t partialFrames_ = 0;
  SDL_Texture* placeholder_ = nullptr;
  TextureId lastTexture_ = 0;
  DrawList lastFrame_;
  bool haveFrame_ = false;
  bool redraw_ = false;
  std::int64_t drawnFrames_ = 0;

  Uint64 clockStart_ = 0;
  double manualNow_ = 0;
  double nextFrame_ = 0;
  std::optional<SDL_Event> wakingEvent_;  // what ended a rest, for the next PumpEvents
  std::atomic<Uint32> wakeEvent_{0};      // the event WakeUp pushes; 0: none registered
  std::atomic<bool> wakePosted_{false};   // one is in SDL's queue

  bool mouseDown_ = false;
  std::map<SDL_FingerID, int> fingers_;  // SDL finger to engine finger number
  struct Injected {
    enum class Kind { Down, Up, Back } kind;
    Vec2 position;
  };
  std::deque<Injected> injected_;
};

}  // namespace memoria
