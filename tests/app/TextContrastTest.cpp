// Every screen in windows of six common sizes, portrait and landscape. Every text is readable:
// its colour against what is drawn under it, measured from the pixels (the game's own pictures
// and panels, drawn by the window backend offscreen), has a contrast of at least 4.5:1. And the
// screen is laid out: no text (as its letters fall, wrapped as the backend wraps them) and no
// control outside the window or outside its panel, no two of them overlapping, none over the
// cards, every control at least 40 pixels in its smaller side, and in a window of 16:9 or wider
// no panel drawn shrunk to fit (a phone's layout). The games that are played to their end must
// reach their end panel. With MEMORIA_SCREEN_SHOTS set
// to a folder, each screen is also saved there as a PNG, to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <SDL_ttf.h>
#include <string>
#include <vector>

#include "app/EmbeddedServices.h"
#include "app/GameApp.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "common/Accessibility.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "menus/Logros.h"
#include "menus/MenuManager.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/sdl/TextRenderer.h"
#include "ui/Kit.h"
#include "modes/LevelControllerBase.h"
#include "online/FriendScreens.h"
#include "platform/services/Services.h"
#include "platform/sdl/SdlBackend.h"
#include "support/SdlSupport.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

// Relative luminance of an sRGB colour (0..1 channels).
double Luminance(double r, double g, double b) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

TEST(ContrastTest, RatioOfKnownPairs) {
  EXPECT_NEAR(Contrast(Luminance(1, 1, 1), Luminance(0, 0, 0)), 21.0, 0.01);
  EXPECT_NEAR(Contrast(Luminance(1, 1, 1), Luminance(0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0)), 4.48, 0.01);
}

struct Screen {
  const char* name;
  const char* scene;
  SceneParam::Map params;
  bool pause = false;  // the back key opens the game's pause panel
  bool win = false;    // the board is played to its end first
  // Settings on while the screen shows: large cards (sizes that cannot be picked) and the
  // high-contrast look.
  bool grandes = false, contraste = false;
  // A button pressed once the screen is up (a panel of the menu), by object path.
  const char* open = nullptr;
  // Then done to the screen, as a player would bring it into the state to check.
  std::function<void(Engine&)> act = nullptr;
  // The online match ends at once, a win over a person who asks for a rematch: the results
  // with their button and rematch line.
  bool onlineEnd = false;
};

// The server's side of a friend's match as the lobby's screens need it: a create answered with
// code K7MQ2D (or held unanswered) and every join refused; the rest goes to the embedded store.
class FriendServerStandIn : public IDocumentStore {
 public:
  FriendServerStandIn(std::shared_ptr<IDocumentStore> inner, bool answer) : inner_(std::move(inner)), answer_(answer) {}
  void Set(const std::string& path, DocFields fields, Done done) override { inner_->Set(path, std::move(fields), std::move(done)); }
  void Update(const std::string& path, DocFields fields, Done done) override { inner_->Update(path, std::move(fields), std::move(done)); }
  void Delete(const std::string& path, Done done) override { inner_->Delete(path, std::move(done)); }
  void Get(const std::string& path, std::function<void(DocResult, DocSnapshot)> done) override { inner_->Get(path, std::move(done)); }
  void Query(const std::string& collection, const std::string& field, DocValue value, int limit,
             std::function<void(DocResult, std::vector<DocSnapshot>)> done) override {
    inner_->Query(collection, field, std::move(value), limit, std::move(done));
  }
  struct Silent : IListenerRegistration {
    void Remove() override {}
  };
  std::unique_ptr<IListenerRegistration> Listen(const std::string& path, std::function<void(const DocSnapshot&)> onSnapshot) override {
    if (path.rfind("private/", 0) == 0) return std::make_unique<Silent>();  // nobody comes
    return inner_->Listen(path, std::move(onSnapshot));
  }
  void RunTransaction(std::function<bool(IDocTransaction&)> body, Done done) override { inner_->RunTransaction(std::move(body), std::move(done)); }
  bool PrivateMatches() const override { return true; }
  void PrivateCreate(std::int32_t, DocDone done) override {
    if (!answer_) return held_.push_back(std::move(done));
    done({}, {"private/K7MQ2D", true, 1,
              {{"PlayerID", std::string("me")}, {"Match", false}, {"Timestamp", DocTimestamp{1'000'000}},
               {"Expires", DocTimestamp{301'000'000}}}});
  }
  void PrivateJoin(const std::string&, std::int32_t, DocDone done) override {
    done({DocStatus::Denied, "private.match: no such match"}, {});
  }
  void PrivateCancel(const std::string&, Done) override {}

