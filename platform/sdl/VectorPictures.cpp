#include "platform/sdl/VectorPictures.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/Log.h"
#include "platform/sdl/LibraryPages.h"

namespace memoria::sdl {
namespace {

constexpr std::size_t kMaxPictures = 768;
constexpr std::int64_t kHoldOutOfShape = 8;  // frames
// With nothing to draw for this long the drawing thread lets go of what it holds for drawing.
constexpr auto kRestAfter = std::chrono::seconds(2);

// The rasteriser and the libraries only it uses here (their code is most of its megabytes).
const std::vector<std::string_view> kRasteriserLibraries = {
    "librsvg-2.so", "libxml2.so", "libcairo.so", "libcairo-gobject.so", "libpixman-1.so", "libpango-1.0.so", "libpangocairo-1.0.so",
    "libpangoft2-1.0.so", "libgdk_pixbuf-2.0.so", "libgio-2.0.so", "libgmodule-2.0.so", "libfribidi.so", "libthai.so", "libdatrie.so",
    "libfontconfig.so", "libexpat.so", "libicuuc.so", "libicudata.so"};

// Cairo's premultiplied native-endian ARGB to straight alpha, as SDL blends it.
std::vector<Uint32> Straight(cairo_surface_t* surface, int w, int h, bool& opaque) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  opaque = true;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const Uint32 p = row[x];
      const Uint32 a = p >> 24;
      Uint32 out = 0;
      opaque = opaque && a == 255;
      if (a == 255) {
        out = p;
      } else if (a > 0) {
        auto un = [a](Uint32 c) { return std::min<Uint32>(255, (c * 255 + a / 2) / a); };
        out = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
      }
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = out;
    }
  }
  return pixels;
}

}  // namespace

VectorPictures::~VectorPictures() {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  for (auto& [key, t] : pictures_) SDL_DestroyTexture(t);
  for (auto& [key, t] : shapes_) SDL_DestroyTexture(t);
}

void VectorPictures::Register(SDL_Texture* texture, const std::filesystem::path& svg, int width, int height) {
  if (!texture || width <= 0 || height <= 0) return;
  sources_[texture] = Source{svg, width, height, false};
}

SDL_Texture* VectorPictures::At(SDL_Texture* texture, int w, int h, std::int64_t frame, bool settled) {
  if (w < 1 || h < 1 || w > VectorPictures::kMaxSide || h > VectorPictures::kMaxSide) return nullptr;
  frame_ = frame;
  const Key key = std::make_tuple(texture, w, h);
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    Used(it->second);
    return it->second;
  }
  if (!pending_.empty()) {
    Collect();
    if (auto it = pictures_.find(key); it != pictures_.end()) {
      Used(it->second);
      return it->second;
    }
  }
  auto source = sources_.find(texture);
  if (source == sources_.end() || source->second.broken) return nullptr;
  // Rasterising costs about a millisecond: only for a size seen in the frame before as well. A
  // size out of the picture's own proportions is most often a card in mid-flip, which holds a
  // width for a frame or two near either end of the flip: it must hold longer.
  if (asked_.size() > 8 * kMaxPictures) asked_.clear();
  const Source& s = source->second;
  const bool ownShape = std::abs(static_cast<float>(w) * static_cast<float>(s.height) - static_cast<float>(h) * static_cast<float>(s.width)) <=
                        0.03f * static_cast<float>(h) * static_cast<float>(s.width) + static_cast<float>(std::max(s.width, s.height));
  auto& run = asked_[key];
  if (run.last != frame - 1 && run.last != frame) run.first = frame;
  run.last = frame;
  const std::int64_t held = frame - run.first, due = ownShape || settled ? 1 : kHoldOutOfShape;
  if (held < due) {
    // Started on the drawing thread ahead of the frame it is due in.
    if (held + 2 >= due) Request(s, key);
    return nullptr;
  }
  Trim();
  return Await(key);
}

SDL_Texture* VectorPictures::Nearest(SDL_Texture* texture, int w, int h) {
  SDL_Texture* best = nullptr;
  int bestDistance = 0;
  for (auto it = pictures_.lower_bound(std::make_tuple(texture, 0, 0)); it != pictures_.end() && std::get<0>(it->first) == texture; ++it) {
    const int distance = std::abs(std::get<1>(it->first) - w) + std::abs(std::get<2>(it->first) - h);
    if (!best || distance < bestDistance) best = it->second, bestDistance = distance;
  }
  if (best) Used(best);
  return best;
}

