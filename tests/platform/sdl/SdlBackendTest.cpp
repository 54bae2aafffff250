#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "support/SdlSupport.h"
#include "engine/Audio.h"
#include "platform/sdl/SdlAudio.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/sdl/VectorPictures.h"
#include "support/TempDir.h"

namespace memoria {
namespace {

constexpr Color kClear = Color::Hex(0x23306F);

bool Near(Capture::Pixel p, Color c, int tolerance = 6) {
  const auto close = [&](std::uint8_t v, float f) { return std::abs(static_cast<int>(v) - static_cast<int>(std::lround(f * 255))) <= tolerance; };
  return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
}

// A pixel given in the engine's coordinates (origin bottom-left).
Capture::Pixel AtScreen(const Capture& c, float x, float y) {
  return c.At(static_cast<int>(x), c.height - 1 - static_cast<int>(y));
}

DrawItem Quad(Rect r, Color color, TextureId texture = 0) {
  DrawItem item;
  item.quad.corners[0] = {r.x, r.y};
  item.quad.corners[1] = {r.xMax(), r.y};
  item.quad.corners[2] = {r.xMax(), r.yMax()};
  item.quad.corners[3] = {r.x, r.yMax()};
  item.quad.color = color;
  item.quad.texture = texture;
  return item;
}

DrawItem Label(Rect r, std::string text, Color color) {
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.text.rect = r;
  item.text.text = std::move(text);
  item.text.fontSize = 60;
  item.text.bold = true;
  item.text.color = color;
  return item;
}

// A PNG made of the given pixels (RGBA, rows top to bottom).
void WritePng(const std::filesystem::path& file, int w, int h, const std::function<SDL_Color(int, int)>& pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const SDL_Color c = pixel(x, y);
      static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
    }
  ASSERT_EQ(IMG_SavePNG(s, file.string().c_str()), 0);
  SDL_FreeSurface(s);
}

// Mono 16-bit PCM of a quiet tone.
void WriteWav(const std::filesystem::path& file, double seconds, int rate) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::ofstream out(file, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + frames * 2);
  out.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(1), u32(static_cast<std::uint32_t>(rate)), u32(static_cast<std::uint32_t>(rate) * 2), u16(2), u16(16);
  out.write("data", 4);
  u32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>((i % 100) * 40 - 2000)));
}

struct SdlBackendTest : ::testing::Test {
  std::filesystem::path folder = testing::MakeTempDir();
  Logger log;
  LogCapture capture{log};
  std::unique_ptr<SdlBackend> backend;

  void Open(SdlOptions options = {}) {
    options.softwareRenderer = true;
    options.manualClock = true;
    options.frameRate = 0;
    if (options.fontFolder.empty()) options.fontFolder = testing::AssetsDir() / "Fonts";
    std::string error;
    backend = SdlBackend::Create(options, log, error);
    ASSERT_TRUE(backend) << error;
  }

  DrawList Frame(std::vector<DrawItem> items) {
    DrawList list;
    list.clearColor = kClear;
    list.screenSize = backend->ScreenSize();
    list.items = std::move(items);
    return list;
  }
  // Half dark, half light across the diagonal, from its SVG beside a 16-pixel bitmap: stairs
  // of 16 when the bitmap is shown at 256.
  std::optional<TextureInfo> DiagonalPicture() {
    std::ofstream(folder / "diagonal.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
    <rect width="16" height="16" fill="#ffffff"/><path d="M0 0L16 16H0z" fill="#000000"/></svg>)";
    WritePng(folder / "diagonal.png", 16, 16,
             [](int x, int y) { return y > x ? SDL_Color{0, 0, 0, 255} : SDL_Color{255, 255, 255, 255}; });
    return backend->LoadTexture(folder / "diagonal.png");
  }
  Capture Show(std::vector<DrawItem> items) {
    backend->Present(Frame(std::move(items)));
    auto c = backend->CaptureFrame();
    EXPECT_TRUE(c);
    return c ? *c : Capture{};
  }
};

TEST_F(SdlBackendTest, TintedQuadLandsWhereItShould) {
  Open();
  ASSERT_EQ(backend->ScreenSize(), (Vec2{540, 960}));
  const Color red = Color::Hex(0xEB5757);
  const Capture c = Show({Quad({100, 200, 100, 100}, red)});
  EXPECT_TRUE(Near(AtScreen(c, 150, 250), red));
  EXPECT_TRUE(Near(AtScreen(c, 101, 201), red));
  EXPECT_TRUE(Near(AtScreen(c, 98, 250), kClear));
  EXPECT_TRUE(Near(AtScreen(c, 150, 302), kClear));
  // y grows upwards: the same numbers read from the top hit the background.
  EXPECT_TRUE(Near(c.At(150, 250), kClear));
}

