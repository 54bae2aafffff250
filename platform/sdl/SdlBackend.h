#pragma once
// The desktop backend on SDL2: a resizable portrait window, the draw list rasterised with the SDL
// renderer, mouse and touch as the engine's touches, Escape as the back key, sound on
// SDL2_mixer, and screenshots of any frame. Runs without a display under
// SDL_VIDEODRIVER=offscreen (or dummy).
#include <SDL.h>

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
#include "platform/sdl/SpanBlit.h"

namespace memoria {
class Logger;
}

namespace memoria::sdl {
class SdlAudio;
class TextRenderer;
class VectorPictures;
}  // namespace memoria::sdl

namespace memoria {

struct SdlOptions {
  int width = 540;  // window size in points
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
  void WaitForNextFrame() override;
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

  void ToggleFullscreen();
  // The window's size in points out of full screen (the one to remember), and setting it;
  // sizes outside 180 x 320 .. 8192 x 8192 are ignored.
  std::pair<int, int> WindowedSize() const;
  void SetWindowSize(int width, int height);
  SDL_Window* window() const { return window_; }
  // The renderer in use ("software", "opengl", ...) and, for OpenGL, the driver's own name.
  std::string rendererName() const;
  const std::string& glRenderer() const { return glRenderer_; }
  std::int64_t drawnFrames() const { return drawnFrames_; }

 private:
  SdlBackend(const SdlOptions& options, Logger& log);
  bool Open(std::string& error);
  bool OpenWindow(std::string& error);
  // `clip`: draw only inside it (the rest of the screen still shows the previous frame).
  void Render(const DrawList& frame, const SDL_Rect* clip = nullptr);
  SDL_Texture* Placeholder();
  SDL_Texture* TextureFrom(SDL_Surface* surface);
  void FeedKey(const SDL_Event& e, Input& input);
  void FeedMouse(const SDL_Event& e, Input& input);
  void FeedFinger(const SDL_Event& e, Input& input);
  int FingerSlot(SDL_FingerID id, bool create);

  SdlOptions options_;
  double openedFrameRate_ = 0;
  Logger* log_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::string glRenderer_;
  std::pair<int, int> windowed_{0, 0};
  std::unique_ptr<sdl::TextRenderer> text_;
  std::unique_ptr<sdl::SdlAudio> audio_;
  std::unique_ptr<sdl::VectorPictures> vector_;
  // A picture was drawn from its bitmap while its size settled: draw the frame again.
  bool sharpen_ = false;
  bool settled_ = false;  // drawing the last frame again, unchanged
  bool presentedSinceWait_ = false;
  void Settle();
  std::map<TextureId, SDL_Texture*> textures_;
  std::set<SDL_Texture*> opaque_;
  // Pictures kept as a small copy of their bitmap (their SVG draws them), with the file.
  std::map<SDL_Texture*, std::filesystem::path> shrunk_;
  std::vector<SDL_Texture*> retired_;
  SDL_Texture* Unshrink(TextureId id, std::filesystem::path file);  // no transparent pixel: drawn without blending when not faded
  // Pictures already scaled to a size they keep being drawn at (software renderer only).
  SDL_Texture* ScaledCopy(SDL_Texture* source, int w, int h);
  std::map<std::tuple<SDL_Texture*, int, int>, SDL_Texture*> scaled_;
  std::map<std::tuple<SDL_Texture*, int, int>, std::int64_t> lastAsked_;
  // Pictures turned by an angle (software renderer only): every card of a turning board shows one
  // of a few pictures at one angle, so each is turned once a frame and then only copied.
  struct TurnedCopy {
    std::vector<Uint32> pixels;  // turned here (ARGB8888), copied straight into the window
    sdl::Spans spans;
    // The same tinted (matched cards share their tint), made once a frame and then copied.
    struct Tinted {
      std::vector<Uint32> pixels;
      sdl::Spans spans;
    };
    std::map<Uint32, Tinted> tinted;
    SDL_Texture* texture = nullptr;  // made from `pixels` only when SDL must draw it
    int w = 0, h = 0;
    std::int64_t frame = 0;
  };
  // Draws `picture` (w x h) turned by `angle` degrees clockwise about the middle of `place`.
  bool DrawTurned(SDL_Texture* picture, const SDL_FRect& place, int w, int h, double angle, SDL_Color color);
  TurnedCopy* TurnedPicture(SDL_Texture* picture, int w, int h, double angle);
  // The window's pixels, once SDL has drawn what it was asked so far, for copies done here (the
  // software renderer only); nullptr where that cannot be done.
  SDL_Surface* DirectTarget();
  // A readable picture copied into the window by its rows (see SpanBlit.h), at (x, y) from the
  // top-left corner; false when it cannot be done here.
  bool CopyBySpans(const sdl::PixelsIn& picture, const sdl::Spans& spans, int x, int y, SDL_Color color);
  // A crisp picture at its own size (a still card), copied by its rows.
  bool CopyCrisp(SDL_Texture* picture, const SDL_FRect& place, SDL_Color color);
  SDL_Rect drawClip_{};  // where the frame being drawn may draw
  void ForgetTurned();
  std::map<std::tuple<SDL_Texture*, int, int, int>, TurnedCopy> turned_;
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

  bool mouseDown_ = false;
  std::map<SDL_FingerID, int> fingers_;  // SDL finger to engine finger number
  struct Injected {
    enum class Kind { Down, Up, Back } kind;
    Vec2 position;
  };
  std::deque<Injected> injected_;
};

}  // namespace memoria
