#pragma once
// Texts of the draw list through a glyph cache: each glyph is rendered once per font and pixel
// size into its own texture and tinted when drawn, so a clock that changes every second costs
// no new textures. Lines wrap at spaces to the text's rectangle.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Render.h"

namespace memoria {
class Logger;
}

namespace memoria::sdl {

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Breaks text into lines no wider than maxWidth, at spaces where it can (a word longer than the
// line is split). `measure` gives a run's width in pixels.
std::vector<std::u32string> WrapLines(const std::u32string& text, float maxWidth,
                                      const std::function<float(const std::u32string&)>& measure);

class TextRenderer {
 public:
  TextRenderer(SDL_Renderer* renderer, std::filesystem::path fontFolder, Logger* log);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  void SetLogger(Logger* log) { log_ = log; }
  // Draws one text; screenHeight flips the engine's bottom-left origin to SDL's top-left.
  void Draw(const DrawText& text, float screenHeight);
  // Fonts that could not be opened draw placeholder boxes instead of letters.
  bool fontsAvailable();
  std::size_t cachedGlyphs() const { return glyphs_.size(); }

 private:
  struct Glyph {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    int offsetX = 0;  // where the glyph's picture starts relative to the pen
    int advance = 0;
  };
  struct Face {
    TTF_Font* font = nullptr;
    int lineSkip = 0;
    int ascent = 0;
    std::int64_t lastUsed = 0;
  };

  Face* FaceFor(bool bold, int pixels);
  const Glyph* GlyphFor(bool bold, int pixels, Face& face, char32_t codepoint);
  float Measure(bool bold, int pixels, Face& face, const std::u32string& run);
  void DrawPlaceholder(const DrawText& text, float screenHeight);
  void Clear();
  void DropOldestFace();

  SDL_Renderer* renderer_;
  std::filesystem::path fontFolder_;
  Logger* log_;
  bool fontFailed_[2] = {false, false};
  std::map<std::pair<bool, int>, Face> faces_;
  std::int64_t draws_ = 0;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
};

}  // namespace memoria::sdl
