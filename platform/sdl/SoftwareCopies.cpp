#include "platform/sdl/SoftwareCopies.h"

#include <cmath>
#include <iterator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/sdl/TurnPixels.h"

namespace memoria::sdl {
namespace {

constexpr std::size_t kMaxScaledCopies = 512;
constexpr std::size_t kMaxTurnedCopies = 64;

// Draws into `target` (cleared to transparent) with the renderer, keeping its clip for the window.
template <typename Draw>
void DrawInto(SDL_Renderer* renderer, SDL_Texture* target, Draw draw) {
  SDL_Rect clip;
  const bool clipped = SDL_RenderIsClipEnabled(renderer);
  if (clipped) SDL_RenderGetClipRect(renderer, &clip);
  SDL_SetRenderTarget(renderer, target);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);
  draw();
  SDL_SetRenderTarget(renderer, nullptr);
  if (clipped) SDL_RenderSetClipRect(renderer, &clip);
}

// The picture's own pixels, unblended and untinted, for a copy of it.
void Unblended(SDL_Texture* picture) {
  SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(picture, 255, 255, 255);
  SDL_SetTextureAlphaMod(picture, 255);
}

// The target's pixels read back into a streaming texture, so that the copy can itself be turned
// and copied by rows; the target itself when that fails.
SDL_Texture* Readable(SDL_Renderer* renderer, SDL_Texture* target, int w, int h) {
  SDL_Texture* readable = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* pixels = nullptr;
  int pitch = 0;
  if (readable && SDL_LockTexture(readable, nullptr, &pixels, &pitch) == 0) {
    const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
    SDL_UnlockTexture(readable);
    if (read) {
      SDL_DestroyTexture(target);
      return readable;
    }
  }
  if (readable) SDL_DestroyTexture(readable);
  return target;
}

}  // namespace

SoftwareCopies::~SoftwareCopies() {
  for (auto& [key, texture] : scaled_) SDL_DestroyTexture(texture);
  for (auto& [key, copy] : turned_)
    if (copy.texture) SDL_DestroyTexture(copy.texture);
}

SDL_Texture* SoftwareCopies::Scaled(SDL_Texture* source, int w, int h, std::int64_t frame) {
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return nullptr;
  const auto key = std::make_tuple(source, w, h);
  if (auto it = scaled_.find(key); it != scaled_.end()) {
    lastAsked_[key] = frame;
    return it->second;
  }
  // Only sizes that stay: a card in the middle of its flip changes width every frame.
  if (lastAsked_.size() > 8 * kMaxScaledCopies) lastAsked_.clear();
  const auto seen = lastAsked_.find(key);
  const bool steady = seen != lastAsked_.end() && seen->second == frame - 1;
  lastAsked_[key] = frame;
  if (!steady) return nullptr;
  if (scaled_.size() >= kMaxScaledCopies) {
    for (auto& [k, t] : scaled_) SDL_DestroyTexture(t);
    scaled_.clear();
    lastAsked_.clear();
  }
  SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) return nullptr;
  DrawInto(renderer_, target, [&] {
    Unblended(source);
    SDL_RenderCopy(renderer_, source, nullptr, nullptr);
    target = Readable(renderer_, target, w, h);
  });
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_BLEND);
  scaled_[key] = target;
  return target;
}

