#pragma once
// The one kit every screen is built with: camera, canvas, nodes, boxes and panels, texts,
// pictures, pill and icon buttons, the header bar and its figures, and the dimmed panel screen,
// all in the game's look (ui/Palette.h). Sizes are reference-canvas pixels.
//
// How a new screen uses it:
//
//   ui::Kit kit(engine, *ServicesOf(engine).localization);  // anything with Text(key)
//   GameObject* canvas = kit.MainCanvas();
//   ui::PanelScreen s = kit.Screen(canvas->transform(), "AjustesUI", 900);
//   kit.Label(*s.panel, "txtTitulo", kit.T("Ajustes.Titulo"), ui::kTitleOnPanel,
//             ui::At(ui::kTop, {840, 120}, {0, -ui::kMargin}));
//   kit.Pill(*s.panel, "btnCerrar", kit.T("Ajustes.Cerrar"), ui::kPillPrimary,
//            ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(screen, &Ajustes::Cerrar));
//
// A kit is a builder that lives while a screen is built: it holds the engine and the text
// source by reference, so keep neither it nor its text source past the build.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Render.h"
#include "engine/Resources.h"
#include "ui/Palette.h"

namespace memoria {

class Button;
class Engine;
class GameObject;
class Image;
class RectTransform;
class Text;
class Transform;

namespace ui {

inline constexpr Vec2 kTop{0.5f, 1};
inline constexpr Vec2 kBottom{0.5f, 0};
inline constexpr Vec2 kCentre{0.5f, 0.5f};
inline constexpr Vec2 kLeft{0, 0.5f};
inline constexpr Vec2 kRight{1, 0.5f};

// Where a child sits in its parent: at an anchor point (which is also its pivot) with a size
// and an offset, or stretched over the parent inset by margins.
struct Spot {
  bool stretch = true;
  Vec2 anchor{0.5f, 0.5f};
  Vec2 size{};
  Vec2 offset{};
  float left = 0, bottom = 0, right = 0, top = 0;
  // A band: from `anchor` to `anchorMax` of the parent, grown by `size`, its pivot at `pivot`.
  bool band = false;
  Vec2 anchorMax{};
  Vec2 pivot{};
  void ApplyTo(RectTransform& rect) const;
};
inline Spot At(Vec2 anchor, Vec2 size, Vec2 offset = {}) { return {false, anchor, size, offset}; }
inline Spot Fill(float left = 0, float bottom = 0, float right = 0, float top = 0) {
  return {true, {}, {}, {}, left, bottom, right, top};
}
// At an anchor point of the parent with its pivot at its own centre.
inline Spot Centred(Vec2 anchor, Vec2 size, Vec2 offset = {}) {
  Spot s{false, anchor, size, offset};
  s.band = true;
  s.anchorMax = anchor;
  s.pivot = {0.5f, 0.5f};
  return s;
}
// A column of `width` along the parent's left (side 0) or right (side 1) edge, `inset` from
// it, reaching from `bottom` to `top` reference pixels inside the parent's height.
inline Spot Column(float side, float width, float inset, float bottom, float top) {
  Spot s{false, {side, 0}, {width, -(bottom + top)}, {side == 0 ? inset : -inset, (bottom - top) / 2}};
  s.band = true;
  s.anchorMax = {side, 1};
  s.pivot = {side, 0.5f};
  return s;
}

struct TextStyle {
  float size = kTextBody;
  bool bold = false;
  Color color = kTextOnBackground;
  TextAlign align = TextAlign::MiddleCenter;
};
inline constexpr TextStyle kTitleOnPanel{kTextTitle, true, kTextOnPanel};
inline constexpr TextStyle kFigureOnPanel{kTextFigure, true, kTextOnPanel};
inline constexpr TextStyle kBodyOnPanel{kTextBody, false, kTextOnPanel};
inline constexpr TextStyle kFigureOnBackground{kTextFigure, true, kTextOnBackground};
inline constexpr TextStyle kCaption{kTextSmall, false, kCaptionOnBackground};

struct PillColours {
  Color fill;
  Color text;
};
inline constexpr PillColours kPillPrimary{kPrimary, kTextOnBackground};
inline constexpr PillColours kPillSecondary{kSecondary, kTextOnPanel};

// A screen over the game: its hidden root, the dim behind and the white rounded panel.
struct PanelScreen {
  GameObject* root = nullptr;
  Image* backdrop = nullptr;
  Transform* panel = nullptr;
};

// A click handler that calls `method` on `target` while it still exists.
template <class T, class M>
std::function<void()> Calls(T* target, M method) {
  Ref<T> ref = target;
  return [ref, method] {
    if (T* t = ref.get()) (t->*method)();
  };
}

class Kit {
 public:
  using TextLookup = std::function<std::string(const std::string&)>;

  // Without a text source, a key shows as itself.
  explicit Kit(Engine& engine, TextLookup texts = {});
  // Any object with `std::string Text(const std::string&) const` (the localization service).
  template <class Source, class = decltype(std::declval<const Source&>().Text(std::string{}))>
  Kit(Engine& engine, const Source& source)
      : Kit(engine, [&source](const std::string& key) { return source.Text(key); }) {}

  Engine& engine() const { return engine_; }
  // The text of a key in the current language.
  std::string T(const std::string& key) const;

  GameObject* MainCamera(Color background, float orthographicSize = 5) const;
  // The interface root named "MainCanvas"; one that follows the window takes a landscape
  // window's shape (engine/ui/Canvas.h), and its screens place themselves with ByShape.
  GameObject* MainCanvas(bool followsWindow = false) const;

