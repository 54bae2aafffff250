// The draw list, item by item: text, plain shapes, crisp pictures drawn from their SVG, turned
// pictures and bitmaps, each with its fast path and its fallback on SDL's own geometry.
#include <algorithm>
#include <cmath>

#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SoftwareCopies.h"
#include "platform/sdl/TextRenderer.h"
#include "platform/sdl/VectorPictures.h"

namespace memoria {
namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255)); }

Uint32 Argb(SDL_Color color) {
  return (Uint32{color.a} << 24) | (Uint32{color.r} << 16) | (Uint32{color.g} << 8) | color.b;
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

// A quad that is its picture turned, not mirrored: where to copy a w x h picture and by how much
// to turn it (degrees clockwise on the window).
struct Placement {
  int w = 0, h = 0;
  double angle = 0;
  SDL_FRect dst{};
};

Placement PlaceAt(const DrawQuad& q, float w, float h, double angle, float screenHeight) {
  Placement p;
  p.w = static_cast<int>(std::lround(w));
  p.h = static_cast<int>(std::lround(h));
  p.angle = angle;
  const Vec2 c = (q.corners[0] + q.corners[2]) * 0.5f;
  p.dst = {c.x - static_cast<float>(p.w) / 2, screenHeight - c.y - static_cast<float>(p.h) / 2, static_cast<float>(p.w),
           static_cast<float>(p.h)};
  return p;
}

// Turned by a multiple of a quarter turn.
std::optional<Placement> QuarterTurned(const DrawQuad& q, float screenHeight) {
  constexpr float e = 0.01f;
  const Vec2 across = q.corners[1] - q.corners[0], up = q.corners[3] - q.corners[0];
  const bool horizontal = std::fabs(across.y) < e && std::fabs(up.x) < e;
  const bool vertical = std::fabs(across.x) < e && std::fabs(up.y) < e;
  if (!horizontal && !vertical) return std::nullopt;
  if (across.x * up.y - across.y * up.x <= 0) return std::nullopt;  // mirrored
  // The picture's x axis on the screen (y up) gives the turn; the window's y points down.
  double angle = 0;
  if (horizontal) angle = across.x > 0 ? 0 : 180;
  else angle = across.y > 0 ? 270 : 90;
  return PlaceAt(q, across.Length(), up.Length(), angle, screenHeight);
}

// Turned by any angle, not skewed either.
std::optional<Placement> Turned(const DrawQuad& q, float screenHeight) {
  const Vec2 across = q.corners[1] - q.corners[0], up = q.corners[3] - q.corners[0];
  const float w = across.Length(), h = up.Length();
  if (w < 1 || h < 1) return std::nullopt;
  const float dot = across.x * up.x + across.y * up.y;
  if (std::fabs(dot) > 0.01f * w * h || across.x * up.y - across.y * up.x <= 0) return std::nullopt;
  return PlaceAt(q, w, h, -std::atan2(across.y, across.x) * 180.0 / 3.14159265358979323846, screenHeight);
}

// Corners in their natural places: the picture is neither turned nor mirrored.
bool Upright(const DrawQuad& q) {
  constexpr float e = 0.01f;
  return q.corners[1].x > q.corners[0].x && std::fabs(q.corners[1].y - q.corners[0].y) < e &&
         std::fabs(q.corners[3].x - q.corners[0].x) < e && q.corners[3].y > q.corners[0].y;
}

}  // namespace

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

void SdlBackend::Render(const DrawList& frame, const SDL_Rect* clip) {
  Clear(frame.clearColor, clip);
  const float height = frame.screenSize.y;
  for (const DrawItem& item : frame.items) {
    if (item.kind == DrawItem::Kind::Text) text_->Draw(item.text, height);
    else DrawQuadItem(item.quad, height);
  }
  if (clip) SDL_RenderSetClipRect(renderer_, nullptr);
  vector_->EndFrame(drawnFrames_);
  ++drawnFrames_;
  if (copies_) copies_->ForgetTurned(drawnFrames_);
  if (copies_) copies_->ForgetScaled(drawnFrames_);
}

void SdlBackend::Clear(Color c, const SDL_Rect* clip) {
  SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), 255);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  drawClip_ = clip ? *clip : SDL_Rect{0, 0, w, h};
  if (clip) SDL_RenderSetClipRect(renderer_, clip);
  // The renderer's own fill of the window costs several times a fill of its surface, and a
  // plain loop over the rows is left unvectorised at -O2 (./play.sh's build).
  if (SDL_Surface* target = DirectTarget()) {
    SDL_Rect area = drawClip_;
    const SDL_Rect whole{0, 0, target->w, target->h};
    if (SDL_IntersectRect(&area, &whole, &area))
      SDL_FillRect(target, &area, SDL_MapRGBA(target->format, Byte(c.r), Byte(c.g), Byte(c.b), 255));
  } else if (clip) {
    SDL_RenderFillRect(renderer_, clip);
  } else {
    SDL_RenderClear(renderer_);
  }
}