 private:
  std::shared_ptr<IDocumentStore> inner_;
  bool answer_;
  std::vector<DocDone> held_;
};

// Puts the stand-in in the embedded store's place (once) and does `then` to the friend lobby.
std::function<void(Engine&)> WithFriendServer(bool answer, std::function<void(MenuAmigo&)> then) {
  return [answer, then](Engine& engine) {
    std::shared_ptr<IDocumentStore> inner = DatabaseAPI::Store();
    if (!inner) inner = std::make_shared<EmbeddedDocumentStore>();
    DatabaseAPI::SetDefaultInstance(std::make_shared<FriendServerStandIn>(inner, answer), &engine.mainThread());
    MenuAmigo* amigo = engine.FindObjectOfType<MenuAmigo>();
    ASSERT_TRUE(amigo) << "no friend lobby";
    then(*amigo);
  };
}

struct Size {
  int width, height;
};

std::string Encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

float Across(TextAlign a) {
  switch (a) {
    case TextAlign::UpperLeft: case TextAlign::MiddleLeft: case TextAlign::LowerLeft: return 0;
    case TextAlign::UpperRight: case TextAlign::MiddleRight: case TextAlign::LowerRight: return 1;
    default: return 0.5f;
  }
}
float Down(TextAlign a) {  // from the top
  switch (a) {
    case TextAlign::UpperLeft: case TextAlign::UpperCenter: case TextAlign::UpperRight: return 0;
    case TextAlign::LowerLeft: case TextAlign::LowerCenter: case TextAlign::LowerRight: return 1;
    default: return 0.5f;
  }
}

// Where a text's letters fall: its lines wrapped at its rectangle's width as the window backend
// wraps them, each as wide as the font makes it, the block placed by the text's alignment.
class Letters {
 public:
  explicit Letters(std::filesystem::path fonts) : fonts_(std::move(fonts)) {
    if (!TTF_WasInit()) TTF_Init();
  }
  ~Letters() {
    for (auto& [key, font] : fonts_open_) TTF_CloseFont(font);
  }
  Letters(const Letters&) = delete;
  Letters& operator=(const Letters&) = delete;

  // The letters' box in screen pixels (origin bottom-left); the rectangle itself without a font.
  Rect Box(const std::string& text, Rect rect, float px, bool bold, TextAlign align) {
    TTF_Font* font = Font(bold, std::max(1, static_cast<int>(std::lround(px))));
    if (!font) return rect;
    const auto measure = [&](const std::u32string& run) {
      int w = 0, h = 0;
      TTF_SizeUTF8(font, Encode(run).c_str(), &w, &h);
      return static_cast<float>(w);
    };
    const auto lines = sdl::WrapLines(sdl::DecodeUtf8(text), rect.width, measure);
    float width = 0;
    for (const auto& line : lines) width = std::max(width, measure(line));
    const float skip = static_cast<float>(TTF_FontLineSkip(font));
    // The last line counts to its letters' foot, not to the next line's top.
    const float height = skip * static_cast<float>(lines.size()) - (skip - static_cast<float>(TTF_FontHeight(font)));
    const float left = rect.x + (rect.width - width) * Across(align);
    const float top = rect.yMax() - (rect.height - skip * static_cast<float>(lines.size())) * Down(align);
    return {left, top - height, width, height};
  }

