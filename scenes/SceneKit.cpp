/*
 * Assembles the basic screen objects from engine components and returns raw pointers that the
 * caller can adjust further. Node is the base for placed items: Label, Picture and both buttons
 * call it first, then add their graphic and settings. The buttons also reuse Label or Picture for
 * a child centred on their own shape. Fill is the counterpart of Node for rectangles that stretch
 * with the parent, and T turns a key into the text to pass in.
 */
#include "scenes/SceneKit.h"

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "platform/services/Services.h"

namespace memoria::kit {

GameObject* MainCamera(Engine& engine, Color background, float orthographicSize) {
  GameObject* camera = engine.CreateObject("Main Camera");
  camera->SetTag("MainCamera");
  camera->transform().SetPosition({0, 0, -10});
  auto* cam = camera->AddComponent<Camera>();
  cam->backgroundColor = background;
  cam->orthographicSize = orthographicSize;
  return camera;
}

GameObject* MainCanvas(Engine& engine) {
  GameObject* canvas = engine.CreateObject("MainCanvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  return canvas;
}

GameObject* Node(Engine& engine, Transform& parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset) {
  GameObject* node = engine.CreateObject(name, &parent);
  node->AddComponent<RectTransform>()->Place(anchor, size, offset);
  return node;
}

GameObject* Fill(Engine& engine, Transform& parent, const std::string& name, float left, float bottom, float right,
                 float top) {
  GameObject* node = engine.CreateObject(name, &parent);
  node->AddComponent<RectTransform>()->Stretch(left, bottom, right, top);
  return node;
}

Text* Label(Engine& engine, Transform& parent, const std::string& name, const std::string& text, float size, bool bold,
            Color color, Vec2 anchor, Vec2 boxSize, Vec2 offset, TextAlign align) {
  GameObject* node = Node(engine, parent, name, anchor, boxSize, offset);
  auto* label = node->AddComponent<Text>();
  label->text = text;
  label->fontSize = size;
  label->bold = bold;
  label->color = color;
  label->alignment = align;
  return label;
}

Image* Picture(Engine& engine, Transform& parent, const std::string& name, const std::string& spritePath, Vec2 anchor,
               Vec2 size, Vec2 offset, Color tint) {
  GameObject* node = Node(engine, parent, name, anchor, size, offset);
  auto* image = node->AddComponent<Image>();
  // An empty path asks for no sprite, which leaves the image with only its tint.
  if (!spritePath.empty()) image->sprite = engine.resources().LoadSprite(spritePath);
  image->color = tint;
  image->preserveAspect = true;
  // Pictures take no touches, so an icon laid over a button leaves the tap to the button's own
  // image.
  image->raycastTarget = false;
  return image;
}

Button* PillButton(Engine& engine, Transform& parent, const std::string& name, const std::string& label, Vec2 anchor,
                   Vec2 size, Vec2 offset, Color fill, std::function<void()> action) {
  GameObject* node = Node(engine, parent, name, anchor, size, offset);
  auto* background = node->AddComponent<Image>();
  background->color = fill;
  // Half the height rounds the ends into semicircles: a pill 160 high gets a radius of 80.
  background->cornerRadius = size.y / 2;
  auto* button = node->AddComponent<Button>();
  // An empty action is skipped, since calling an empty std::function throws. The button is still
  // made and can be subscribed to later.
  if (action) button->onClick.Subscribe(std::move(action));
  Label(engine, node->transform(), name + "_Texto", label, 56, true, kTextOnBackground, {0.5f, 0.5f}, size);
  return button;
}

Button* IconButton(Engine& engine, Transform& parent, const std::string& name, const std::string& iconPath, Vec2 anchor,
                   float size, Vec2 offset, std::function<void()> action) {
  GameObject* node = Node(engine, parent, name, anchor, {size, size}, offset);
  auto* disc = node->AddComponent<Image>();
  disc->color = Color::Hex(0xFFFFFF, 0.18f);
  disc->cornerRadius = size / 2;
  auto* button = node->AddComponent<Button>();
  if (action) button->onClick.Subscribe(std::move(action));
  // The icon takes 60 percent of the disc, so a button of 120 has a radius of 60 and a picture of
  // 72 by 72.
  Picture(engine, node->transform(), name + "_Icono", iconPath, {0.5f, 0.5f}, {size * 0.6f, size * 0.6f});
  return button;
}

// Needs the localization service in place before the first call, as the pointer is used directly.
std::string T(Engine& engine, const std::string& key) { return ServicesOf(engine).localization->Text(key); }

}  // namespace memoria::kit