void VectorPictures::Request(const Source& source, const Key& key) {
  if (pending_.contains(key)) return;
  pending_.insert(key);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({key, source.file, source.width, source.height, std::get<1>(key), std::get<2>(key), readable_});
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  wake_.notify_one();
}

void VectorPictures::Collect() {
  std::vector<Done> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(done_);
  }
  for (Done& d : done) {
    pending_.erase(d.key);
    SDL_Texture* from = std::get<0>(d.key);
    if (d.pixels.empty()) {
      auto source = sources_.find(from);
      if (source != sources_.end() && !source->second.broken) {
        source->second.broken = true;
        if (log_) log_->Errorf("{}. Se dibuja la de mapa de bits.", d.error);
      }
      continue;
    }
    if (pictures_.contains(d.key)) continue;
    const int w = std::get<1>(d.key), h = std::get<2>(d.key);
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             readable_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) continue;
    SDL_UpdateTexture(texture, nullptr, d.pixels.data(), w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (d.opaque) opaque_.insert(texture);
    if (readable_ && d.spans.rows() > 0) spans_[texture] = std::move(d.spans);
    pictures_[d.key] = texture;
    Hold(texture, w, h);
  }
}

SDL_Texture* VectorPictures::Await(const Key& key) {
  const auto source = sources_.find(std::get<0>(key));
  if (source == sources_.end()) return nullptr;
  Request(source->second, key);
  bool waitedHere = false;
  for (;;) {
    Collect();
    if (auto it = pictures_.find(key); it != pictures_.end()) {
      Used(it->second);
      return it->second;
    }
    if (!pending_.contains(key)) return nullptr;  // its source could not be drawn
    if (!waitedHere) ++waited_;
    waitedHere = true;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return !done_.empty(); });
  }
}

void VectorPictures::Work() {
  std::map<std::filesystem::path, RsvgHandle*> handles;
  std::set<std::filesystem::path> broken;
  bool rested = true;  // nothing drawn yet
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [this] { return stop_ || !jobs_.empty(); };
      if (!wake_.wait_for(lock, kRestAfter, ready) && !rested) {
        // A still screen: the parsed documents go (parsed again when next asked for) and so do
        // the rasteriser's pages, until the next picture.
        lock.unlock();
        for (auto& [file, handle] : handles)
          if (handle) g_object_unref(handle);
        handles.clear();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        ReleaseLibraryPages(kRasteriserLibraries);
        rested = true;
        lock.lock();
      }
      wake_.wait(lock, ready);
      if (stop_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      rested = false;
    }
    Done done{job.key, {}, false, {}, {}};
    RsvgHandle*& handle = handles[job.file];
    if (!handle && !broken.contains(job.file)) {
      GError* error = nullptr;
      // Read here and handed over as bytes: opening it by name would start GIO's file system
      // layer (its modules and a megabyte of pages) for nothing.
      std::ifstream in(job.file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      handle = in || in.eof() ? rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error) : nullptr;
      if (!handle) {
        broken.insert(job.file);
        done.error = fmt::format("No se pudo leer la imagen vectorial {}: {}", job.file.string(), error ? error->message : "?");
      }
      if (error) g_error_free(error);
    } else if (!handle) {
      done.error = fmt::format("No se pudo leer la imagen vectorial {}", job.file.string());
    }
    if (handle) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, job.w, job.h);
      cairo_t* cr = cairo_create(surface);
      // Laid out as the bitmap picture was (the SVG fitted into its size), then stretched to w x h.
      cairo_scale(cr, static_cast<double>(job.w) / job.width, static_cast<double>(job.h) / job.height);
      const RsvgRectangle viewport{0, 0, static_cast<double>(job.width), static_cast<double>(job.height)};
      GError* error = nullptr;
      if (rsvg_handle_render_document(handle, cr, &viewport, &error)) {
        done.pixels = Straight(surface, job.w, job.h, done.opaque);
        if (job.readable) done.spans = FindSpans({done.pixels.data(), job.w, job.h, job.w});
      } else {
        done.error = fmt::format("No se pudo dibujar la imagen vectorial {}: {}", job.file.string(), error ? error->message : "?");
      }
      if (error) g_error_free(error);
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(done));
      idle = jobs_.empty();
    }
    finished_.notify_all();
    // This thread's surfaces are freed into an arena of its own, which would otherwise keep its
    // pages (megabytes) for good: handed back once the work runs out.