 private:
  TTF_Font* Font(bool bold, int px) {
    const auto key = std::make_pair(bold, px);
    if (auto it = fonts_open_.find(key); it != fonts_open_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont((fonts_ / (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf")).c_str(), px);
    fonts_open_[key] = f;
    return f;
  }
  std::filesystem::path fonts_;
  std::map<std::pair<bool, int>, TTF_Font*> fonts_open_;
};

bool Inside(const Rect& in, const Rect& out, float slack = 1) {
  return in.x >= out.x - slack && in.y >= out.y - slack && in.xMax() <= out.xMax() + slack && in.yMax() <= out.yMax() + slack;
}
// Overlapping by more than a couple of pixels each way.
bool Overlap(const Rect& a, const Rect& b) {
  constexpr float e = 2;
  return a.x < b.xMax() - e && b.x < a.xMax() - e && a.y < b.yMax() - e && b.y < a.yMax() - e;
}
std::string Describe(const Rect& r) {
  char line[96];
  std::snprintf(line, sizeof line, "[%.0f,%.0f %.0fx%.0f]", r.x, r.y, r.width, r.height);
  return line;
}
std::string PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const Transform* t = o.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
  return path;
}

struct TextContrastTest : ::testing::TestWithParam<Size> {
  std::filesystem::path data = testing::MakeTempDir();
  Logger log;
  std::unique_ptr<SdlBackend> backend;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    SdlOptions sdl;
    sdl.width = GetParam().width;
    sdl.height = GetParam().height;
    sdl.softwareRenderer = true;
    sdl.manualClock = true;
    sdl.frameRate = 0;
    sdl.fontFolder = testing::AssetsDir() / "Fonts";
    log.SetMinimumLevel(LogLevel::Error);
    std::string error;
    backend = SdlBackend::Create(sdl, log, error);
    ASSERT_TRUE(backend) << error;
    EngineOptions options;
    options.dataFolder = data;
    options.resourceRoots = {testing::AssetsDir()};
    options.seed = 7;
    engine = std::make_unique<Engine>(*backend, options);
    engine->log().SetMinimumLevel(LogLevel::Error);
    backend->SetLogger(engine->log());
    InstallEmbeddedServices(*engine);
    RegisterScenes(*engine);
  }
  // The friend screens' stand-in store is the process's default until here.
  void TearDown() override { DatabaseAPI::SetDefaultInstance(nullptr, nullptr); }

  // Plays every pair of the board on screen, as a player who knows where they are, once the
  // board takes touches (the two players' game counts down first).
  void PlayBoard() {
    auto active = [this] {
      LevelControllerBase* level = engine->FindObjectOfType<LevelControllerBase>();
      TableroFichas* board = level ? level->tablero.get() : nullptr;
      return board && board->Estado == enmEstadoTablero::Activo;
    };
    for (int frame = 0; frame < 600 && !active(); ++frame) Run(1.0 / 60);
    for (int guard = 0; guard < 200; ++guard) {
      LevelControllerBase* level = engine->FindObjectOfType<LevelControllerBase>();
      TableroFichas* board = level ? level->tablero.get() : nullptr;
      if (!board || board->Estado != enmEstadoTablero::Activo) return;
      MemoryCard* first = nullptr;
      MemoryCard* second = nullptr;
      for (int f = 0; f < board->CantidadFilas() && !second; ++f)
        for (int c = 0; c < board->CantidadColumnas() && !second; ++c) {
          MemoryCard* card = board->Carta(f, c);
          if (!card || card->matchFound || card->isTurned) continue;
          if (!first) first = card;
          else if (card->codigo == first->codigo) second = card;
        }
      if (!second) return;
      board->SeleccionarCarta(first->fila, first->columna, 1);
      Run(0.3);
      board->SeleccionarCarta(second->fila, second->columna, 2);
      Run(0.8);
    }
  }

  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      backend->AdvanceClock(1.0 / 60);
      engine->Frame();
    }
  }