TEST_F(SdlBackendTest, PictureIsTintedAndTurnedWithItsCorners) {
  Open();
  // Left half opaque white, right half transparent.
  WritePng(folder / "half.png", 64, 32, [](int x, int) { return x < 32 ? SDL_Color{255, 255, 255, 255} : SDL_Color{0, 0, 0, 0}; });
  const auto texture = backend->LoadTexture(folder / "half.png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 64);
  EXPECT_EQ(texture->height, 32);
  // A quarter turn anticlockwise: the picture's left edge lies along the bottom.
  DrawItem item = Quad({}, Color::Hex(0x43A047), texture->id);
  item.quad.corners[0] = {300, 100};
  item.quad.corners[1] = {300, 300};
  item.quad.corners[2] = {200, 300};
  item.quad.corners[3] = {200, 100};
  const Capture c = Show({item});
  EXPECT_TRUE(Near(AtScreen(c, 230, 150), Color::Hex(0x43A047)));  // the white half, tinted green
  EXPECT_TRUE(Near(AtScreen(c, 270, 150), Color::Hex(0x43A047)));
  EXPECT_TRUE(Near(AtScreen(c, 230, 250), kClear));                 // the transparent half
  EXPECT_TRUE(Near(AtScreen(c, 270, 250), kClear));
}

TEST_F(SdlBackendTest, FilledImageOfASceneShowsItsFilledPart) {
  Open();
  Engine engine(*backend, EngineOptions{folder / "data", {folder}, 1});
  WritePng(folder / "white.png", 16, 16, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
  engine.scenes().Register("Test", {[](Engine& e) {
                                       GameObject* cam = e.CreateObject("Main Camera");
                                       cam->SetTag("MainCamera");
                                       cam->AddComponent<Camera>()->backgroundColor = kClear;
                                       GameObject* canvas = e.CreateObject("MainCanvas");
                                       canvas->AddComponent<RectTransform>();
                                       canvas->AddComponent<Canvas>();
                                       GameObject* bar = e.CreateObject("Barra", &canvas->transform());
                                       bar->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {800, 200});
                                       Image* image = bar->AddComponent<Image>();
                                       image->sprite = e.resources().LoadSprite("white");
                                       image->color = Color::Hex(0xF2C94C);
                                       image->type = Image::Type::Filled;
                                       image->fillAmount = 0.5f;
                                     },
                                     {}});
  engine.scenes().Open("Test");
  engine.Frame();
  const auto c = backend->CaptureFrame();
  ASSERT_TRUE(c);
  // 800 x 200 reference pixels at half scale: x 70..470, y 430..530; the left half is shown.
  EXPECT_TRUE(Near(AtScreen(*c, 120, 480), Color::Hex(0xF2C94C)));
  EXPECT_TRUE(Near(AtScreen(*c, 260, 480), Color::Hex(0xF2C94C)));
  EXPECT_TRUE(Near(AtScreen(*c, 280, 480), kClear));
  EXPECT_TRUE(Near(AtScreen(*c, 120, 540), kClear));
}

TEST_F(SdlBackendTest, UnchangedFramesAreNotDrawnAgain) {
  Open();
  Engine engine(*backend, EngineOptions{folder / "data", {}, 1});
  engine.scenes().Register("Still", {[](Engine& e) { e.CreateObject("Main Camera")->AddComponent<Camera>(); }, {}});
  engine.scenes().Open("Still");
  for (int i = 0; i < 5; ++i) {
    backend->AdvanceClock(1.0 / 60);
    engine.Frame();
  }
  EXPECT_EQ(backend->drawnFrames(), 1);
}

int CountNear(const Capture& c, Rect area, Color colour, bool inside) {
  int n = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const bool in = area.Contains({static_cast<float>(x), static_cast<float>(c.height - 1 - y)});
      if (in == inside && Near(c.At(x, y), colour, 40)) ++n;
    }
  return n;
}

TEST_F(SdlBackendTest, TextIsDrawnInsideItsRectangle) {
  Open();
  const Rect area{100, 400, 340, 120};
  const Capture c = Show({Label(area, "HOLA", Color::White())});
  EXPECT_GT(CountNear(c, area, Color::White(), true), 400);
  EXPECT_EQ(CountNear(c, area, Color::White(), false), 0);
}

TEST_F(SdlBackendTest, LongTextWrapsInsteadOfLeavingItsRectangleSideways) {
  Open();
  const Rect area{120, 300, 300, 400};
  const Capture c = Show({Label(area, "una frase bastante larga para una sola línea", Color::White())});
  EXPECT_GT(CountNear(c, area, Color::White(), true), 800);
  EXPECT_EQ(CountNear(c, {area.x, 0, area.width, 960}, Color::White(), false), 0);
}

TEST_F(SdlBackendTest, MissingFontLogsAndShowsBoxesInstead) {
  SdlOptions options;
  options.fontFolder = folder / "no-fonts";
  Open(options);
  const Rect area{100, 400, 340, 120};
  const Capture c = Show({Label(area, "HOLA", Color::White())});
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "fuente"));
  EXPECT_GT(CountNear(c, area, Color::White(), true), 50);  // the outlines of four boxes
  EXPECT_EQ(CountNear(c, area, Color::White(), false), 0);
}

