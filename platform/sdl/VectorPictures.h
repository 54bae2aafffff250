#pragma once
// Pictures drawn at the size they are shown: a picture that has its vector source beside it
// (the SVG it was made from) is rasterised again at each size it keeps being drawn at, and a
// solid panel with round corners gets an anti-aliased shape of its own size. Both are cached per
// size, so a steady screen costs nothing more than copies. What no frame has drawn for a while
// (the screens left behind, the sizes of boards played before) is let go, and the whole cache is
// held under a size in bytes: the game goes from board to board for hours.
//
// Rasterising one picture takes about a millisecond, more than a whole frame's drawing: it is
// done on a thread of its own, started the first frame a size is asked for, so that by the frame
// it is due it is most often ready. The picture still shows in the same frame as it would if it
// were drawn on the spot (it is waited for when it is not ready yet).
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/sdl/SpanBlit.h"

namespace memoria {
class Logger;
}

typedef struct _RsvgHandle RsvgHandle;

namespace memoria::sdl {

class VectorPictures {
 public:
  VectorPictures(SDL_Renderer* renderer, Logger* log) : renderer_(renderer), log_(log) {}
  ~VectorPictures();
  VectorPictures(const VectorPictures&) = delete;
  VectorPictures& operator=(const VectorPictures&) = delete;

  void SetLogger(Logger* log) { log_ = log; }
  // Make pictures that can be locked and read (the software renderer: at no extra memory there),
  // so that they can be turned on the processor in one pass.
  void SetReadable(bool readable) { readable_ = readable; }
  // `texture` was loaded from a picture made from `svg`; `width` x `height` is that picture's size.
  void Register(SDL_Texture* texture, const std::filesystem::path& svg, int width, int height);
  // It has a source that has not failed to draw.
  bool HasSource(SDL_Texture* texture) const {
    const auto it = sources_.find(texture);
    return it != sources_.end() && !it->second.broken;
  }
  static constexpr int kMaxSide = 4096;

  // The picture rasterised at w x h pixels; nullptr while that size has not held for two frames
  // (a card in mid-flip changes width every frame) or when the source cannot be drawn.
  // `settled`: the frame is drawn again unchanged, so whatever size it shows is holding.
  SDL_Texture* At(SDL_Texture* texture, int w, int h, std::int64_t frame, bool settled = false);
  // The picture already rasterised at the size nearest w x h, without drawing a new one; nullptr
  // when it has none. For a picture whose drawn size keeps changing (turning, shrinking).
  SDL_Texture* Nearest(SDL_Texture* texture, int w, int h);
  // A white rounded rectangle of w x h with corner radius r and soft edges, to be tinted.
  SDL_Texture* RoundedRect(int w, int h, int radius);

  std::size_t cached() const { return pictures_.size() + shapes_.size(); }
  // The pixels they hold, in bytes.
  std::size_t cachedBytes() const { return bytes_; }
  // Called once a frame has been drawn (`frame` is its number): lets go of what the last
  // kForgetAfter frames did not draw, and of the least recently drawn beyond kMaxBytes.
  void EndFrame(std::int64_t frame);
  static constexpr std::int64_t kForgetAfter = 240;  // frames: four seconds of animation
  static constexpr std::size_t kMaxBytes = std::size_t{48} << 20;
  // Pictures rasterised so far that had to be waited for (not ready by the frame they were due).
  std::int64_t waited() const { return waited_; }
  // A picture from At() with no transparent pixel: copied without blending when not faded.
  bool Opaque(SDL_Texture* picture) const { return opaque_.contains(picture); }
  // The rows of a readable picture from At(), to copy it without blending its opaque pixels.
  const Spans* SpansOf(SDL_Texture* picture) const {
    const auto it = spans_.find(picture);
    return it != spans_.end() ? &it->second : nullptr;
  }

 private:
  using Key = std::tuple<SDL_Texture*, int, int>;
  struct Source {
    std::filesystem::path file;
    int width = 0, height = 0;
    bool broken = false;
  };
  // What the drawing thread is asked for, and what it hands back.
  struct Job {
    Key key;
    std::filesystem::path file;
    int width = 0, height = 0, w = 0, h = 0;
    bool readable = false;
  };
  struct Done {
    Key key;
    std::vector<Uint32> pixels;  // ARGB8888, straight alpha; empty when the source failed
    bool opaque = false;
    Spans spans;
    std::string error;
  };
  void Request(const Source& source, const Key& key);
  // Finished pictures become textures (on this thread: SDL's renderer is not shared).
  void Collect();
  SDL_Texture* Await(const Key& key);
  void Work();
  void Trim();
  // One cached texture: its pixels' bytes and the last frame that drew it.
  struct Held {
    std::size_t bytes = 0;
    std::int64_t used = 0;
  };
  void Hold(SDL_Texture* texture, int w, int h);
  void Used(SDL_Texture* texture) {
    if (auto it = held_.find(texture); it != held_.end()) it->second.used = frame_;
  }
  void Drop(SDL_Texture* texture);

  SDL_Renderer* renderer_;
  Logger* log_;
  bool readable_ = false;
  std::map<SDL_Texture*, Source> sources_;
  std::map<Key, SDL_Texture*> pictures_;
  struct Run {
    std::int64_t first = -2, last = -2;  // frames in which a size was asked without a gap
  };
  std::map<Key, Run> asked_;
  std::map<std::tuple<int, int, int>, SDL_Texture*> shapes_;
  std::set<SDL_Texture*> opaque_;
  std::map<SDL_Texture*, Spans> spans_;
  std::set<Key> pending_;
  std::map<SDL_Texture*, Held> held_;
  std::size_t bytes_ = 0;
  std::int64_t frame_ = 0;  // the frame being drawn
  std::int64_t swept_ = 0;
  std::int64_t waited_ = 0;
  // The drawing thread, started with the first picture asked for; it alone uses librsvg.
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  bool stop_ = false;
};

}  // namespace memoria::sdl
