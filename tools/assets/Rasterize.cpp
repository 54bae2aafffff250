// memoria-rasterize: turns the game's vector pictures into PNG at build time.
//   svg IN.svg OUT.png [SIZE]          one picture, at its own size or SIZE x SIZE
//   deck MANIFEST OUT_DIR SIZE --svg-dir DIR --font FONT --face FACE.svg
//                                      a deck's 36 card faces, 0.png .. 35.png: the motif on
//                                      the white face, since the board draws a face as one picture
// With --vector, each emoji card also gets N.svg beside N.png: the face and the motif in one SVG,
// so the game can draw the card again at the size it is shown.
// A deck manifest names its motifs as emoji (hex codes of the emoji package's colour SVGs), as
// glyphs drawn from the font, for letters and numbers, or as shapes: SVG written in the
// manifest itself ("svg").
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kMotifs = 36;

int Fail(const std::string& message) {
  std::fprintf(stderr, "memoria-rasterize: %s\n", message.c_str());
  return 1;
}

SDL_Surface* LoadSvg(const fs::path& file, int size) {
  if (size <= 0) return IMG_Load(file.string().c_str());
  SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, size, size);
  SDL_RWclose(rw);
  return s;
}

SDL_Surface* LoadSvgText(const std::string& text, int size) {
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, size, size);
  SDL_RWclose(rw);
  return s;
}

bool Save(SDL_Surface* surface, const fs::path& out, std::string& error) {
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  // Write beside the target and rename, so an interrupted build leaves no half picture.
  const fs::path temp = out.string() + ".tmp";
  if (IMG_SavePNG(surface, temp.string().c_str()) != 0) {
    error = IMG_GetError();
    return false;
  }
  fs::rename(temp, out, ec);
  if (ec) error = ec.message();
  return !ec;
}

bool ParseColour(const std::string& hex, SDL_Color& out) {
  if (hex.size() != 7 || hex[0] != '#') return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(hex.c_str() + 1, &end, 16);
  if (*end != '\0') return false;
  out = {static_cast<Uint8>(v >> 16), static_cast<Uint8>((v >> 8) & 0xFF), static_cast<Uint8>(v & 0xFF), 255};
  return true;
}

// Text in its colour over a dark outline of `outline` pixels, as one surface.
SDL_Surface* RenderOutlined(const fs::path& fontFile, const std::string& text, SDL_Color colour, int points, int outline,
                            std::string& error) {
  TTF_Font* font = TTF_OpenFont(fontFile.string().c_str(), points);
  if (!font) {
    error = TTF_GetError();
    return nullptr;
  }
  SDL_Surface* fill = TTF_RenderUTF8_Blended(font, text.c_str(), colour);
  TTF_SetFontOutline(font, outline);
  SDL_Surface* edge = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0x26, 0x32, 0x38, 255});
  TTF_CloseFont(font);
  if (!fill || !edge) {
    error = TTF_GetError();
    if (fill) SDL_FreeSurface(fill);
    if (edge) SDL_FreeSurface(edge);
    return nullptr;
  }
  SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
  SDL_Rect at{(edge->w - fill->w) / 2, (edge->h - fill->h) / 2, fill->w, fill->h};
  SDL_BlitSurface(fill, nullptr, edge, &at);
  SDL_FreeSurface(fill);
  return edge;
}

// The rectangle of a surface's visible pixels.
SDL_Rect InkBox(SDL_Surface* s) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      if (row[x * 4 + 3] > 16) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  }
  SDL_FreeSurface(rgba);
  if (x1 < 0) return {0, 0, s->w, s->h};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A glyph in its colour with a dark outline, its ink centred on a transparent square and filling