TEST_F(SdlBackendTest, ScreenshotIsAPngOfTheFrame) {
  Open();
  const Color blue = Color::Hex(0x2F80ED);
  backend->Present(Frame({Quad({0, 0, 270, 480}, blue)}));
  std::string error;
  ASSERT_TRUE(backend->SaveScreenshot(folder / "shots" / "frame.png", error)) << error;
  SDL_Surface* raw = IMG_Load((folder / "shots" / "frame.png").string().c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  EXPECT_EQ(s->w, 540);
  EXPECT_EQ(s->h, 960);
  const auto pixel = [&](int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return Capture::Pixel{p[0], p[1], p[2], p[3]};
  };
  EXPECT_TRUE(Near(pixel(100, 900), blue));  // bottom-left quarter, read from the top
  EXPECT_TRUE(Near(pixel(100, 100), kClear));
  EXPECT_EQ(pixel(400, 100).a, 255);
  SDL_FreeSurface(s);
}

struct BadPicture {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
  int width, height;  // what the backend reports
};

class BadPictureTest : public SdlBackendTest, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(BadPictureTest, LogsAndDrawsAPlaceholder) {
  Open();
  const auto file = folder / "card.png";
  GetParam().make(file);
  const auto texture = backend->LoadTexture(file);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, GetParam().width);
  EXPECT_EQ(texture->height, GetParam().height);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "No se pudo cargar la imagen"));
  const Capture c = Show({Quad({100, 100, 200, 200}, Color::White(), texture->id)});
  int magenta = 0;
  for (int y = 100; y < 300; y += 4)
    for (int x = 100; x < 300; x += 4)
      if (Near(AtScreen(c, static_cast<float>(x), static_cast<float>(y)), Color::Hex(0xFF00FF))) ++magenta;
  EXPECT_GT(magenta, 500);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BadPictureTest,
    ::testing::Values(BadPicture{"Missing", [](const std::filesystem::path&) {}, 128, 128},
                      BadPicture{"NotAPicture", [](const std::filesystem::path& f) { std::ofstream(f) << "not a picture"; }, 128, 128},
                      BadPicture{"Truncated",
                                 [](const std::filesystem::path& f) {
                                   WritePng(f, 40, 30, [](int x, int y) { return SDL_Color{Uint8(x * 6), Uint8(y * 8), 90, 255}; });
                                   std::filesystem::resize_file(f, 60);  // the header survives, the pixels do not
                                 },
                                 40, 30}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SdlBackendTest, CorruptSoundIsSilenceWithAnError) {
  Open();
  std::filesystem::create_directories(folder / "Sounds");
  std::ofstream(folder / "Sounds" / "Pareja.wav") << "RIFF....WAVEjunk";
  Engine engine(*backend, EngineOptions{folder / "data", {folder}, 1});
  backend->SetLogger(engine.log());
  LogCapture engineLog(engine.log());
  EXPECT_EQ(engine.resources().LoadAudio("Sounds/Pareja"), nullptr);
  EXPECT_TRUE(engineLog.Contains(LogLevel::Error, "Pareja.wav"));
  engine.scenes().Register("S", {[](Engine& e) {
                                  auto* source = e.CreateObject("Fx")->AddComponent<AudioSource>();
                                  source->clip = e.resources().LoadAudio("Sounds/Pareja");
                                  source->Play();
                                },
                                {}});
  engine.scenes().Open("S");
  engine.Frame();  // playing a clip that failed to load is a quiet no-op
  EXPECT_TRUE(engine.mixer().history().empty());
}

TEST_F(SdlBackendTest, ClipLengthSurvivesTheMixersConversion) {
  Open();
  ASSERT_TRUE(backend->audioOpen()) << "the dummy audio driver should open";
  WriteWav(folder / "tone.wav", 0.5, 22050);
  const auto sound = backend->LoadSound(folder / "tone.wav");
  ASSERT_TRUE(sound);
  EXPECT_NEAR(sound->length, 0.5, 0.01);
  const VoiceId voice = backend->PlaySound(sound->id, 1, false, AudioGroup::Effects);
  EXPECT_NE(voice, 0u);
  EXPECT_TRUE(backend->IsVoicePlaying(voice));
  backend->StopVoice(voice);
  EXPECT_FALSE(backend->IsVoicePlaying(voice));
}

// A still screen closes the sound device once silent; the next sound must still be heard.
TEST_F(SdlBackendTest, SilentDeviceRestsAndTheNextSoundWakesIt) {
  sdl::SdlAudio audio(nullptr);
  ASSERT_TRUE(audio.open()) << "the dummy audio driver should open";
  WriteWav(folder / "click.wav", 0.05, 44100);
  WriteWav(folder / "music.wav", 0.05, 22050);
  const auto click = audio.Load(folder / "click.wav");
  const auto music = audio.Load(folder / "music.wav");
  ASSERT_TRUE(click && music);

  // Looped music is never silence, however long the screen stands still.
  const VoiceId loop = audio.Play(music->id, 1, true, AudioGroup::Music);
  for (double t : {0.0, 5.0, 60.0}) audio.Rest(t);
  EXPECT_FALSE(audio.resting());
  EXPECT_TRUE(audio.IsPlaying(loop));
  audio.Stop(loop);

  // Silence: rests only after its delay, counted from the first still look that heard nothing.
  audio.Rest(100);
  audio.Rest(102.5);
  EXPECT_FALSE(audio.resting());
  audio.Rest(103.5);
  ASSERT_TRUE(audio.resting());
  audio.SetGroupGain(AudioGroup::Effects, 0.5f);  // touches no channel while closed

  // A sound asked for while resting opens the device and plays at once, whole.
  const VoiceId voice = audio.Play(click->id, 1, false, AudioGroup::Effects);
  ASSERT_NE(voice, 0u);
  EXPECT_FALSE(audio.resting());
  EXPECT_TRUE(audio.IsPlaying(voice));
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    SDL_Delay(5);
    ended = !audio.IsPlaying(voice);
  }
  EXPECT_TRUE(ended) << "the dummy device should play the clip through";

  // A clip loaded while resting is loaded for real, and rests again later.
  audio.Rest(200);
  audio.Rest(204);
  ASSERT_TRUE(audio.resting());
  WriteWav(folder / "late.wav", 0.05, 44100);
  const auto late = audio.Load(folder / "late.wav");
  ASSERT_TRUE(late);
  EXPECT_NEAR(late->length, 0.05, 0.005);
  EXPECT_TRUE(audio.IsPlaying(audio.Play(late->id, 1, false, AudioGroup::Effects)));
}