#ifdef __GLIBC__
    if (idle) malloc_trim(0);
#endif
  }
  for (auto& [file, handle] : handles)
    if (handle) g_object_unref(handle);
}

void VectorPictures::Trim() {
  if (pictures_.size() < kMaxPictures) return;
  // A window resized many times: start afresh rather than keep every size ever drawn.
  for (auto& [key, t] : pictures_) Drop(t);
  pictures_.clear();
  asked_.clear();
}

void VectorPictures::Hold(SDL_Texture* texture, int w, int h) {
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  held_[texture] = Held{bytes, frame_};
  bytes_ += bytes;
}

void VectorPictures::Drop(SDL_Texture* texture) {
  if (auto it = held_.find(texture); it != held_.end()) {
    bytes_ -= it->second.bytes;
    held_.erase(it);
  }
  opaque_.erase(texture);
  spans_.erase(texture);
  SDL_DestroyTexture(texture);
}

void VectorPictures::EndFrame(std::int64_t frame) {
  frame_ = frame + 1;
  // A look over the cache a second of animation, or at once when it has grown too big.
  if (bytes_ <= kMaxBytes && frame - swept_ < 60) return;
  swept_ = frame;
  // Never what this frame or the one before drew: a turned copy made from it may still be named.
  const auto gone = [&](SDL_Texture* t, std::int64_t before) {
    const auto it = held_.find(t);
    return it != held_.end() && it->second.used < before && it->second.used < frame - 1;
  };
  const auto sweep = [&](std::int64_t before) {
    bool any = false;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
      if (gone(it->second, before)) {
        Drop(it->second);
        it = pictures_.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    for (auto it = shapes_.begin(); it != shapes_.end();) {
      if (gone(it->second, before)) {
        Drop(it->second);
        it = shapes_.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    return any;
  };
  bool dropped = sweep(frame - kForgetAfter);
  if (bytes_ > kMaxBytes) {
    // Still too big: the least recently drawn go until a quarter of the room is free again.
    std::vector<std::pair<std::int64_t, std::size_t>> byUse;
    byUse.reserve(held_.size());
    for (const auto& [t, h] : held_) byUse.emplace_back(h.used, h.bytes);
    std::sort(byUse.begin(), byUse.end());
    std::size_t left = bytes_;
    std::int64_t before = 0;
    for (const auto& [used, size] : byUse) {
      if (left <= kMaxBytes / 4 * 3 || used >= frame - 1) break;
      left -= size;
      before = used + 1;
    }
    dropped = sweep(before) || dropped;
  }
#ifdef __GLIBC__
  // The pixels were the allocator's: without this most of their pages stay with the process.
  if (dropped) malloc_trim(0);
#endif
}

SDL_Texture* VectorPictures::RoundedRect(int w, int h, int radius) {
  if (w < 1 || h < 1 || w > VectorPictures::kMaxSide || h > VectorPictures::kMaxSide) return nullptr;
  radius = std::clamp(radius, 0, std::min(w, h) / 2);
  const auto key = std::make_tuple(w, h, radius);
  if (auto it = shapes_.find(key); it != shapes_.end()) {
    Used(it->second);
    return it->second;
  }
  if (shapes_.size() >= kMaxPictures) {
    for (auto& [k, t] : shapes_) Drop(t);
    shapes_.clear();
  }
  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const float r = static_cast<float>(radius);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance from the pixel's centre to the shape's edge gives its coverage: a one-pixel ramp.
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float cx = std::clamp(px, r, static_cast<float>(w) - r);
      const float cy = std::clamp(py, r, static_cast<float>(h) - r);
      float coverage = 1;
      if (r > 0) {
        const float d = std::hypot(px - cx, py - cy);
        coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
      }
      const auto a = static_cast<Uint32>(std::lround(coverage * 255));
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = (a << 24) | 0xFFFFFF;
    }
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  shapes_[key] = texture;
  Hold(texture, w, h);
  return texture;
}

}  // namespace memoria::sdl