  // What is wrong with the layout of the screen on show (see the top of the file).
  std::vector<std::string> LayoutFaults(const std::string& screen) {
    std::vector<std::string> faults;
    const Vec2 size = engine->screenSize();
    const Rect window{0, 0, size.x, size.y};
    // With a panel open, what lies under its dim is out of play: only the top panel counts.
    GameObject* top = nullptr;
    for (Graphic* g : EventSystem::GraphicsInDrawOrder(*engine))
      if (g->gameObject().name() == "Fondo")
        if (Transform* root = g->transform().parent(); root && root->gameObject().GetComponent<ui::PanelEntrance>())
          top = &root->gameObject();
    auto counts = [&](GameObject& o) { return !top || o.transform().IsChildOf(top->transform()); };
    // Inside a scrolled list only what its view shows whole is on the screen.
    auto clipped = [&](GameObject& o, const Rect& r) {
      for (Transform* t = o.transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<ScrollRect>())
          if (auto* view = t->gameObject().GetComponent<RectTransform>()) return !Inside(r, view->ScreenRect());
      return false;
    };
    auto panelOf = [](GameObject& o) -> RectTransform* {
      for (Transform* t = o.transform().parent(); t; t = t->parent())
        if (t->gameObject().name() == "Panel" && t->gameObject().GetComponent<Image>())
          return t->gameObject().GetComponent<RectTransform>();
      return nullptr;
    };
    struct Piece {
      GameObject* object;
      Rect box;
      bool control;
    };
    std::vector<Piece> pieces;
    Letters& letters = Fonts();
    for (Graphic* g : EventSystem::GraphicsInDrawOrder(*engine)) {
      auto* text = dynamic_cast<Text*>(g);
      if (!text || text->text.empty() || text->color.a < 0.5f || !counts(text->gameObject())) continue;
      const RectTransform* rt = text->rectTransform();
      if (!rt) continue;
      const float px = text->fontSize * std::fabs(rt->ScreenScale().y);
      if (px < 1) continue;  // popping in from nothing
      const Rect box = letters.Box(text->text, rt->ScreenRect(), px, text->bold, text->alignment);
      if (clipped(text->gameObject(), box)) continue;
      pieces.push_back({&text->gameObject(), box, false});
    }
    for (Selectable* s : EventSystem::Reachable(*engine)) {
      if (!counts(s->gameObject())) continue;
      const Rect r = s->gameObject().GetComponent<RectTransform>()->ScreenRect();
      if (clipped(s->gameObject(), r)) continue;
      pieces.push_back({&s->gameObject(), r, true});
      if (std::min(r.width, r.height) < 40 - 0.01f)
        faults.push_back(screen + ": control " + PathOf(s->gameObject()) + " is " + Describe(r) + ", under 40 px");
    }
    // In a window of 16:9 or wider every panel is laid out for it: one drawn smaller to fit is a
    // phone's panel, its words smaller than the rest of the game's.
    if (size.x * 9 >= size.y * 16 - 1)
      for (ui::PanelFit* fit : engine->FindObjectsOfType<ui::PanelFit>())
        if (RectTransform* panel = fit->panel.get(); panel && panel->transform().localScale().x < 0.999f)
          faults.push_back(screen + ": panel " + PathOf(panel->gameObject()) + " " + Describe(panel->ScreenRect()) +
                           " is drawn at " + std::to_string(panel->transform().localScale().x) + " of its size to fit the window");
    // The cards as drawn, when no panel covers them and no countdown is meant to lie over them.
    std::vector<Rect> cards;
    if (!top)
      for (const DrawItem& item : engine->lastFrame().items)
        if (item.kind == DrawItem::Kind::Quad && item.quad.debugName.rfind("Carta_", 0) == 0) {
          float x0 = item.quad.corners[0].x, x1 = x0, y0 = item.quad.corners[0].y, y1 = y0;
          for (const Vec2& p : item.quad.corners)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
          cards.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const Piece& a = pieces[i];
      const std::string what = (a.control ? "control " : "text ") + PathOf(*a.object);
      if (!Inside(a.box, window)) faults.push_back(screen + ": " + what + " " + Describe(a.box) + " leaves the window");
      if (RectTransform* panel = panelOf(*a.object); panel && !Inside(a.box, panel->ScreenRect()))
        faults.push_back(screen + ": " + what + " " + Describe(a.box) + " leaves its panel " + Describe(panel->ScreenRect()));
      bool overCountdown = false;
      for (Transform* t = a.object->transform().parent(); t; t = t->parent()) overCountdown |= t->gameObject().name() == "ContadorPanel";
      for (const Rect& c : cards)
        if (!overCountdown && Overlap(a.box, c)) {
          faults.push_back(screen + ": " + what + " " + Describe(a.box) + " lies over a card " + Describe(c));
          break;
        }
      for (std::size_t j = i + 1; j < pieces.size(); ++j) {
        const Piece& b = pieces[j];
        if (a.object->transform().IsChildOf(b.object->transform()) || b.object->transform().IsChildOf(a.object->transform())) continue;
        if (Overlap(a.box, b.box))
          faults.push_back(screen + ": " + what + " " + Describe(a.box) + " overlaps " + (b.control ? "control " : "text ") +
                           PathOf(*b.object) + " " + Describe(b.box));
      }
    }
    return faults;
  }