TEST_F(SdlBackendTest, WithoutASoundDeviceTheGameGoesOnSilently) {
  const char* previous = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = previous ? previous : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Open();
  setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  EXPECT_FALSE(backend->audioOpen());
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Sin sonido"));
  WriteWav(folder / "click.wav", 0.25, 44100);
  const auto sound = backend->LoadSound(folder / "click.wav");
  ASSERT_TRUE(sound);
  EXPECT_NEAR(sound->length, 0.25, 0.001);
  // A silent voice still lasts as long as its clip: menus wait for the click before moving on.
  const VoiceId voice = backend->PlaySound(sound->id, 1, false, AudioGroup::Effects);
  EXPECT_TRUE(backend->IsVoicePlaying(voice));
  backend->AdvanceClock(0.2);
  EXPECT_TRUE(backend->IsVoicePlaying(voice));
  backend->AdvanceClock(0.1);
  EXPECT_FALSE(backend->IsVoicePlaying(voice));
}

TEST_F(SdlBackendTest, MouseTouchAndKeysBecomeTheEnginesInput) {
  Open();
  Input input;
  const auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.windowID = SDL_GetWindowID(backend->window());
  down.button.x = 100;
  down.button.y = 200;
  push(down);
  SDL_Event fromTouch = down;  // the copy SDL makes of a finger: the finger itself counts
  fromTouch.button.which = SDL_TOUCH_MOUSEID;
  fromTouch.button.x = 5;
  push(fromTouch);
  backend->PumpEvents(input);
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{100, 760}));

  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 77;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  push(finger);
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  push(up);
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  push(escape);
  backend->PumpEvents(input);
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(1).fingerId, 1);  // finger 0 was the mouse's
  EXPECT_EQ(input.GetTouch(1).position, (Vec2{270, 720}));
  EXPECT_TRUE(input.BackPressed());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  backend->PumpEvents(input);
  input.BeginFrame();
  EXPECT_TRUE(input.QuitRequested());
}

