/*
 * Turns the current world into a flat list of quads and texts in screen coordinates, in drawing
 * order. Sprites go in first, projected through the main camera, and the interface follows so that
 * it lies over them. Press, hover, fade and focus effects are worked out for the list alone; the
 * objects keep their own sizes and colours.
 */
#include "engine/FrameDrawer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace memoria {
namespace {

void AddSprites(Engine& engine, const Camera& camera, DrawList& out) {
  // Each depth is found once: a comparison that walks the parent chain costs more than the sort.
  struct Keyed {
    SpriteRenderer* renderer;
    int order;
    float z;
  };
  std::vector<Keyed> keyed;
  for (SpriteRenderer* r : engine.FindObjectsOfType<SpriteRenderer>()) keyed.push_back({r, r->sortingOrder, r->transform().position().z});
  // Lower sortingOrder comes first, then larger z: sprites with (order, z) of (0, 2), (1, 9) and
  // (0, 5) end up as (0, 5), (0, 2), (1, 9). Ties keep the creation order, so equal sprites don't
  // swap places between frames.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.z > b.z;  // farther first
  });
  for (const Keyed& k : keyed) {
    SpriteRenderer* r = k.renderer;
    if (!r->sprite) continue;
    const float hw = r->sprite->worldWidth() / 2 * r->visualScale.x;
    const float hh = r->sprite->worldHeight() / 2 * r->visualScale.y;
    const Affine2D m = r->transform().LocalToWorld();
    const Vec2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    DrawItem item;
    item.quad.texture = r->sprite->texture;
    item.quad.color = r->color;
    item.quad.debugName = r->gameObject().name();
    for (int i = 0; i < 4; ++i) {
      // The offset is added after the transform, so it is in world units and isn't turned or
      // scaled with the object, unlike visualScale, which is already in the local corners.
      const Vec2 world = m.Apply(local[i]) + r->visualOffset;
      item.quad.corners[i] = camera.WorldToScreenPoint(world).xy();
    }
    out.items.push_back(std::move(item));
  }
}

float Opacity(const Graphic& g) {
  // The search goes up through the parents, so a label inside a switched-off button fades with it.
  const Selectable* s = g.gameObject().GetComponentInParent<Selectable>();
  return s && !s->interactable && s->fadeWhenOff ? 0.4f : 1.0f;
}

// Pressed at 95 %; under the mouse pointer a little larger.
float PressScale(const Graphic& g) {
  const Selectable* s = g.gameObject().GetComponentInParent<Selectable>();
  if (!s) return 1.0f;
  // Pressed is tested first and wins while the pointer is also over the control.
  return s->pressed() ? 0.95f : s->hovered() ? 1.04f : 1.0f;
}

constexpr Color kFocusRing = Color::Hex(0xFFB300);
constexpr float kFocusWidth = 10;  // reference pixels

// The centre stays in place: x = 50 and width 100 scaled by 0.95 about 100 give x = 52.5 and width
// 95, so both edges move in by 2.5.
Rect ScaledAbout(Rect r, Vec2 centre, float s) {
  return {centre.x + (r.x - centre.x) * s, centre.y + (r.y - centre.y) * s, r.width * s, r.height * s};
}