  // A child with a rectangle and nothing drawn.
  GameObject* Node(Transform& parent, const std::string& name, const Spot& spot) const;
  // A solid rectangle, rounded by `radius`; it takes taps (so it blocks what is under it).
  Image* Box(Transform& parent, const std::string& name, const Spot& spot, Color colour, float radius = 0) const;
  Text* Label(Transform& parent, const std::string& name, const std::string& text, const TextStyle& style,
              const Spot& spot) const;
  // A picture that keeps its aspect and lets taps through; `standIn` is the solid colour drawn
  // while the picture is missing.
  Image* Picture(Transform& parent, const std::string& name, const SpritePtr& sprite, const Spot& spot,
                 Color standIn = Color::White()) const;
  Image* Picture(Transform& parent, const std::string& name, const std::string& spritePath, const Spot& spot,
                 Color standIn = Color::White()) const;
  // A pill button (fully round ends) with its label in a child named "Texto".
  Button* Pill(Transform& parent, const std::string& name, const std::string& label, PillColours colours,
               const Spot& spot, std::function<void()> action = {}) const;
  // A round icon button: the picture on a light disc.
  Button* IconButton(Transform& parent, const std::string& name, const std::string& iconPath, const Spot& spot,
                     std::function<void()> action = {}) const;

  // The bar at the top of a game screen, inside the safe margin; in a landscape window the
  // whole screen inside the margin, its pieces in the side columns.
  Transform& HeaderBar(Transform& canvas) const;
  // A figure of the header: a small caption above a large number, centred at `anchorX` of the
  // bar; returns the number's text.
  Text* HeaderFigure(Transform& header, const std::string& name, const std::string& caption, float anchorX) const;

  // A panel screen under `canvas`, built hidden: no component on it sees OnEnable while the
  // screen is being put together. It fades and slides in each time it is shown.
  PanelScreen Screen(Transform& canvas, const std::string& name, float panelHeight) const;

 private:
  Engine& engine_;
  TextLookup texts_;
};

// Puts an element where its canvas's shape wants it: `retrato` in a portrait window, `apaisado`
// in a landscape one, now and whenever the window changes shape (the canvas keeps the list).
void ByShape(GameObject& node, const Spot& portrait, const Spot& landscape);
// Runs `cambio` with the canvas's shape (true: landscape) now and at each change of shape: a
// screen whose layout is more than spots (a panel's height, a row's width).
void OnShapeChange(GameObject& node, std::function<void(bool)> onChange);
// Whether the canvas above `node` is laid out for a landscape window.
bool IsLandscape(GameObject& node);

// The canvas's list of elements with a place per shape; it moves them when the shape changes.
// Whoever needs the layout before this frame's Update reaches it (the board's fitting) calls
// ApplyAll first.
class ShapeLayouts : public Component {
 public:
  struct Entry {
    Ref<RectTransform> rect;
    Spot portrait, landscape;
  };
  void Add(RectTransform& rect, const Spot& portrait, const Spot& landscape);
  void AddCallback(std::function<void(bool)> onChange);
  // Places everything for the canvas's shape if that changed since the last call.
  void Apply();
  void Update() override { Apply(); }
  void LateUpdate() override { Apply(); }
  // Every canvas of the world, brought up to date.
  static void ApplyAll(Engine& engine);

 private:
  bool landscape() const;
  std::vector<Entry> entries_;
  std::vector<std::function<void(bool)>> callbacks_;
  int applied_ = -1;  // -1 before the first layout, else the shape last laid out (1 = landscape)
};

// Each time a screen is shown: the backdrop fades to its colour and the panel slides up into
// place. Cosmetic; counted in real time so it also plays while the game is paused.
class PanelEntrance : public Component {
 public:
  Ref<Image> backdrop;
  Ref<RectTransform> panel;
  float duration = kPanelEntrance;
  float offset = kPanelSlide;
  // Real seconds the screen stays out of sight (and out of reach of taps) before it comes in.
  float delay = 0;

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void NextDue(Due& due) const override;

 private:
  void Apply(float progress);
  float elapsed_ = 0;
  float alpha_ = 0;  // the backdrop's resting opacity
  float restY_ = 0;  // the panel's resting offset
  float placed_ = 0;  // the offset this last gave the panel
  bool captured_ = false;
};

// A panel taller or wider than its canvas (a phone's panel in a landscape window) is drawn
// smaller, about its centre, so that it stays inside the safe margin.
class PanelFit : public Component {
 public:
  Ref<RectTransform> panel;
  void OnEnable() override { Fit(); }
  void LateUpdate() override { Fit(); }

 private:
  void Fit();
};

// A panel that gives back the room of a row while that row is hidden (an end panel without a
// next-level button): it is that much shorter, about its centre, so no gap is left.
class CollapseWhileHidden : public Component {
 public:
  Ref<GameObject> row;
  Ref<RectTransform> panel;
  float room = 0;  // reference pixels

  void LateUpdate() override;

 private:
  bool started_ = false;
  float full_ = 0;     // the panel's height with the row
  float applied_ = 0;  // the height last set here
};

// Pops an element in when it appears: from nothing to 120 % and back to full size, in game time.
class PopIn : public Component {
 public:
  float duration = kPopIn;
  // Seconds it stays at nothing after it appears: an element of a panel that is still coming in.
  float wait = 0;
  void OnEnable() override;
  void Update() override;
  void NextDue(Due& due) const override;

 private:
  float elapsed_ = 0;
  float waitLeft_ = 0;
};

}  // namespace ui
}  // namespace memoria