TEST_F(SdlBackendTest, ScriptedTapPressesThenReleasesOnTheNextFrame) {
  Open();
  Input input;
  backend->InjectTap({30, 40});
  backend->InjectTap({50, 60});
  std::vector<std::pair<TouchPhase, Vec2>> seen;
  for (int frame = 0; frame < 5; ++frame) {
    backend->PumpEvents(input);
    input.BeginFrame();
    for (const Touch& t : input.touches()) seen.emplace_back(t.phase, t.position);
  }
  const std::vector<std::pair<TouchPhase, Vec2>> expected = {
      {TouchPhase::Began, {30, 40}}, {TouchPhase::Ended, {30, 40}}, {TouchPhase::Began, {50, 60}}, {TouchPhase::Ended, {50, 60}}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// Only the part that changed is drawn again; the screen must read exactly as a full drawing
// of the new frame would.
TEST_F(SdlBackendTest, PartialRedrawMatchesAFullDrawing) {
  Open();
  const Color blue = Color::Hex(0x2F80ED), red = Color::Hex(0xEB5757), white = Color::White();
  std::vector<DrawItem> before = {Quad({0, 0, 540, 960}, Color::Hex(0x3B54B8)), Quad({40, 600, 120, 120}, blue),
                                  Quad({300, 600, 120, 120}, red), Label({300, 480, 200, 80}, "00:59", white)};
  std::vector<DrawItem> after = before;
  after[2] = Quad({320, 620, 120, 120}, blue);  // a card moves and changes colour
  after[3] = Label({300, 480, 200, 80}, "01:00", white);
  backend->Present(Frame(before));
  const auto partialBefore = backend->partialFrames();
  backend->Present(Frame(after));
  EXPECT_EQ(backend->partialFrames(), partialBefore + 1) << "a small change draws a part";
  const auto partial = backend->ReadScreen();
  const auto full = backend->CaptureFrame();
  ASSERT_TRUE(partial && full);
  ASSERT_EQ(partial->rgba.size(), full->rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < full->rgba.size(); ++i) differing += partial->rgba[i] != full->rgba[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_TRUE(Near(AtScreen(*partial, 310, 610), Color::Hex(0x3B54B8))) << "the old place of the moved card is cleared";

  // A frame with other items is drawn whole.
  after.pop_back();
  backend->Present(Frame(after));
  EXPECT_EQ(backend->partialFrames(), partialBefore + 1);
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// A picture drawn at one size two frames running is stretched once and copied after; a turned
// one is copied turned. Both must land on the same pixels as the first, direct drawing.
TEST_F(SdlBackendTest, SteadyPicturesDrawnFromTheirScaledCopyMatchTheDirectDrawing) {
  Open();
  // Four coloured quarters, so a wrong turn or mirror shows.
  WritePng(folder / "quarters.png", 64, 64, [](int x, int y) {
    const bool right = x >= 32, top = y < 32;
    return top ? (right ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 255, 0, 255})
               : (right ? SDL_Color{0, 0, 255, 255} : SDL_Color{255, 255, 0, 255});
  });
  const auto texture = backend->LoadTexture(folder / "quarters.png");
  ASSERT_TRUE(texture);
  float size = 100;
  for (float degrees : {0.0f, 30.0f, 90.0f, 180.0f}) {
    size += 10;  // a size not drawn before: the first drawing is direct
    DrawItem item = Quad({}, Color::White(), texture->id);
    const Vec2 centre{270, 480};
    const float r = degrees * 3.14159265f / 180;
    const Vec2 ax{std::cos(r) * size, std::sin(r) * size}, ay{-std::sin(r) * 80, std::cos(r) * 80};
    item.quad.corners[0] = centre - ax - ay;
    item.quad.corners[1] = centre + ax - ay;
    item.quad.corners[2] = centre + ax + ay;
    item.quad.corners[3] = centre - ax + ay;
    backend->Present(Frame({item}));
    const auto direct = backend->ReadScreen();
    backend->Present(Frame({item}));
    const auto copied = backend->ReadScreen();
    ASSERT_TRUE(direct && copied);
    // Points well inside each quarter of the picture.
    for (float u : {-0.5f, 0.5f})
      for (float v : {-0.5f, 0.5f}) {
        const Vec2 p = centre + ax * u + ay * v;
        const auto a = AtScreen(*direct, p.x, p.y), b = AtScreen(*copied, p.x, p.y);
        EXPECT_TRUE(std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8)
            << degrees << "° at " << u << "," << v;
      }
  }
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// How many pixels of the area are neither of the two colours of a sharp picture.
int InBetween(const Capture& c, Rect area, Color a, Color b) {
  int n = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.yMax()); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.xMax()); ++x) {
      const auto p = AtScreen(c, static_cast<float>(x), static_cast<float>(y));
      n += !Near(p, a, 24) && !Near(p, b, 24);
    }
  return n;
}

// The biggest jump, from one row to the next, of where a row of the area turns from dark to light:
// a diagonal edge moves a pixel a row when drawn at its size, a whole bitmap pixel when stretched.
int LargestStep(const Capture& c, int x0, int y0, int size) {
  int largest = 0, last = -1;
  for (int y = y0 + 4; y < y0 + size - 4; ++y) {
    int edge = -1;
    for (int x = x0 + 1; x < x0 + size && edge < 0; ++x) {
      const bool darkBefore = c.At(x - 1, y).r < 128, dark = c.At(x, y).r < 128;
      if (darkBefore != dark) edge = x;
    }
    if (edge >= 0 && last >= 0) largest = std::max(largest, std::abs(edge - last));
    if (edge >= 0) last = edge;
  }
  return largest;
}

// A picture made from an SVG is drawn from the SVG at the size it is shown, in any quarter
// turn, once that size has held for a frame; the small bitmap beside it is only the first look.
TEST_F(SdlBackendTest, PictureWithItsVectorSourceIsDrawnSharpAtItsOwnSize) {
  Open();
  const auto texture = DiagonalPicture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 16) << "the layout keeps the bitmap's size";
  const Rect area{142, 352, 256, 256};
  const int left = 142, top = static_cast<int>(backend->ScreenSize().y - area.yMax());
  for (int quarter = 0; quarter < 4; ++quarter) {
    DrawItem item = Quad(area, Color::White(), texture->id);
    std::rotate(std::begin(item.quad.corners), std::begin(item.quad.corners) + quarter, std::end(item.quad.corners));
    backend->Present(Frame({item}));
    const auto first = backend->ReadScreen();
    backend->Present(Frame({item}));
    const auto later = backend->ReadScreen();
    ASSERT_TRUE(first && later);
    // The first time at this size the bitmap is stretched; the other turns reuse the picture.
    if (quarter == 0) EXPECT_GE(LargestStep(*first, left, top, 256), 12) << "the bitmap, stretched";
    else EXPECT_LE(LargestStep(*first, left, top, 256), 2) << "quarter " << quarter << ": the same size, already drawn";
    EXPECT_LE(LargestStep(*later, left, top, 256), 2) << "quarter " << quarter;
  }
  EXPECT_GT(backend->crispPictures(), 0u);

  // A broken source: logged once, and the bitmap goes on being drawn.
  std::ofstream(folder / "rota.svg") << "<svg";
  WritePng(folder / "rota.png", 16, 16, [](int, int) { return SDL_Color{255, 0, 0, 255}; });
  const auto broken = backend->LoadTexture(folder / "rota.png");
  ASSERT_TRUE(broken);
  for (int i = 0; i < 3; ++i) {
    const Capture c = Show({Quad(area, Color::White(), broken->id)});
    EXPECT_TRUE(Near(AtScreen(c, 270, 480), Color::Hex(0xFF0000)));
  }
  EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
}

