#pragma once
// Pictures drawn at the size they are shown: a picture that has its vector source beside it
// (the SVG it was made from) is rasterised again at each size it keeps being drawn at, and a
// solid panel with round corners gets an anti-aliased shape of its own size. Both are cached per
// size, so a steady screen costs nothing more than copies.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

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
  SDL_Texture* Nearest(SDL_Texture* texture, int w, int h) const;
  // A white rounded rectangle of w x h with corner radius r and soft edges, to be tinted.
  SDL_Texture* RoundedRect(int w, int h, int radius);

  std::size_t cached() const { return pictures_.size() + shapes_.size(); }
  // A picture from At() with no transparent pixel: copied without blending when not faded.
  bool Opaque(SDL_Texture* picture) const { return opaque_.contains(picture); }

 private:
  struct Source {
    std::filesystem::path file;
    int width = 0, height = 0;
    RsvgHandle* handle = nullptr;
    bool broken = false;
  };
  SDL_Texture* Rasterise(Source& source, int w, int h);
  void Trim();

  SDL_Renderer* renderer_;
  Logger* log_;
  bool readable_ = false;
  std::map<SDL_Texture*, Source> sources_;
  std::map<std::tuple<SDL_Texture*, int, int>, SDL_Texture*> pictures_;
  struct Run {
    std::int64_t first = -2, last = -2;  // frames in which a size was asked without a gap
  };
  std::map<std::tuple<SDL_Texture*, int, int>, Run> asked_;
  std::map<std::tuple<int, int, int>, SDL_Texture*> shapes_;
  std::set<SDL_Texture*> opaque_;
};

}  // namespace memoria::sdl
