/*
 * Draws text with SDL_ttf from cached glyph textures, or as hollow boxes when the font cannot be
 * opened. Draw picks a face for the weight and pixel size, decodes the UTF-8, wraps it by measured
 * width, then places each line and copies its glyphs. Faces and glyphs are made on first use and
 * share two caches: dropping a face also drops its glyphs, while a full glyph cache is emptied at
 * once. The draw counter serves as the clock that tells which face was used least recently.
 */
#include "platform/sdl/TextRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace memoria::sdl {
namespace {

// Enough sizes for every label of a screen, a resize or two and a popping text's passing sizes;
// past it the size least recently drawn is let go.
constexpr std::size_t kMaxFaces = 32;
constexpr std::size_t kMaxGlyphs = 6000;

const char* FontFile(bool bold) { return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }

// Bit 63 holds the weight, the bits from 32 up the size and the low 32 the codepoint.
// DropOldestFace relies on this layout to find a face's glyphs.
std::uint64_t GlyphKey(bool bold, int pixels, char32_t codepoint) {
  return (static_cast<std::uint64_t>(bold) << 63) | (static_cast<std::uint64_t>(pixels) << 32) | codepoint;
}

float AlignX(TextAlign align) {
  switch (align) {
    case TextAlign::UpperLeft:
    case TextAlign::MiddleLeft:
    case TextAlign::LowerLeft: return 0;
    case TextAlign::UpperCenter:
    case TextAlign::MiddleCenter:
    case TextAlign::LowerCenter: return 0.5f;
    default: return 1;
  }
}

// 0: top, 0.5: middle, 1: bottom of the rectangle.
float AlignY(TextAlign align) {
  switch (align) {
    case TextAlign::UpperLeft:
    case TextAlign::UpperCenter:
    case TextAlign::UpperRight: return 0;
    case TextAlign::MiddleLeft:
    case TextAlign::MiddleCenter:
    case TextAlign::MiddleRight: return 0.5f;
    default: return 1;
  }
}

// Clamps before scaling, so out-of-range colours cannot wrap: 0.5 gives 128 and 1.7 gives 255.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255)); }

}  // namespace

// Bad input never stops the decoding: a wrong lead byte, a sequence cut off by the end or a bad
// continuation byte yields U+FFFD and skips one byte only, so the next valid character is still
// found. A lone E2 82 at the end gives two marks.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size())) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9 it leaves 3, and the loop then makes
    // (3 << 6) | 0x29 = 0xE9.
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 0x2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Fills lines greedily, breaking at spaces and at each newline. There is at least one line in the
// result: empty text gives one empty line, and a trailing newline adds another.
std::vector<std::u32string> WrapLines(const std::u32string& text, float maxWidth,
                                      const std::function<float(const std::u32string&)>& measure) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(U'\n', start);
    const std::u32string paragraph = text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start);
    std::u32string line;
    std::size_t pos = 0;
    // The <= lets an empty paragraph, or one ending in a space, pass through once more with an
    // empty word.
    while (pos <= paragraph.size()) {
      std::size_t space = paragraph.find(U' ', pos);
      if (space == std::u32string::npos) space = paragraph.size();
      std::u32string word = paragraph.substr(pos, space - pos);
      std::u32string candidate = line.empty() ? word : line + U' ' + word;
      if (line.empty() || measure(candidate) <= maxWidth) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = std::move(word);
      }
      // A single word wider than the line is cut where it overflows.
      while (line.size() > 1 && measure(line) > maxWidth) {
        // The cut keeps at least one character, so the loop ends even when a single glyph is wider
        // than the line. With room for three equal letters, "abcdefgh" becomes "abc", "def" and
        // "gh", and the next word may still join "gh".
        std::size_t cut = line.size() - 1;
        while (cut > 1 && measure(line.substr(0, cut)) > maxWidth) --cut;
        lines.push_back(line.substr(0, cut));
        line = line.substr(cut);
      }
      pos = space + 1;
    }
    lines.push_back(std::move(line));
    if (end == std::u32string::npos) break;
    start = end + 1;
  }
  return lines;
}