// Pictures drawn at their own size are let go once no frame draws them (a board left for the
// next, whose cards have another size), and the whole of them stays under a size in bytes however
// many sizes a short while draws; what the screen shows now is kept and not drawn again.
TEST_F(SdlBackendTest, PicturesDrawnAtTheirSizeAreLetGoWhenNoLongerShown) {
  Open();
  const auto texture = DiagonalPicture();
  ASSERT_TRUE(texture);
  const auto show = [&](float w, float h) {
    const DrawItem item = Quad({10, 10, w, h}, Color::White(), texture->id);
    backend->Present(Frame({item}));
    backend->Present(Frame({item}));
  };
  for (int i = 0; i < 40; ++i) show(100 + static_cast<float>(i), 100 + static_cast<float>(i));
  ASSERT_GE(backend->crispPictures(), 40u) << "each size held for two frames is drawn at that size";

  // Only one size is on screen from now on: the others go, that one stays and is not redrawn.
  const DrawItem kept = Quad({10, 10, 120, 120}, Color::White(), texture->id);
  backend->Present(Frame({kept}));
  const auto waited = backend->picturesWaitedFor();
  for (std::int64_t i = 0; i < sdl::VectorPictures::kForgetAfter + 120; ++i) backend->Present(Frame({kept}));
  EXPECT_EQ(backend->crispPictures(), 1u);
  EXPECT_EQ(backend->crispPictureBytes(), 120u * 120u * 4u);
  EXPECT_EQ(backend->picturesWaitedFor(), waited) << "the picture on screen was drawn again";
  const Capture c = Show({kept});
  EXPECT_TRUE(Near(AtScreen(c, 20, 20), Color::Black()) && Near(AtScreen(c, 120, 120), Color::White()));

  // Large sizes in quick succession, far more than the room: the least recently drawn go at once.
  std::size_t most = 0;
  for (int i = 0; i < 24; ++i) {
    show(900 + static_cast<float>(i), 900 + static_cast<float>(i));
    most = std::max(most, backend->crispPictureBytes());
  }
  const std::size_t largest = std::size_t{923} * 923 * 4;
  EXPECT_GT(24 * largest, 3 * sdl::VectorPictures::kMaxBytes / 2) << "the sizes drawn must not fit";
  EXPECT_LE(most, sdl::VectorPictures::kMaxBytes + largest);
  EXPECT_GE(backend->crispPictureBytes(), largest) << "the last one drawn stays";
}

// Resident KiB of this process's mappings of a library's code.
long ResidentCodeOf(const std::string& library) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool counting = false;
  long total = 0;
  while (std::getline(smaps, line)) {
    if (line.find('-') < line.find(' ') && line.find(' ') != std::string::npos && std::isxdigit(static_cast<unsigned char>(line[0]))) {
      counting = line.find(" r-xp ") != std::string::npos && line.find(library) != std::string::npos;
      continue;
    }
    long kib = 0;
    if (counting && std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) total += kib;
  }
  return total;
}