// 70% of it: the same look as the emoji decks' outlined drawings.
SDL_Surface* DrawGlyph(const fs::path& fontFile, const std::string& text, SDL_Color colour, int size, std::string& error) {
  const int outline = std::max(2, size / 40);
  const int target = size * 70 / 100;
  SDL_Surface* probe = RenderOutlined(fontFile, text, colour, size, outline, error);
  if (!probe) return nullptr;
  const SDL_Rect probeBox = InkBox(probe);
  SDL_FreeSurface(probe);
  const int points = std::max(8, size * target / std::max({1, probeBox.w, probeBox.h}));
  SDL_Surface* glyph = RenderOutlined(fontFile, text, colour, points, outline, error);
  if (!glyph) return nullptr;
  SDL_Rect box = InkBox(glyph);
  SDL_Surface* card = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(card, nullptr, SDL_MapRGBA(card->format, 0, 0, 0, 0));
  SDL_SetSurfaceBlendMode(glyph, SDL_BLENDMODE_BLEND);
  SDL_Rect at{(size - box.w) / 2, (size - box.h) / 2, box.w, box.h};
  SDL_BlitSurface(glyph, &box, card, &at);
  SDL_FreeSurface(glyph);
  return card;
}

// The motif centred on the card face, at 80% of the card.
SDL_Surface* OnFace(SDL_Surface* face, SDL_Surface* motif, int size) {
  SDL_Surface* card = SDL_ConvertSurfaceFormat(face, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_SetSurfaceBlendMode(motif, SDL_BLENDMODE_BLEND);
  const int inner = size * 80 / 100;
  SDL_Rect at{(size - inner) / 2, (size - inner) / 2, inner, inner};
  SDL_BlitScaled(motif, nullptr, card, &at);
  return card;
}

std::optional<std::string> ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The root element of an SVG document: its attributes and what it holds.
struct SvgParts {
  std::string viewBox;
  std::string inner;
};

std::optional<SvgParts> SplitSvg(const std::string& text) {
  const auto open = text.find("<svg");
  if (open == std::string::npos) return std::nullopt;
  const auto tagEnd = text.find('>', open);
  const auto close = text.rfind("</svg>");
  if (tagEnd == std::string::npos || close == std::string::npos || close < tagEnd) return std::nullopt;
  const std::string tag = text.substr(open, tagEnd - open);
  SvgParts parts;
  const auto vb = tag.find("viewBox=\"");
  if (vb != std::string::npos) {
    const auto start = vb + 9;
    parts.viewBox = tag.substr(start, tag.find('"', start) - start);
  }
  parts.inner = text.substr(tagEnd + 1, close - tagEnd - 1);
  return parts;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// The card as one SVG: the face filling it and the motif centred on 80 % of it, as OnFace draws.
std::optional<std::string> CardSvg(const std::string& faceText, const std::string& motifText, int size) {
  auto face = SplitSvg(faceText);
  auto motif = SplitSvg(motifText);
  if (!face || !motif) return std::nullopt;
  // The motif's names must not meet the face's.
  for (const char* prefix : {"id=\"", "url(#", "href=\"#"}) ReplaceAll(motif->inner, prefix, std::string(prefix) + "m-");
  const double inner = size * 0.8, at = (size - inner) / 2;
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << size << "\" height=\"" << size << "\" viewBox=\"0 0 "
      << size << " " << size << "\">\n"
      << "<svg x=\"0\" y=\"0\" width=\"" << size << "\" height=\"" << size << "\" viewBox=\"" << face->viewBox
      << "\" preserveAspectRatio=\"none\">" << face->inner << "</svg>\n"
      << "<svg x=\"" << at << "\" y=\"" << at << "\" width=\"" << inner << "\" height=\"" << inner << "\" viewBox=\""
      << motif->viewBox << "\" preserveAspectRatio=\"none\">" << motif->inner << "</svg>\n</svg>\n";
  return out.str();
}

bool WriteText(const fs::path& out, const std::string& text, std::string& error) {
  const fs::path temp = out.string() + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary);
    file << text;
    if (!file) {
      error = "cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, out, ec);
  if (ec) error = ec.message();
  return !ec;
}

int Deck(const fs::path& manifestFile, const fs::path& outDir, int size, const fs::path& svgDir, const fs::path& font,
         const fs::path& faceFile, bool vector) {
  SDL_Surface* face = LoadSvg(faceFile, size);
  const auto faceText = vector ? ReadText(faceFile) : std::nullopt;
  if (vector && !faceText) return Fail("cannot read " + faceFile.string());
  if (!face) return Fail(faceFile.string() + ": " + IMG_GetError());
  std::ifstream in(manifestFile);
  if (!in) return Fail("cannot read " + manifestFile.string());
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    return Fail(manifestFile.string() + ": " + e.what());
  }
  const auto& motifs = manifest.at("motifs");
  if (motifs.size() != kMotifs)
    return Fail(manifestFile.string() + ": a deck needs " + std::to_string(kMotifs) + " motifs, it has " + std::to_string(motifs.size()));
  const std::string source = manifest.value("source", "openmoji");
  for (std::size_t i = 0; i < motifs.size(); ++i) {
    const auto& motif = motifs[i];
    std::string error;
    SDL_Surface* picture = nullptr;
    if (source == "glyphs") {
      SDL_Color colour{};
      if (!ParseColour(motif.value("color", ""), colour)) return Fail(manifestFile.string() + ": motif " + std::to_string(i) + " needs a colour #RRGGBB");
      picture = DrawGlyph(font, motif.at("text").get<std::string>(), colour, size, error);
    } else {
      const bool inline_ = source == "shapes";
      const fs::path svg = inline_ ? manifestFile : svgDir / (motif.at("hex").get<std::string>() + ".svg");
      const std::string inlineText = inline_ ? motif.at("svg").get<std::string>() : std::string();
      picture = inline_ ? LoadSvgText(inlineText, size) : LoadSvg(svg, size);
      if (!picture) error = svg.string() + ": " + IMG_GetError();
      if (picture && vector) {
        const auto motifText = inline_ ? std::optional<std::string>(inlineText) : ReadText(svg);
        const auto card = motifText ? CardSvg(*faceText, *motifText, size) : std::nullopt;
        if (!card) {
          SDL_FreeSurface(picture);
          SDL_FreeSurface(face);
          return Fail(svg.string() + ": not an SVG document this tool can place on a card");
        }
        fs::create_directories(outDir);
        if (!WriteText(outDir / (std::to_string(i) + ".svg"), *card, error)) {
          SDL_FreeSurface(picture);
          SDL_FreeSurface(face);
          return Fail(error);
        }
      }
    }
    if (!picture) {
      SDL_FreeSurface(face);
      return Fail(manifestFile.string() + ": motif " + std::to_string(i) + ": " + error);
    }
    SDL_Surface* card = OnFace(face, picture, size);
    SDL_FreeSurface(picture);
    const bool saved = Save(card, outDir / (std::to_string(i) + ".png"), error);
    SDL_FreeSurface(card);
    if (!saved) {
      SDL_FreeSurface(face);
      return Fail(error);
    }
  }
  SDL_FreeSurface(face);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (TTF_Init() != 0) return Fail(TTF_GetError());
  int code = 0;
  if (args.size() >= 3 && args[0] == "svg") {
    const int size = args.size() >= 4 ? std::atoi(args[3].c_str()) : 0;
    SDL_Surface* picture = LoadSvg(args[1], size);
    if (!picture) {
      code = Fail(args[1] + ": " + IMG_GetError());
    } else {
      std::string error;
      if (!Save(picture, args[2], error)) code = Fail(args[2] + ": " + error);
      SDL_FreeSurface(picture);
    }
  } else if ((args.size() == 10 || (args.size() == 11 && args[10] == "--vector")) && args[0] == "deck" &&
             args[4] == "--svg-dir" && args[6] == "--font" && args[8] == "--face") {
    code = Deck(args[1], args[2], std::atoi(args[3].c_str()), args[5], args[7], args[9], args.size() == 11);
  } else {
    code = Fail("usage: memoria-rasterize svg IN.svg OUT.png [SIZE] | deck MANIFEST OUT_DIR SIZE --svg-dir DIR --font FONT --face FACE.svg [--vector]");
  }
  TTF_Quit();
  return code;
}