TextRenderer::TextRenderer(SDL_Renderer* renderer, std::filesystem::path fontFolder, Logger* log)
    : renderer_(renderer), fontFolder_(std::move(fontFolder)), log_(log) {}

TextRenderer::~TextRenderer() { Clear(); }

// Textures belong to the renderer, so this must run before the renderer is destroyed.
void TextRenderer::Clear() {
  for (auto& [key, glyph] : glyphs_)
    if (glyph.texture) SDL_DestroyTexture(glyph.texture);
  glyphs_.clear();
  for (auto& [key, face] : faces_) TTF_CloseFont(face.font);
  faces_.clear();
}

bool TextRenderer::fontsAvailable() { return FaceFor(false, 20) && FaceFor(true, 20); }

void TextRenderer::DropOldestFace() {
  auto oldest = std::min_element(faces_.begin(), faces_.end(),
                                 [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
  if (oldest == faces_.end()) return;
  const auto [bold, pixels] = oldest->first;
  for (auto it = glyphs_.begin(); it != glyphs_.end();) {
    // Compares the upper half of the key, where the weight has moved from bit 63 to bit 31.
    if (it->first >> 32 == ((static_cast<std::uint64_t>(bold) << 31) | static_cast<std::uint64_t>(pixels))) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = glyphs_.erase(it);
    } else {
      ++it;
    }
  }
  TTF_CloseFont(oldest->second.font);
  faces_.erase(oldest);
}

TextRenderer::Face* TextRenderer::FaceFor(bool bold, int pixels) {
  if (auto it = faces_.find({bold, pixels}); it != faces_.end()) {
    it->second.lastUsed = draws_;
    return &it->second;
  }
  // A failure counts for every size of that weight not yet open, so the error is logged once and
  // not on each draw.
  if (fontFailed_[bold]) return nullptr;
  if (faces_.size() >= kMaxFaces) DropOldestFace();
  const auto file = fontFolder_ / FontFile(bold);
  TTF_Font* font = TTF_OpenFont(file.string().c_str(), pixels);  // 72 dpi: points are pixels
  if (!font) {
    fontFailed_[bold] = true;
    if (log_) log_->Errorf("No se pudo abrir la fuente {}: {}. Los textos se muestran como cajas.", file.string(), TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  Face& face = faces_[{bold, pixels}];
  face.font = font;
  face.lineSkip = TTF_FontLineSkip(font);
  face.ascent = TTF_FontAscent(font);
  face.lastUsed = draws_;
  return &face;
}

// The returned pointer holds only until a later call empties the cache; callers use it before
// asking for the next glyph.
const TextRenderer::Glyph* TextRenderer::GlyphFor(bool bold, int pixels, Face& face, char32_t codepoint) {
  const auto key = GlyphKey(bold, pixels, codepoint);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  if (glyphs_.size() >= kMaxGlyphs) {
    for (auto& [k, g] : glyphs_)
      if (g.texture) SDL_DestroyTexture(g.texture);
    glyphs_.clear();
  }
  Uint32 cp = codepoint;
  // The substitute is stored under the codepoint asked for, so this search is not repeated while
  // it stays cached.
  if (!TTF_GlyphIsProvided32(face.font, cp)) cp = TTF_GlyphIsProvided32(face.font, U'\uFFFD') ? U'\uFFFD' : U'?';
  Glyph glyph;
  int minx = 0, maxx = 0, miny = 0, maxy = 0;
  if (TTF_GlyphMetrics32(face.font, cp, &minx, &maxx, &miny, &maxy, &glyph.advance) == 0) glyph.offsetX = std::min(0, minx);
  // A space gets no texture, but its advance still moves the pen.
  if (cp != U' ') {
    // Rendered in white so that the colour mod in Draw can give one texture any text colour.
    if (SDL_Surface* surface = TTF_RenderGlyph32_Blended(face.font, cp, SDL_Color{255, 255, 255, 255})) {
      glyph.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      glyph.width = surface->w;
      glyph.height = surface->h;
      SDL_FreeSurface(surface);
      if (glyph.texture) SDL_SetTextureBlendMode(glyph.texture, SDL_BLENDMODE_BLEND);
    }
  }
  return &glyphs_.emplace(key, glyph).first->second;
}

// Adds kerning and advances just as Draw moves its pen, so wrapping and alignment match what is
// drawn.
float TextRenderer::Measure(bool bold, int pixels, Face& face, const std::u32string& run) {
  float width = 0;
  char32_t previous = 0;
  for (char32_t cp : run) {
    const Glyph* g = GlyphFor(bold, pixels, face, cp);
    if (previous) width += static_cast<float>(TTF_GetFontKerningSizeGlyphs32(face.font, previous, cp));
    width += static_cast<float>(g->advance);
    previous = cp;
  }
  return width;
}

void TextRenderer::Draw(const DrawText& text, float screenHeight) {
  ++draws_;
  const int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize)));
  Face* face = FaceFor(text.bold, pixels);
  if (!face) {
    DrawPlaceholder(text, screenHeight);
    return;
  }
  const auto measure = [&](const std::u32string& run) { return Measure(text.bold, pixels, *face, run); };
  const auto lines = WrapLines(DecodeUtf8(text.text), text.rect.width, measure);
  const float lineSkip = static_cast<float>(face->lineSkip);
  const float blockHeight = lineSkip * static_cast<float>(lines.size());
  // Text rectangles count y upwards and SDL downwards. On a 960 high screen a yMax of 900 puts the
  // top at 60; two lines of 24 centred in a height of 100 then start at 86.
  const float rectTop = screenHeight - text.rect.yMax();
  float y = rectTop + (text.rect.height - blockHeight) * AlignY(text.align);
  const Uint8 r = Byte(text.color.r), g = Byte(text.color.g), b = Byte(text.color.b), a = Byte(text.color.a);
  for (const auto& line : lines) {
    float x = text.rect.x + (text.rect.width - measure(line)) * AlignX(text.align);
    char32_t previous = 0;
    for (char32_t cp : line) {
      const Glyph* glyph = GlyphFor(text.bold, pixels, *face, cp);
      if (previous) x += static_cast<float>(TTF_GetFontKerningSizeGlyphs32(face->font, previous, cp));
      if (glyph->texture) {
        SDL_SetTextureColorMod(glyph->texture, r, g, b);
        SDL_SetTextureAlphaMod(glyph->texture, a);
        // Only the drawn position is rounded to whole pixels; x itself keeps its fraction, so
        // rounding errors do not add up along the line.
        const SDL_FRect dst{std::round(x) + static_cast<float>(glyph->offsetX), std::round(y),
                            static_cast<float>(glyph->width), static_cast<float>(glyph->height)};
        SDL_RenderCopyF(renderer_, glyph->texture, nullptr, &dst);
      }
      x += static_cast<float>(glyph->advance);
      previous = cp;
    }
    y += lineSkip;
  }
}

void TextRenderer::DrawPlaceholder(const DrawText& text, float screenHeight) {
  // One hollow box per letter, so a missing font still shows where the texts are.
  const float size = std::max(2.0f, text.fontSize);
  const auto codepoints = DecodeUtf8(text.text);
  // At size 20 each box is 10 x 14 with a step of 12. The text stays on one line, as nothing is
  // wrapped here.
  const float boxW = size * 0.5f, boxH = size * 0.7f, step = size * 0.6f;
  const float width = step * static_cast<float>(codepoints.size());
  float x = text.rect.x + (text.rect.width - width) * AlignX(text.align);
  const float y = screenHeight - text.rect.yMax() + (text.rect.height - boxH) * AlignY(text.align);
  SDL_SetRenderDrawColor(renderer_, Byte(text.color.r), Byte(text.color.g), Byte(text.color.b), Byte(text.color.a));
  for (char32_t cp : codepoints) {
    if (cp != U' ') {
      const SDL_FRect box{x, y, boxW, boxH};
      SDL_RenderDrawRectF(renderer_, &box);
    }
    x += step;
  }
}

}  // namespace memoria::sdl
