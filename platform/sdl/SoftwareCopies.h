#pragma once
// What the software renderer keeps so that a frame copies pixels instead of stretching or turning
// them again: pictures scaled to a size they keep being drawn at, and pictures turned by the
// angle a board is turning at. Only the software renderer asks for these.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/sdl/SpanBlit.h"

namespace memoria::sdl {

class SoftwareCopies {
 public:
  // A picture turned by an angle: every card of a turning board shows one of a few pictures at one
  // angle, so each is turned once a frame and then only copied.
  struct Turned {
    std::vector<Uint32> pixels;  // turned here (ARGB8888), copied straight into the window
    Spans spans;
    // The same tinted (matched cards share their tint), made once a frame and then copied.
    struct Tinted {
      std::vector<Uint32> pixels;
      Spans spans;
    };
    std::map<Uint32, Tinted> tinted;
    SDL_Texture* texture = nullptr;  // made from `pixels` only when SDL must draw it
    int w = 0, h = 0;
    std::int64_t frame = 0;
  };

  explicit SoftwareCopies(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~SoftwareCopies();
  SoftwareCopies(const SoftwareCopies&) = delete;
  SoftwareCopies& operator=(const SoftwareCopies&) = delete;

  // `source` scaled to w x h, once it has been asked at that size two frames running (a card in
  // mid-flip changes width every frame); nullptr until then or when it cannot be made.
  SDL_Texture* Scaled(SDL_Texture* source, int w, int h, std::int64_t frame);
  // `picture` drawn w x h and turned by `angle` degrees clockwise; nullptr when it cannot be made.
  Turned* TurnedPicture(SDL_Texture* picture, int w, int h, double angle, std::int64_t frame);
  // The turned picture with its pixels multiplied by `tint` (ARGB).
  static const Turned::Tinted& TintedOf(Turned& turned, Uint32 tint);
  // A texture of the turned pixels, for SDL to draw; nullptr when it cannot be made.
  SDL_Texture* TextureOf(Turned& turned);
  // Drops the turned copies not drawn in `frame` or the one before: a board that stopped turning
  // keeps none.
  void ForgetTurned(std::int64_t frame);
  // Drops the scaled copies no frame has drawn for kForgetScaledAfter frames (a screen left, the
  // card size of a board played before); looks once every so many frames.
  void ForgetScaled(std::int64_t frame);
  static constexpr std::int64_t kForgetScaledAfter = 240;
  std::size_t scaledCopies() const { return scaled_.size(); }

 private:
  using TurnedKey = std::tuple<SDL_Texture*, int, int, int>;
  // SDL turns a picture whose pixels cannot be read here.
  Turned* TurnedByRenderer(const TurnedKey& key, SDL_Texture* picture, int w, int h, double degrees, Turned copy);

  SDL_Renderer* renderer_;
  std::map<std::tuple<SDL_Texture*, int, int>, SDL_Texture*> scaled_;
  std::map<std::tuple<SDL_Texture*, int, int>, std::int64_t> lastAsked_;  // the last frame that asked
  std::int64_t sweptScaled_ = 0;
  std::map<TurnedKey, Turned> turned_;
};

}  // namespace memoria::sdl
