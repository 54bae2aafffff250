/*
 * Builds the game's interface out of plain objects: a node gets a placement under its parent, then
 * an image, label or button on top, and whole panel screens are put together from those.
 * Placements that differ between portrait and landscape are kept in one ShapeLayouts per canvas,
 * which moves them when the canvas changes shape and then runs the registered callbacks. The
 * remaining components move or size panels and stars: a sliding entrance, a scale-to-fit, a
 * collapsing row and a pop. They share the panel's rect, so each one writes a different property
 * of it or remembers what it last wrote.
 */
#include "ui/Kit.h"

#include <algorithm>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace memoria::ui {
namespace {

// The dim reaches past the canvas so letterbox bars over the board are dimmed too.
constexpr float kDimOverflow = 2000;

}  // namespace

// The band form wins over stretch, and a plain anchored point is what remains. Only a band carries
// its own far anchor and pivot here.
void Spot::ApplyTo(RectTransform& rect) const {
  if (band) {
    rect.anchorMin = anchor;
    rect.anchorMax = anchorMax;
    rect.pivot = pivot;
    rect.sizeDelta = size;
    rect.anchoredPosition = offset;
  } else if (stretch) {
    rect.Stretch(left, bottom, right, top);
  } else {
    rect.Place(anchor, size, offset);
  }
}

namespace {

// The registry is made on first use, on the nearest canvas above the node. A node has to be
// parented under a canvas before this is called, or null comes back and nothing is kept for later
// turns.
ShapeLayouts* LayoutsOf(GameObject& node) {
  Canvas* canvas = node.GetComponentInParent<Canvas>();
  if (!canvas) return nullptr;
  ShapeLayouts* f = canvas->gameObject().GetComponent<ShapeLayouts>();
  return f ? f : canvas->gameObject().AddComponent<ShapeLayouts>();
}

}  // namespace

// A node outside a canvas counts as portrait.
bool IsLandscape(GameObject& node) {
  const Canvas* canvas = node.GetComponentInParent<Canvas>();
  return canvas && canvas->landscape();
}

// Places the node at once and again at later shape changes. Registering a rect twice keeps both
// entries, and the later one wins because entries are applied in order.
void ByShape(GameObject& node, const Spot& portrait, const Spot& landscape) {
  RectTransform* rect = node.GetComponent<RectTransform>();
  if (!rect) return;
  if (ShapeLayouts* f = LayoutsOf(node)) f->Add(*rect, portrait, landscape);
  else portrait.ApplyTo(*rect);
}

// The callback runs once straight away with the current shape, so callers need no separate first
// call. Without a canvas it gets false and is not kept.
void OnShapeChange(GameObject& node, std::function<void(bool)> onChange) {
  if (ShapeLayouts* f = LayoutsOf(node)) f->AddCallback(std::move(onChange));
  else onChange(false);
}

bool ShapeLayouts::landscape() const {
  const Canvas* canvas = gameObject().GetComponent<Canvas>();
  return canvas && canvas->landscape();
}

void ShapeLayouts::Add(RectTransform& rect, const Spot& portrait, const Spot& landscapeSpot) {
  entries_.push_back({&rect, portrait, landscapeSpot});
  // A negative value means no shape has been recorded yet, so the first registration reads it from
  // the canvas.
  if (applied_ < 0) applied_ = landscape() ? 1 : 0;
  // Placed for the shape the others were last laid out for; a change since moves all at once.
  (applied_ == 1 ? landscapeSpot : portrait).ApplyTo(rect);
}

void ShapeLayouts::AddCallback(std::function<void(bool)> onChange) {
  if (applied_ < 0) applied_ = landscape() ? 1 : 0;
  // Called before the move below, which would leave onChange without its target.
  onChange(applied_ == 1);
  callbacks_.push_back(std::move(onChange));
}

void ShapeLayouts::Apply() {
  const int now = landscape() ? 1 : 0;
  // With no shape recorded, or none changed, there is nothing to move; recording it is enough.
  if (now == applied_ || applied_ < 0) {
    applied_ = now;
    return;
  }
  applied_ = now;
  // Rects go first and callbacks second: the callback of PanelEntrance reads the panel's new
  // position, which this loop has just set.
  for (const Entry& e : entries_)
    if (RectTransform* r = e.rect.get()) (now ? e.landscape : e.portrait).ApplyTo(*r);
  for (const auto& onChange : callbacks_) onChange(now == 1);
}