SDL_Texture* SdlBackend::PictureOf(const DrawQuad& quad) {
  if (quad.texture == 0) return nullptr;
  auto it = textures_.find(quad.texture);
  SDL_Texture* texture = it != textures_.end() ? it->second : Placeholder();
  // Its SVG turned out broken: the bitmap is all there is, so the whole of it is loaded.
  if (auto small = shrunk_.find(texture); small != shrunk_.end() && !vector_->HasSource(texture))
    texture = Unshrink(quad.texture, small->second);
  return texture;
}

void SdlBackend::DrawQuadItem(const DrawQuad& quad, float height) {
  if (quad.color.a <= 0) return;
  const sdl::Triangles triangles = sdl::BuildQuad(quad);
  if (triangles.empty()) return;
  SDL_Texture* picture = PictureOf(quad);
  const SDL_Color color{Byte(quad.color.r), Byte(quad.color.g), Byte(quad.color.b), Byte(quad.color.a)};
  if (!picture) DrawShape(quad, triangles, height, color);
  else if (picture != placeholder_ && quad.fillAmount >= 1 && vector_->HasSource(picture)) DrawCrisp(picture, quad, triangles, height, color);
  else DrawPicture(picture, quad, triangles, height, color);
}

void SdlBackend::CopyTinted(SDL_Texture* picture, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color color,
                            std::optional<SDL_BlendMode> blend, std::optional<double> angle) {
  SDL_SetTextureColorMod(picture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(picture, color.a);
  if (blend) SDL_SetTextureBlendMode(picture, *blend);
  if (angle) SDL_RenderCopyExF(renderer_, picture, src, &dst, *angle, nullptr, SDL_FLIP_NONE);
  else SDL_RenderCopyF(renderer_, picture, src, &dst);
}

void SdlBackend::DrawShape(const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color) {
  // Solid panels with round corners: an anti-aliased shape of their own size, tinted; a filled
  // one (a progress bar) shows the part of that shape its fill reaches.
  if (quad.cornerRadius > 0 && Upright(quad) && (quad.fillAmount >= 1 || quad.fillMethod != FillMethod::Radial360)) {
    const auto place = QuarterTurned(quad, height);
    const float radius = std::min({quad.cornerRadius, (quad.corners[1].x - quad.corners[0].x) / 2,
                                   (quad.corners[3].y - quad.corners[0].y) / 2});
    if (SDL_Texture* shape = place ? vector_->RoundedRect(place->w, place->h, static_cast<int>(std::lround(radius))) : nullptr) {
      const sdl::PixelRect part = sdl::FilledPart(quad, place->w, place->h);
      const SDL_Rect src{part.x, part.y, part.w, part.h};
      const SDL_FRect dst{place->dst.x + static_cast<float>(part.x), place->dst.y + static_cast<float>(part.y),
                          static_cast<float>(part.w), static_cast<float>(part.h)};
      if (part.w > 0 && part.h > 0) CopyTinted(shape, &src, dst, color, std::nullopt);
      return;
    }
  }
  DrawGeometry(nullptr, quad, triangles, height, color);
}

void SdlBackend::DrawCrisp(SDL_Texture* picture, const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color) {
  // Drawn again from its SVG at the size it is shown, once that size holds.
  const auto place = QuarterTurned(quad, height);
  if (!place) return DrawPicture(picture, quad, triangles, height, color);
  if (SDL_Texture* crisp = vector_->At(picture, place->w, place->h, drawnFrames_, settled_)) {
    if (place->angle == 0) {
      if (CopyCrisp(crisp, place->dst, color)) return;
      // An opaque backdrop copied without blending costs a third of a blended one.
      CopyTinted(crisp, nullptr, place->dst, color,
                 color.a == 255 && vector_->Opaque(crisp) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    } else if (!DrawTurned(crisp, place->dst, place->w, place->h, place->angle, color)) {
      CopyTinted(crisp, nullptr, place->dst, color, SDL_BLENDMODE_BLEND, place->angle);
    }
    return;
  }
  sharpen_ = sharpen_ || (place->w >= 1 && place->h >= 1 && place->w <= sdl::VectorPictures::kMaxSide &&
                          place->h <= sdl::VectorPictures::kMaxSide);
  // Meanwhile (a card in mid-flip, a size that has not held yet) the nearest size already drawn
  // is stretched: sharper than the small bitmap and cheaper to stretch.
  if (SDL_Texture* near = keepsPicture_ ? vector_->Nearest(picture, place->w, place->h) : nullptr) {
    CopyTinted(near, nullptr, place->dst, color, SDL_BLENDMODE_BLEND,
               place->angle == 0 ? std::nullopt : std::optional<double>(place->angle));
    return;
  }
  DrawPicture(picture, quad, triangles, height, color);
}

void SdlBackend::DrawPicture(SDL_Texture* picture, const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color) {
  if (picture != placeholder_) {
    // Blending every pixel of a full-screen backdrop costs more than the whole board.
    SDL_SetTextureBlendMode(picture, quad.color.a >= 1 && opaque_.contains(picture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (keepsPicture_ && quad.fillAmount >= 1) {
      const bool drawn = Upright(quad) ? DrawBitmap(picture, quad, height, color) : DrawTurnedPicture(picture, quad, height, color);
      if (drawn) return;
    }
  }
  DrawGeometry(picture, quad, triangles, height, color);
}

bool SdlBackend::DrawBitmap(SDL_Texture* picture, const DrawQuad& quad, float height, SDL_Color color) {
  // Stretching a picture on the processor is the dearest step of a frame; a picture drawn at the
  // same size frame after frame is stretched once and then copied.
  const int w = static_cast<int>(std::lround(quad.corners[1].x - quad.corners[0].x));
  const int h = static_cast<int>(std::lround(quad.corners[3].y - quad.corners[0].y));
  SDL_Texture* scaled = copies_->Scaled(picture, w, h, drawnFrames_);
  if (!scaled) return false;
  const SDL_FRect dst{quad.corners[0].x, height - quad.corners[3].y, static_cast<float>(w), static_cast<float>(h)};
  CopyTinted(scaled, nullptr, dst, color, color.a == 255 && opaque_.contains(picture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return true;
}

bool SdlBackend::DrawTurnedPicture(SDL_Texture* picture, const DrawQuad& quad, float height, SDL_Color color) {
  // A board in mid-turn: the processor turns a steady copy of the picture in one pass, far
  // cheaper than filling its two triangles pixel by pixel.
  const auto place = Turned(quad, height);
  if (!place) return false;
  // Its size changes as it turns: the picture nearest that size, turned and scaled in one pass,
  // rather than a new rasterisation every frame.
  SDL_Texture* steady = vector_->HasSource(picture) ? vector_->Nearest(picture, place->w, place->h) : nullptr;
  if (!steady) steady = copies_->Scaled(picture, place->w, place->h, drawnFrames_);
  if (!steady) steady = picture;
  if (!DrawTurned(steady, place->dst, place->w, place->h, place->angle, color))
    CopyTinted(steady, nullptr, place->dst, color, SDL_BLENDMODE_BLEND, place->angle);
  return true;
}

void SdlBackend::DrawGeometry(SDL_Texture* picture, const DrawQuad& quad, const sdl::Triangles& triangles, float height, SDL_Color color) {
  vertices_.clear();
  for (const sdl::Vertex& v : triangles.vertices) vertices_.push_back({{v.position.x, height - v.position.y}, color, {v.uv.x, v.uv.y}});
  const int count = static_cast<int>(vertices_.size());
  if (Upright(quad) || !picture) {
    SDL_RenderGeometry(renderer_, picture, vertices_.data(), count, triangles.indices.data(), static_cast<int>(triangles.indices.size()));
    return;
  }
  // SDL's software renderer takes any four vertices that form an axis-aligned rectangle for a
  // plain copy and loses a quarter turn or a mirror; one triangle at a time it cannot.
  for (std::size_t i = 0; i + 2 < triangles.indices.size(); i += 3)
    SDL_RenderGeometry(renderer_, picture, vertices_.data(), count, &triangles.indices[i], 3);
}

bool SdlBackend::DrawTurned(SDL_Texture* picture, const SDL_FRect& place, int w, int h, double angle, SDL_Color color) {
  auto* turned = copies_ ? copies_->TurnedPicture(picture, w, h, angle, drawnFrames_) : nullptr;
  if (!turned) return false;
  const float cx = place.x + place.w / 2, cy = place.y + place.h / 2;
  const SDL_Rect dst{static_cast<int>(std::lround(cx - static_cast<float>(turned->w) / 2)),
                     static_cast<int>(std::lround(cy - static_cast<float>(turned->h) / 2)), turned->w, turned->h};
  constexpr SDL_Color kWhite{255, 255, 255, 255};
  if (!turned->pixels.empty()) {
    const Uint32 tint = Argb(color);
    if (tint == sdl::kNoTint && CopyBySpans({turned->pixels.data(), turned->w, turned->h, turned->w}, turned->spans, dst.x, dst.y, kWhite))
      return true;
    if (tint != sdl::kNoTint) {
      const auto& t = sdl::SoftwareCopies::TintedOf(*turned, tint);
      if (CopyBySpans({t.pixels.data(), turned->w, turned->h, turned->w}, t.spans, dst.x, dst.y, kWhite)) return true;
    }
  }
  // SDL draws it, from a texture of the turned pixels.
  SDL_Texture* texture = copies_->TextureOf(*turned);
  if (!texture) return false;
  const SDL_FRect at{static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w), static_cast<float>(dst.h)};
  CopyTinted(texture, nullptr, at, color, std::nullopt);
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
  sdl::BlendSpans(picture, spans, {static_cast<Uint32*>(target->pixels), target->w, target->h, target->pitch / 4}, x, y, clip, Argb(color));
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
  const bool ok = CopyBySpans({static_cast<const Uint32*>(pixels), w, h, pitch / 4}, *spans, static_cast<int>(place.x),
                              static_cast<int>(place.y), color);
  SDL_UnlockTexture(picture);
  return ok;
}

}  // namespace memoria