SoftwareCopies::Turned* SoftwareCopies::TurnedPicture(SDL_Texture* picture, int w, int h, double angle, std::int64_t frame) {
  if (w < 1 || h < 1 || w > 2048 || h > 2048) return nullptr;
  // A twentieth of a degree moves no pixel of a card; the cards of one board share their angle.
  const int steps = static_cast<int>(std::lround(std::remainder(angle, 360.0) * 20));
  const TurnedKey key = std::make_tuple(picture, w, h, steps);
  if (auto it = turned_.find(key); it != turned_.end()) {
    it->second.frame = frame;
    return &it->second;
  }
  if (turned_.size() >= kMaxTurnedCopies) return nullptr;
  const double degrees = steps / 20.0;
  const double radians = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  // The turned box, with the picture's own parity so that it sits on whole pixels in the middle.
  const auto side = [](double turned, int own) { return own + 2 * (static_cast<int>(std::ceil((turned - own) / 2)) + 1); };
  Turned copy;
  copy.w = side(w * c + h * s, w);
  copy.h = side(w * s + h * c, h);
  copy.frame = frame;
  // A picture whose pixels can be read (the software renderer's streaming textures) is turned
  // here in one pass; SDL's own turn of it allocates and blends four times over.
  int pw = 0, ph = 0, access = 0;
  Uint32 format = 0;
  SDL_QueryTexture(picture, &format, &access, &pw, &ph);
  void* source = nullptr;
  int sourcePitch = 0;
  if (access != SDL_TEXTUREACCESS_STREAMING || format != SDL_PIXELFORMAT_ARGB8888 ||
      SDL_LockTexture(picture, nullptr, &source, &sourcePitch) != 0)
    return TurnedByRenderer(key, picture, w, h, degrees, std::move(copy));
  copy.pixels.resize(static_cast<std::size_t>(copy.w) * static_cast<std::size_t>(copy.h));
  const PixelsOut out{copy.pixels.data(), copy.w, copy.h, copy.w};
  TurnPixels({static_cast<const Uint32*>(source), pw, ph, sourcePitch / 4}, out, static_cast<float>(w), static_cast<float>(h),
             static_cast<float>(degrees));
  SDL_UnlockTexture(picture);
  copy.spans = FindSpans({copy.pixels.data(), copy.w, copy.h, copy.w});
  return &(turned_[key] = std::move(copy));
}

SoftwareCopies::Turned* SoftwareCopies::TurnedByRenderer(const TurnedKey& key, SDL_Texture* picture, int w, int h, double degrees,
                                                         Turned copy) {
  copy.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, copy.w, copy.h);
  if (!copy.texture) return nullptr;
  DrawInto(renderer_, copy.texture, [&] {
    // Without blending SDL turns the picture with its own alpha into the clear texture; blended it
    // would darken every soft edge.
    Unblended(picture);
    const SDL_Rect dst{(copy.w - w) / 2, (copy.h - h) / 2, w, h};
    SDL_RenderCopyEx(renderer_, picture, nullptr, &dst, degrees, nullptr, SDL_FLIP_NONE);
  });
  SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureBlendMode(copy.texture, SDL_BLENDMODE_BLEND);
  return &(turned_[key] = std::move(copy));
}

const SoftwareCopies::Turned::Tinted& SoftwareCopies::TintedOf(Turned& turned, Uint32 tint) {
  auto [it, fresh] = turned.tinted.try_emplace(tint);
  Turned::Tinted& t = it->second;
  if (fresh) {
    t.pixels.resize(turned.pixels.size());
    Tint({turned.pixels.data(), turned.w, turned.h, turned.w}, t.pixels.data(), tint);
    t.spans = FindSpans({t.pixels.data(), turned.w, turned.h, turned.w});
  }
  return t;
}

SDL_Texture* SoftwareCopies::TextureOf(Turned& turned) {
  if (turned.texture || turned.pixels.empty()) return turned.texture;
  turned.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, turned.w, turned.h);
  if (!turned.texture) return nullptr;
  SDL_UpdateTexture(turned.texture, nullptr, turned.pixels.data(), turned.w * 4);
  SDL_SetTextureBlendMode(turned.texture, SDL_BLENDMODE_BLEND);
  return turned.texture;
}

void SoftwareCopies::ForgetScaled(std::int64_t frame) {
  if (frame - sweptScaled_ < 60) return;
  sweptScaled_ = frame;
  bool dropped = false;
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    const auto asked = lastAsked_.find(it->first);
    if (asked == lastAsked_.end() || asked->second < frame - kForgetScaledAfter) {
      SDL_DestroyTexture(it->second);
      if (asked != lastAsked_.end()) lastAsked_.erase(asked);
      it = scaled_.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  // Sizes asked once (a card in mid-flip) are forgotten as well.
  for (auto it = lastAsked_.begin(); it != lastAsked_.end();)
    it = it->second < frame - kForgetScaledAfter && !scaled_.contains(it->first) ? lastAsked_.erase(it) : std::next(it);
#ifdef __GLIBC__
  // Their pixels were the allocator's: handed back, or most of their pages stay with the process.
  if (dropped) malloc_trim(0);
#endif
}

void SoftwareCopies::ForgetTurned(std::int64_t frame) {
  for (auto it = turned_.begin(); it != turned_.end();) {
    if (it->second.frame < frame - 1) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = turned_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace memoria::sdl