// Once nothing has been drawn from an SVG for a while, the drawing thread lets go of the
// rasteriser's pages and of the parsed documents; the next size asked for is drawn sharp all the
// same, from the document parsed again.
TEST_F(SdlBackendTest, AfterAStillStretchPicturesAreStillDrawnFromTheirSvg) {
  Open();
  const auto texture = DiagonalPicture();
  ASSERT_TRUE(texture);
  const auto sharpAt = [&](float side) {
    const Rect area{142, 352, side, side};
    const DrawItem item = Quad(area, Color::White(), texture->id);
    backend->Present(Frame({item}));
    backend->Present(Frame({item}));
    const auto c = backend->ReadScreen();
    return c ? LargestStep(*c, 142, static_cast<int>(backend->ScreenSize().y - area.yMax()), static_cast<int>(side)) : 999;
  };
  EXPECT_LE(sharpAt(256), 2);
  const long drawing = ResidentCodeOf("librsvg");
  ASSERT_GT(drawing, 0) << "the rasteriser's code is in use";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  long resting = drawing;
  while ((resting = ResidentCodeOf("librsvg")) > drawing / 10 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(resting, drawing / 10) << "a still screen lets go of the rasteriser's pages";
  EXPECT_LE(sharpAt(200), 2) << "a new size after the still stretch, drawn from its SVG";
  EXPECT_GT(ResidentCodeOf("librsvg"), 0);
  EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
}

// A solid panel with round corners has soft edges on its arcs and none on its straight sides.
TEST_F(SdlBackendTest, RoundCornersAreSmooth) {
  Open();
  DrawItem pill = Quad({70, 400, 400, 120}, Color::White());
  pill.quad.cornerRadius = 60;
  const Capture c = Show({pill});
  const Color white = Color::White();
  EXPECT_GT(InBetween(c, {70, 400, 60, 60}, white, kClear), 20) << "the arc of the bottom-left corner";
  EXPECT_EQ(InBetween(c, {200, 405, 140, 110}, white, kClear), 0) << "the middle is solid";
  EXPECT_TRUE(Near(AtScreen(c, 72, 402), kClear)) << "the corner itself is cut away";
}

// A filled panel with round corners (the splash's progress bar) shows only the part its fill
// reaches, with the round end it starts from still smooth.
TEST_F(SdlBackendTest, FilledRoundedPanelShowsOnlyItsFilledPart) {
  Open();
  const Color amber = Color::Hex(0xF2C94C);
  DrawItem bar = Quad({70, 400, 400, 40}, amber);
  bar.quad.cornerRadius = 20;
  bar.quad.fillAmount = 0.3f;  // up to x = 190
  const Capture c = Show({bar});
  EXPECT_TRUE(Near(AtScreen(c, 150, 420), amber));
  EXPECT_TRUE(Near(AtScreen(c, 186, 420), amber));
  EXPECT_TRUE(Near(AtScreen(c, 194, 420), kClear)) << "past the filled part";
  EXPECT_TRUE(Near(AtScreen(c, 400, 420), kClear));
  EXPECT_TRUE(Near(AtScreen(c, 71, 401), kClear)) << "the round end is kept";
  EXPECT_GT(InBetween(c, {70, 400, 20, 40}, amber, kClear), 5) << "and is smooth";
  // Turned, the same fill is cut from its triangles.
  DrawItem turned = bar;
  turned.quad.corners[0] = {300, 100};
  turned.quad.corners[1] = {300, 500};
  turned.quad.corners[2] = {260, 500};
  turned.quad.corners[3] = {260, 100};
  const Capture t = Show({turned});
  EXPECT_TRUE(Near(AtScreen(t, 280, 150), amber));
  EXPECT_TRUE(Near(AtScreen(t, 280, 300), kClear));
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// A picture drawn from its SVG and then turned by any angle (a turning board) is turned from its
// sharp copy on the processor: it lands the right way round, and its soft edges keep their
// colour (turned on premultiplied colour, not darkened towards the transparent black around).
TEST_F(SdlBackendTest, TurnedVectorPictureLandsTheRightWayRoundWithCleanEdges) {
  Open();
  std::ofstream(folder / "quarters.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
    <rect width="8" height="8" fill="#00ff00"/><rect x="8" width="8" height="8" fill="#ff0000"/>
    <rect y="8" width="8" height="8" fill="#ffff00"/><rect x="8" y="8" width="8" height="8" fill="#0000ff"/></svg>)";
  WritePng(folder / "quarters.png", 16, 16, [](int x, int y) {
    const bool right = x >= 8, top = y < 8;
    return top ? (right ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 255, 0, 255}) : (right ? SDL_Color{0, 0, 255, 255} : SDL_Color{255, 255, 0, 255});
  });
  std::ofstream(folder / "white.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
    <rect width="16" height="16" fill="#ffffff"/></svg>)";
  WritePng(folder / "white.png", 16, 16, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
  const auto quarters = backend->LoadTexture(folder / "quarters.png");
  const auto white = backend->LoadTexture(folder / "white.png");
  ASSERT_TRUE(quarters && white);
  const Vec2 centre{270, 480};
  const float size = 120;
  const auto turned = [&](TextureId texture, float degrees) {
    DrawItem item = Quad({}, Color::White(), texture);
    const float r = degrees * 3.14159265f / 180;
    const Vec2 ax{std::cos(r) * size / 2, std::sin(r) * size / 2}, ay{-std::sin(r) * size / 2, std::cos(r) * size / 2};
    item.quad.corners[0] = centre - ax - ay;
    item.quad.corners[1] = centre + ax - ay;
    item.quad.corners[2] = centre + ax + ay;
    item.quad.corners[3] = centre - ax + ay;
    return item;
  };
  const DrawItem background = Quad({0, 0, backend->ScreenSize().x, backend->ScreenSize().y}, Color::White());
  for (float degrees : {30.0f, 135.0f, -60.0f}) {
    // Upright for two frames, so that the sharp copy exists; then turned.
    backend->Present(Frame({background, turned(quarters->id, 0)}));
    backend->Present(Frame({background, turned(quarters->id, 0)}));
    backend->Present(Frame({background, turned(quarters->id, degrees)}));
    const auto c = backend->ReadScreen();
    ASSERT_TRUE(c);
    const float r = degrees * 3.14159265f / 180;
    const Vec2 ax{std::cos(r) * size / 2, std::sin(r) * size / 2}, ay{-std::sin(r) * size / 2, std::cos(r) * size / 2};
    // The picture's top-left quarter is green, top-right red, bottom-left yellow, bottom-right blue.
    const struct {
      float u, v;
      Color expected;
    } points[] = {{-0.5f, 0.5f, Color::Hex(0x00FF00)}, {0.5f, 0.5f, Color::Hex(0xFF0000)},
                  {-0.5f, -0.5f, Color::Hex(0xFFFF00)}, {0.5f, -0.5f, Color::Hex(0x0000FF)}};
    for (const auto& p : points) {
      const Vec2 at = centre + ax * p.u + ay * p.v;
      EXPECT_TRUE(Near(AtScreen(*c, at.x, at.y), p.expected, 24)) << degrees << "° at " << p.u << "," << p.v;
    }
    backend->Present(Frame({background, turned(white->id, 0)}));
    backend->Present(Frame({background, turned(white->id, 0)}));
    const Capture w = Show({background, turned(white->id, degrees)});
    int darkened = 0;
    for (int y = 400; y < 560; ++y)
      for (int x = 190; x < 350; ++x) darkened += !Near(AtScreen(w, static_cast<float>(x), static_cast<float>(y)), Color::White(), 12);
    EXPECT_EQ(darkened, 0) << degrees << "°: a white picture turned over white stays white to its edges";
  }
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// The game's target frame rate, asked of the display service, paces the window's loop; 0 gives
// back the loop's own rate, and a loop that runs as fast as it can (scripted runs) is left so.
TEST_F(SdlBackendTest, TargetFrameRateOfTheDisplayPacesTheLoop) {
  SdlOptions options;
  options.softwareRenderer = true;
  options.frameRate = 60;
  options.fontFolder = testing::AssetsDir() / "Fonts";
  std::string error;
  backend = SdlBackend::Create(options, log, error);
  ASSERT_TRUE(backend) << error;
  DesktopDisplay display;
  display.SetTargetFrameRate(30);  // asked before the loop is connected: applied on connecting
  display.ConnectFrameRate([this](int fps) { backend->SetFrameRate(fps); });
  EXPECT_EQ(backend->frameRate(), 30);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 7; ++i) {
    backend->Present(Frame({Quad({static_cast<float>(10 * i), 10, 50, 50}, Color::White())}));
    backend->WaitForNextFrame(Due::kNever);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 6.0 / 30 - 0.01) << "seven frames at 30 a second take six periods at least (at 60: half that)";
  display.SetTargetFrameRate(0);
  EXPECT_EQ(backend->frameRate(), 60);

  backend.reset();
  options.frameRate = 0;
  backend = SdlBackend::Create(options, log, error);
  ASSERT_TRUE(backend) << error;
  backend->SetFrameRate(30);
  EXPECT_EQ(backend->frameRate(), 0);
}

// A still screen sleeps between its rare looks; a key pressed meanwhile wakes the loop at once and
// still reaches the engine (the wait only looks at the queue).
TEST_F(SdlBackendTest, AKeyPressedWhileAStillScreenSleepsWakesTheLoopAndIsKept) {
  SdlOptions options;
  options.softwareRenderer = true;
  options.frameRate = 60;
  options.fontFolder = testing::AssetsDir() / "Fonts";
  std::string error;
  backend = SdlBackend::Create(options, log, error);
  ASSERT_TRUE(backend) << error;
  Input input;
  backend->PumpEvents(input);
  backend->Present(Frame({Quad({10, 10, 50, 50}, Color::White())}));
  for (int i = 0; i < 6; ++i) {  // nothing new presented: at rest
    backend->PumpEvents(input);  // as the engine's frames do
    backend->WaitForNextFrame(backend->Now() + 0.1);
  }
  backend->PumpEvents(input);
  const auto slept = std::chrono::steady_clock::now();
  backend->WaitForNextFrame(backend->Now() + 0.2);
  const double restSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - slept).count();
  EXPECT_GT(restSeconds, 1.5 / 60) << "at rest the loop looks less often than it draws";

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(backend->window());
  key.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&key);
  const auto woken = std::chrono::steady_clock::now();
  backend->WaitForNextFrame(Due::kNever);
  const double wakeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - woken).count();
  EXPECT_LT(wakeSeconds, restSeconds) << "input ends the rest";
  backend->PumpEvents(input);
  input.BeginFrame();
  EXPECT_TRUE(input.BackPressed()) << "the key that woke the loop still counts";
}