void AddInterface(Engine& engine, DrawList& out) {
  const EventSystem& events = engine.Service<EventSystem>();
  const Selectable* focus = events.focusVisible() ? events.focused() : nullptr;
  for (Graphic* g : EventSystem::GraphicsInDrawOrder(engine)) {
    const RectTransform* rt = g->rectTransform();
    if (!rt) continue;
    Rect rect = rt->ScreenRect();
    const float press = PressScale(*g);
    if (press != 1.0f) {
      // Picture and label scale about the control's centre, not their own, so they move as one.
      // The pointer can't be null here: PressScale returns 1 when there is no Selectable.
      const Selectable* s = g->gameObject().GetComponentInParent<Selectable>();
      const auto* srt = s->gameObject().GetComponent<RectTransform>();
      rect = ScaledAbout(rect, srt ? srt->ScreenRect().Center() : rect.Center(), press);
    }
    Color color = g->color;
    color.a *= Opacity(*g);
    const Canvas* canvas = rt->canvas();
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    DrawItem item;
    // The keyboard focus: a ring drawn just under the focused control's own picture.
    if (focus && &g->gameObject() == &focus->gameObject() && dynamic_cast<Image*>(g)) {
      // Reference pixels become screen pixels through the canvas: at a scale of 2 the ring reaches
      // 20 pixels beyond each side.
      const float w = kFocusWidth * scale;
      DrawItem ring;
      ring.kind = DrawItem::Kind::Quad;
      const Rect r{rect.x - w, rect.y - w, rect.width + 2 * w, rect.height + 2 * w};
      ring.quad.corners[0] = {r.x, r.y};
      ring.quad.corners[1] = {r.xMax(), r.y};
      ring.quad.corners[2] = {r.xMax(), r.yMax()};
      ring.quad.corners[3] = {r.x, r.yMax()};
      ring.quad.color = kFocusRing;
      // Adding the ring's width to the picture's radius keeps the two curves concentric. The
      // static_cast holds because the condition above has already tested for Image.
      ring.quad.cornerRadius = static_cast<Image*>(g)->cornerRadius * scale * press + w;
      ring.quad.debugName = "FocoTeclado";
      out.items.push_back(std::move(ring));
    }
    if (auto* image = dynamic_cast<Image*>(g)) {
      item.kind = DrawItem::Kind::Quad;
      if (image->preserveAspect && image->sprite && image->sprite->height > 0 && rect.height > 0) {
        const float aspect = static_cast<float>(image->sprite->width) / static_cast<float>(image->sprite->height);
        const Vec2 c = rect.Center();
        // Shrinks the side with room to spare. A 200 by 100 sprite has aspect 2; in a 300 by 100
        // rect, 3 > 2, so the width drops to 200. The lines below centre the result again.
        if (rect.width / rect.height > aspect) rect.width = rect.height * aspect;
        else rect.height = rect.width / aspect;
        rect.x = c.x - rect.width / 2;
        rect.y = c.y - rect.height / 2;
      }
      item.quad.corners[0] = {rect.x, rect.y};
      item.quad.corners[1] = {rect.xMax(), rect.y};
      item.quad.corners[2] = {rect.xMax(), rect.yMax()};
      item.quad.corners[3] = {rect.x, rect.yMax()};
      item.quad.texture = image->sprite ? image->sprite->texture : 0;
      item.quad.color = color;
      // Types other than Filled are drawn whole, whatever their fillAmount says.
      item.quad.fillAmount = image->type == Image::Type::Filled ? Clamp01(image->fillAmount) : 1.0f;
      item.quad.fillMethod = image->fillMethod;
      item.quad.fillOrigin = image->fillOrigin;
      item.quad.cornerRadius = image->cornerRadius * scale * press;
      item.quad.debugName = g->gameObject().name();
    } else if (auto* text = dynamic_cast<Text*>(g)) {
      if (text->text.empty()) continue;
      item.kind = DrawItem::Kind::Text;
      // At the size it is drawn: the canvas's scale and every scale between it and the text
      // (a popping star, a pulsing button), so its letters are rasterised at that size.
      const Vec2 drawn = rt->ScreenScale();
      // A mirrored control has a negative scale, so the absolute value keeps the font size
      // positive; a zero scale falls back to the canvas's.
      const float textScale = std::fabs(drawn.y) > 0 ? std::fabs(drawn.y) : scale;
      item.text = {rect, text->text, text->fontSize * textScale * press, text->bold, color, text->alignment, g->gameObject().name()};
    } else {
      continue;
    }
    out.items.push_back(std::move(item));
  }
}

}  // namespace

void BuildDrawList(Engine& engine, DrawList& out) {
  out.items.clear();
  out.screenSize = engine.screenSize();
  Camera* camera = Camera::Main(engine);
  // Without a main camera the background is black and sprites are left out, but the interface is
  // still drawn, as it doesn't depend on the camera.
  out.clearColor = camera ? camera->backgroundColor : Color::Black();
  if (camera) AddSprites(engine, *camera, out);
  AddInterface(engine, out);
}

}  // namespace memoria