// Cheap to repeat, since a canvas whose shape is unchanged returns early from Apply.
void ShapeLayouts::ApplyAll(Engine& engine) {
  for (ShapeLayouts* f : engine.FindObjectsOfType<ShapeLayouts>()) f->Apply();
}

Kit::Kit(Engine& engine, TextLookup texts) : engine_(engine), texts_(std::move(texts)) {}

// Without a lookup the key itself becomes the text.
std::string Kit::T(const std::string& key) const { return texts_ ? texts_(key) : key; }

GameObject* Kit::MainCamera(Color background, float orthographicSize) const {
  GameObject* camera = engine_.CreateObject("Main Camera");
  camera->SetTag("MainCamera");
  camera->transform().SetPosition({0, 0, -10});
  auto* cam = camera->AddComponent<Camera>();
  cam->backgroundColor = background;
  cam->orthographicSize = orthographicSize;
  return camera;
}

GameObject* Kit::MainCanvas(bool followsWindow) const {
  GameObject* canvas = engine_.CreateObject("MainCanvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>()->followsWindow = followsWindow;
  return canvas;
}

GameObject* Kit::Node(Transform& parent, const std::string& name, const Spot& spot) const {
  GameObject* node = engine_.CreateObject(name, &parent);
  spot.ApplyTo(*node->AddComponent<RectTransform>());
  return node;
}

Image* Kit::Box(Transform& parent, const std::string& name, const Spot& spot, Color colour, float radius) const {
  auto* image = Node(parent, name, spot)->AddComponent<Image>();
  image->color = colour;
  image->cornerRadius = radius;
  return image;
}

Text* Kit::Label(Transform& parent, const std::string& name, const std::string& text, const TextStyle& style,
                 const Spot& spot) const {
  auto* label = Node(parent, name, spot)->AddComponent<Text>();
  label->text = text;
  label->fontSize = style.size;
  label->bold = style.bold;
  label->color = style.color;
  label->alignment = style.align;
  return label;
}

Image* Kit::Picture(Transform& parent, const std::string& name, const SpritePtr& sprite, const Spot& spot,
                    Color standIn) const {
  auto* image = Node(parent, name, spot)->AddComponent<Image>();
  image->sprite = sprite;
  image->color = sprite ? Color::White() : standIn;
  image->preserveAspect = true;
  // Taps pass through to what lies behind, such as the disc of an IconButton.
  image->raycastTarget = false;
  return image;
}

Image* Kit::Picture(Transform& parent, const std::string& name, const std::string& spritePath, const Spot& spot,
                    Color standIn) const {
  const SpritePtr sprite = spritePath.empty() ? nullptr : engine_.resources().LoadSprite(spritePath);
  return Picture(parent, name, sprite, spot, standIn);
}

Button* Kit::Pill(Transform& parent, const std::string& name, const std::string& label, PillColours colours,
                  const Spot& spot, std::function<void()> action) const {
  // A stretched spot has no fixed height to halve, so it takes the standard radius. Otherwise the
  // ends are half circles: a height of 200 gives 100, unless kPillRadius is larger.
  const float radius = spot.stretch ? kPillRadius : std::max(kPillRadius, spot.size.y / 2);
  Image* background = Box(parent, name, spot, colours.fill, radius);
  Label(background->transform(), "Texto", label, {kTextButton, true, colours.text}, Fill(24, 0, 24, 0));
  auto* button = background->gameObject().AddComponent<Button>();
  if (action) button->onClick.Subscribe(std::move(action));
  return button;
}

Button* Kit::IconButton(Transform& parent, const std::string& name, const std::string& iconPath, const Spot& spot,
                        std::function<void()> action) const {
  // Radius and icon both follow spot.size, so the spot needs a fixed size: 100 by 100 gives a
  // radius of 50 and an icon of 60 by 60.
  Image* disc = Box(parent, name, spot, kIconDisc, std::min(spot.size.x, spot.size.y) / 2);
  auto* button = disc->gameObject().AddComponent<Button>();
  if (action) button->onClick.Subscribe(std::move(action));
  Picture(disc->transform(), name + "_Icono", iconPath, At(kCentre, spot.size * 0.6f));
  return button;
}

Transform& Kit::HeaderBar(Transform& canvas) const {
  const Spot bar = At(kTop, {kCanvasWidth - 2 * kMargin, kHeaderHeight}, {0, -kMargin});
  GameObject* header = Node(canvas, "Header", bar);
  // In landscape the bar becomes the whole canvas inside the margin, so anchors given to its
  // children then refer to that area.
  ByShape(*header, bar, Fill(kMargin, kMargin, kMargin, kMargin));
  return header->transform();
}

Text* Kit::HeaderFigure(Transform& header, const std::string& name, const std::string& caption, float anchorX) const {
  GameObject* group = Node(header, name, At({anchorX, 0.5f}, {240, 180}));
  group->GetComponent<RectTransform>()->pivot = kCentre;  // centred on its share of the bar
  // An icon above the figure ("Sprites/Icono" + name); the caption's words where it is missing.
  const std::string icon = "Sprites/Icono" + name;
  if (engine_.resources().Resolve(icon, {".png"}))
    Picture(group->transform(), name + "_Icono", icon, At(kTop, {kHeaderIcon, kHeaderIcon}, {0, -4}));
  else
    Label(group->transform(), name + "_Titulo", caption, kCaption, At(kTop, {240, 50}, {0, -10}));
  // The figure must stay a direct child of the group: BuildSoloHeader reaches the group through
  // the figure's parent to place both together.
  return Label(group->transform(), "txt" + name, "0", kFigureOnBackground, At(kBottom, {240, 100}, {0, 10}));
}

PanelScreen Kit::Screen(Transform& canvas, const std::string& name, float panelHeight) const {
  GameObject* root = engine_.CreateObject(name, &canvas);
  // Stays hidden until a caller activates it, which leaves time to set the entrance's delay on the
  // returned root.
  root->SetActive(false);
  root->AddComponent<RectTransform>()->Stretch();
  Image* backdrop = Box(root->transform(), "Fondo", Fill(-kDimOverflow, -kDimOverflow, -kDimOverflow, -kDimOverflow), kDim);
  Image* panel = Box(root->transform(), "Panel", At(kCentre, {kPanelWidth, panelHeight}), kPanel, kPanelRadius);
  auto* entrance = root->AddComponent<PanelEntrance>();
  entrance->backdrop = backdrop;
  entrance->panel = panel->gameObject().GetComponent<RectTransform>();
  // Fitting changes the panel's scale while the entrance changes its position, so the two can run
  // together.
  root->AddComponent<PanelFit>()->panel = entrance->panel;
  return {root, backdrop, &panel->transform()};
}

// ---------------------------------------------------------------- motion

void PanelEntrance::Awake() {
  // The full dim and the resting place have to be read before Apply alters them; until captured_
  // is set, Apply does nothing.
  if (Image* b = backdrop.get()) alpha_ = b->color.a;
  if (RectTransform* p = panel.get()) restY_ = placed_ = p->anchoredPosition.y;
  captured_ = true;
  // A panel placed per shape rests elsewhere once the window turns (its place was set anew,
  // not where the entrance last put it): the next entrance slides to the new place.
  OnShapeChange(gameObject(), [self = Ref<PanelEntrance>(this)](bool) {
    // The callback sits in the canvas's list and may outlive this component, hence the Ref instead
    // of a plain pointer.
    PanelEntrance* e = self.get();
    RectTransform* p = e ? e->panel.get() : nullptr;
    if (p && p->anchoredPosition.y != e->placed_) e->restY_ = e->placed_ = p->anchoredPosition.y;
  });
}

// Applying zero progress here hides the panel before the first Update, so it does not flash at its
// resting place.
void PanelEntrance::OnEnable() {
  elapsed_ = 0;
  Apply(0);
}

void PanelEntrance::Update() {
  if (elapsed_ >= delay + duration) return;
  elapsed_ += engine().time().unscaledDeltaTime();
  if (elapsed_ < delay) return;
  // Unscaled time keeps this moving while the game is paused. With delay 0.5 and duration 0.25, an
  // elapsed 0.6 gives progress 0.4; the clamp makes the last step land exactly at rest.
  Apply(duration > 0 ? Clamp01((elapsed_ - delay) / duration) : 1);
}

void PanelEntrance::NextDue(Due& due) const {
  if (elapsed_ >= delay + duration) return;
  // Asks to wake when the delay ends, then for the present moment until the slide is over.
  due.AtReal(engine().time().realtimeSinceStartup() + std::max(0.0f, delay - elapsed_));
}

void PanelEntrance::Apply(float progress) {
  if (!captured_) return;
  if (elapsed_ < delay) {
    // Below the canvas while it waits: not drawn over the board, and no tap can reach it.
    if (Image* b = backdrop.get()) b->color.a = 0;
    // Every write to the position also goes into placed_, which is how the shape callback tells
    // the entrance's own moves from a new layout.
    if (RectTransform* p = panel.get()) p->anchoredPosition.y = placed_ = restY_ - 2 * kCanvasHeight;
    return;
  }
  // Ease out: quick at first, settling gently.
  const float t = 1 - (1 - progress) * (1 - progress);
  // Halfway through, t is 0.75: three quarters of the dim is there and a quarter of the offset is
  // left.
  if (Image* b = backdrop.get()) b->color.a = alpha_ * t;
  if (RectTransform* p = panel.get()) p->anchoredPosition.y = placed_ = restY_ - offset * (1 - t);
}

void PanelFit::Fit() {
  RectTransform* p = panel.get();
  const Canvas* canvas = p ? p->canvas() : nullptr;
  if (!p || !canvas) return;
  // One factor serves both axes, the smaller of the two, and it never exceeds 1: a panel 1250 wide
  // in a room of 1000 is drawn at 0.8.
  const Vec2 size = p->size(), room = canvas->referenceSize() - Vec2{2 * kMargin, 2 * kMargin};
  float s = 1;
  if (size.x > room.x && size.x > 0) s = std::min(s, room.x / size.x);
  if (size.y > room.y && size.y > 0) s = std::min(s, room.y / size.y);
  if (p->transform().localScale().x != s) p->transform().SetLocalScale({s, s, 1});
}

void CollapseWhileHidden::LateUpdate() {
  GameObject* r = row.get();
  RectTransform* p = panel.get();
  if (!r || !p) return;
  // A height set by someone else (the panel laid out for a new window shape) is the full one.
  if (!started_ || p->sizeDelta.y != applied_) {
    full_ = p->sizeDelta.y;
    started_ = true;
  }
  const bool collapse = !r->activeSelf();
  // With a full height of 1320 and a room of 200, a hidden row gives 1120. The next pass finds its
  // own 1120 and keeps 1320 as full, so showing the row restores it. A layout that sets 900
  // becomes the new full height, collapsed to 700.
  applied_ = collapse ? full_ - room : full_;
  p->sizeDelta.y = applied_;
}

void PopIn::OnEnable() {
  elapsed_ = 0;
  // The wait is read on enabling, so a later change to it counts from the next time the star is
  // shown.
  waitLeft_ = wait;
  transform().SetLocalScale({0, 0, 1});
}

void PopIn::NextDue(Due& due) const {
  if (waitLeft_ <= 0 && elapsed_ >= duration) return;
  // Runs on game time, unlike the panel's entrance, so a pause holds the pop.
  due.AtGame(engine().time().time() + std::max(0.0f, waitLeft_));
}

void PopIn::Update() {
  if (waitLeft_ > 0) {
    waitLeft_ -= engine().time().deltaTime();
    // The frame that uses up the wait does not grow the star; the pop starts on the following one.
    return;
  }
  if (elapsed_ >= duration) return;
  elapsed_ += engine().time().deltaTime();
  const float p = duration > 0 ? Clamp01(elapsed_ / duration) : 1;
  // Up to 120 % in the first 60 % of the time, then back to full size.
  constexpr float kPeak = 0.6f;
  // At 0.3 of the time the scale is 0.6, at 0.6 it peaks at 1.2, at 0.8 it is 1.1 and at the end
  // 1.
  const float s = p < kPeak ? 1.2f * (p / kPeak) : 1.2f - 0.2f * ((p - kPeak) / (1 - kPeak));
  transform().SetLocalScale({s, s, 1});
}

}  // namespace memoria::ui