// A still screen rests until its due moment or input; work queued from another thread (WakeUp)
// ends the rest too, and is not taken for input.
TEST_F(SdlBackendTest, AStillScreenRestsUntilDueAndAnotherThreadCanWakeIt) {
  SdlOptions options;
  options.softwareRenderer = true;
  options.frameRate = 60;
  options.fontFolder = testing::AssetsDir() / "Fonts";
  std::string error;
  backend = SdlBackend::Create(options, log, error);
  ASSERT_TRUE(backend) << error;
  Input input;
  backend->PumpEvents(input);
  backend->Present(Frame({Quad({10, 10, 50, 50}, Color::White())}));
  for (int i = 0; i < kStillFramesBeforeRest + 1; ++i) {
    backend->PumpEvents(input);
    backend->WaitForNextFrame(backend->Now() + 0.05);
  }
  backend->PumpEvents(input);
  auto timed = [&](double due) {
    const auto begin = std::chrono::steady_clock::now();
    const bool byInput = backend->WaitForNextFrame(due);
    return std::pair{std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), byInput};
  };
  const auto [toDue, dueWoke] = timed(backend->Now() + 0.3);
  EXPECT_GT(toDue, 0.25) << "rests until the due moment";
  EXPECT_LT(toDue, 0.9) << "and not much longer";
  EXPECT_FALSE(dueWoke);

  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend->WakeUp();
    backend->WakeUp();  // a second one while the first waits is dropped
  });
  backend->PumpEvents(input);
  const auto [toWake, wakeWoke] = timed(Due::kNever);
  waker.join();
  EXPECT_LT(toWake, 0.6) << "woken before the longest rest of " << kLongestRest << " s";
  EXPECT_TRUE(wakeWoke) << "an early end: the engine catches up before the next frame";
  backend->PumpEvents(input);
  input.BeginFrame();
  EXPECT_FALSE(input.BackPressed());
  EXPECT_EQ(input.touchCount(), 0) << "a wake is no input";
}

}  // namespace
}  // namespace memoria