  Letters& Fonts() {
    if (!letters_) letters_ = std::make_unique<Letters>(testing::AssetsDir() / "Fonts");
    return *letters_;
  }
  std::unique_ptr<Letters> letters_;

  // The texts of the frame on screen whose contrast with what lies under them is below 4.5.
  std::vector<std::string> PoorTexts(const std::string& screen, int& measured, std::vector<std::string>* seen = nullptr) {
    std::vector<std::string> poor;
    const DrawList frame = engine->lastFrame();
    for (std::size_t i = 0; i < frame.items.size(); ++i) {
      const DrawItem& item = frame.items[i];
      if (item.kind != DrawItem::Kind::Text || item.text.color.a < 0.5f) continue;
      const Rect r = item.text.rect;
      const int x0 = std::max(0, static_cast<int>(r.x)), x1 = std::min(static_cast<int>(frame.screenSize.x), static_cast<int>(r.xMax()));
      const int y0 = std::max(0, static_cast<int>(frame.screenSize.y - r.yMax())),
                y1 = std::min(static_cast<int>(frame.screenSize.y), static_cast<int>(frame.screenSize.y - r.y));
      if (x1 - x0 < 2 || y1 - y0 < 2) continue;  // off screen
      // What is drawn under the text: the frame up to it.
      DrawList under = frame;
      under.items.resize(i);
      backend->Present(under);
      const auto pixels = backend->ReadScreen();
      if (!pixels) {
        ADD_FAILURE() << screen << ": the screen could not be read";
        break;
      }
      std::vector<std::array<double, 4>> samples;  // luminance first, then the colour
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const auto p = pixels->At(x, y);
          const double rr = p.r / 255.0, gg = p.g / 255.0, bb = p.b / 255.0;
          samples.push_back({Luminance(rr, gg, bb), rr, gg, bb});
        }
      // The background is what most of the box shows: its median by luminance.
      std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
      const auto& bg = samples[samples.size() / 2];
      const Color c = item.text.color;
      const double a = c.a;
      const double text = Luminance(c.r * a + bg[1] * (1 - a), c.g * a + bg[2] * (1 - a), c.b * a + bg[3] * (1 - a));
      const double ratio = Contrast(text, bg[0]);
      ++measured;
      if (seen) seen->push_back(item.text.text);
      if (ratio < 4.5) {
        char line[256];
        std::snprintf(line, sizeof line, "%s: \"%s\" (%s) %.2f:1, text #%02X%02X%02X at %.0f%% over #%02X%02X%02X", screen.c_str(),
                      item.text.text.c_str(), item.text.debugName.c_str(), ratio, static_cast<int>(std::lround(c.r * 255)),
                      static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)), a * 100,
                      static_cast<int>(std::lround(bg[1] * 255)), static_cast<int>(std::lround(bg[2] * 255)),
                      static_cast<int>(std::lround(bg[3] * 255)));
        poor.push_back(line);
      }
    }
    backend->Present(frame);
    return poor;
  }
};

TEST_P(TextContrastTest, EveryScreenIsLaidOutAndEveryTextHasAContrastOfAtLeastFourAndAHalf) {
  using P = SceneParam;
  const Screen screens[] = {
      {"main menu", "Menu", {}},
      {"main menu after the first run", "Menu", {}},
      {"settings", "Menu", {}, false, false, false, false, "MainCanvas/btnAjustes"},
      {"trophies", "Menu", {}, false, false, false, false, "MainCanvas/btnLogros"},
      {"statistics", "Menu", {}, false, false, false, false, "MainCanvas/btnEstadisticas"},
      {"level ladder", "Menu_Niveles", {}},
      {"deck choice", "M_Deck", {}},
      {"board size choice", "M_Nivel", {}},
      {"two players' board size", "M_Nivel_Multi", {}},
      {"ladder level", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kNormal}}},
      {"ladder level paused", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kNormal}}, true},
      {"ladder level won", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kNormal}}, false, true},
      {"quick game", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kRapido}}},
      {"quick game won", "Progresivo", {{P::kNivel, "1"}, {P::kTipoJuego, P::kRapido}}, false, true},
      {"two players", "JuegoMultijugador", {{P::kNivel, "1"}, {P::kTipoJuego, P::kVs}}},
      {"two players paused", "JuegoMultijugador", {{P::kNivel, "1"}, {P::kTipoJuego, P::kVs}}, true},
      {"two players' end", "JuegoMultijugador", {{P::kNivel, "1"}, {P::kTipoJuego, P::kVs}}, false, true},
      {"online lobby", "JuegoOnline_Menu", {}},
      {"online results", "JuegoOnline", {}, false, false, false, false, nullptr, nullptr, true},
      {"play with a friend without a server", "JuegoOnline_Menu", {}, false, false, false, false, "MainCanvas/btnAmigo"},
      // The search panel, here waiting for the friend's deal (nobody deals: it stays up).
      {"online match with a friend, starting", "JuegoOnline",
       {{FriendMatchParams::kGame, "0f3c9a2e-5b7d-4e1f-8a6c-2d9b7e4f1a3c"}, {FriendMatchParams::kOpponent, "friend"},
        {FriendMatchParams::kNumber, "0"}, {FriendMatchParams::kCharacter, "3"}}},
      {"play with a friend: create or join", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(true, [](MenuAmigo& m) {
         m.AbrirUnirse();
         m.CerrarUnirse();  // back to the choice
       })},
      {"play with a friend: creating", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(false, [](MenuAmigo& m) { m.CrearPartida(); })},
      {"play with a friend: waiting with the code", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(true, [](MenuAmigo& m) { m.CrearPartida(); })},
      // Started with ./play.sh --host: the address for the friend's game, or why there is none.
      {"play with a friend: waiting, served by this computer", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(true, [](MenuAmigo& m) {
         ServicesOf(m.engine()).house = {"http://192.168.178.124:8765", false};
         m.CrearPartida();
       })},
      {"play with a friend: waiting, served to this computer only", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(true, [](MenuAmigo& m) {
         ServicesOf(m.engine()).house = {"http://127.0.0.1:8765", true};
         m.CrearPartida();
       })},
      {"play with a friend: typing the code", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(true, [](MenuAmigo& m) {
         m.AbrirUnirse();
         for (char c : std::string("K7MQ")) m.Tecla(c);
       })},
      {"play with a friend: no such match", "JuegoOnline_Menu", {}, false, false, false, false, nullptr,
       WithFriendServer(true, [](MenuAmigo& m) {
         m.AbrirUnirse();
         for (char c : std::string("K7MQ2E")) m.Tecla(c);
         m.Aceptar();
       })},
      {"board size choice with large cards", "M_Nivel", {}, false, false, true},
      {"board size choice with large cards in high contrast", "M_Nivel", {}, false, false, true, true},
      {"two players' board size in high contrast", "M_Nivel_Multi", {}, false, false, false, true},
  };
  std::vector<std::string> poor, layout;
  int measured = 0;
  for (const Screen& s : screens) {
    engine->prefs().SetInt(Accessibility::kCartasGrandes, s.grandes ? 1 : 0);
    engine->prefs().SetInt(Accessibility::kAltoContraste, s.contraste ? 1 : 0);
    // The online match needs its document store (the app installs it as it starts playing).
    if (s.onlineEnd) DatabaseAPI::SetDefaultInstance(std::make_shared<EmbeddedDocumentStore>(), &engine->mainThread());
    SceneParam::LoadScene(*engine, s.scene, s.params);
    Run(s.pause ? 5 : 3);  // the two players' opening words take the back key for themselves
    if (s.win) {
      PlayBoard();
      Run(3);
      LevelControllerBase* level = engine->FindObjectOfType<LevelControllerBase>();
      GameObject* end = level ? level->GameOverUI.get() : nullptr;
      EXPECT_TRUE(end && end->activeInHierarchy()) << s.name << ": the game did not reach its end panel";
    }
    if (s.onlineEnd) {
      LevelManagerVsOnline* lm = engine->FindObjectOfType<LevelManagerVsOnline>();
      EXPECT_TRUE(lm) << s.name << ": in " << engine->scenes().activeSceneName();
      if (lm) {
        lm->screens.Search(false);
        lm->SetOpponentIsPersonForTesting();
        lm->FinTableroError(true, 1);
        lm->RevanchaCambio.Invoke(rematch::Vista::RivalPide);
      }
      Run(2.5);
    }
    if (s.pause) {
      backend->InjectBack();
      Run(1.5);
    }
    if (s.open) {
      GameObject* button = engine->Find(s.open);
      Selectable* control = button ? button->GetComponent<Selectable>() : nullptr;
      EXPECT_TRUE(control) << s.name << ": no " << s.open;
      if (control) control->OnClick();
      Run(1.5);
      // Without a signed-in account the trophies button only asks to sign in: the panel is
      // opened as the button does once the account is there.
      if (std::string(s.open) == "MainCanvas/btnLogros")
        if (MenuManager* menu = engine->FindObjectOfType<MenuManager>(); menu && menu->PanelLogros) {
          menu->PanelLogros->Show();
          Run(1.5);
        }
    }
    if (s.act) {
      s.act(*engine);
      Run(1.5);
    }
    const int before = measured;
    std::vector<std::string> seen;
    for (auto& line : PoorTexts(s.name, measured, &seen)) poor.push_back(std::move(line));
    for (auto& line : LayoutFaults(s.name)) layout.push_back(std::move(line));
    if (const char* shots = std::getenv("MEMORIA_SCREEN_SHOTS")) {
      std::string name = s.name;
      std::replace(name.begin(), name.end(), ' ', '-');
      std::replace(name.begin(), name.end(), '\'', '-');
      std::string error;
      backend->SaveScreenshot(std::filesystem::path(shots) /
                                  (std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "-" + name + ".png"),
                              error);
    }
    EXPECT_GT(measured, before) << s.name << ": no text measured (the screen did not open?)";
    if (s.onlineEnd) {
      engine->scenes().LoadScene("Menu");
      Run(0.1);
      DatabaseAPI::SetDefaultInstance(nullptr, nullptr);
    }
    // The sizes that cannot be picked are measured too: they must not be faint.
    if (s.grandes) {
      // Named across by up as the board is drawn: lying down or standing.
      for (auto [standing, lying] : {std::pair{"6 x 8", "8 x 6"}, std::pair{"8 x 9", "9 x 8"}}) {
        const bool found = std::find(seen.begin(), seen.end(), standing) != seen.end() ||
                           std::find(seen.begin(), seen.end(), lying) != seen.end();
        EXPECT_TRUE(found) << s.name << ": \"" << standing << "\" not measured";
      }
    }
  }
  std::string report;
  for (const auto& line : poor) report += "\n  " + line;
  EXPECT_TRUE(poor.empty()) << poor.size() << " of " << measured << " texts below 4.5:1:" << report;
  std::string faults;
  for (const auto& line : layout) faults += "\n  " + line;
  EXPECT_TRUE(layout.empty()) << layout.size() << " faults of layout:" << faults;
}

INSTANTIATE_TEST_SUITE_P(Windows, TextContrastTest,
                         ::testing::Values(Size{800, 600}, Size{1366, 768}, Size{1920, 1080}, Size{2560, 1440}, Size{540, 960},
                                           Size{1080, 1920}),
                         [](const ::testing::TestParamInfo<Size>& p) {
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

}  // namespace
}  // namespace memoria
