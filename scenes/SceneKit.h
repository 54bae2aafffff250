#pragma once
// Small builders for the objects every screen is made of, in the look of the game: camera,
// canvas, texts, images, pill buttons. Sizes are reference-canvas pixels (1080 x 1920).
#include <functional>
#include <string>

#include "engine/Math.h"
#include "engine/Render.h"

namespace memoria {

class Button;
class Engine;
class GameObject;
class Image;
class RectTransform;
class Text;
class Transform;

namespace kit {

inline constexpr Color kTextOnBackground = Color::Hex(0xFFFFFF);
inline constexpr Color kTextOnPanel = Color::Hex(0x263238);
inline constexpr Color kPlayerBlue = Color::Hex(0x2F80ED);
inline constexpr Color kPlayerRed = Color::Hex(0xEB5757);
inline constexpr Color kAccent = Color::Hex(0xFFB300);
inline constexpr float kMargin = 48;

GameObject* MainCamera(Engine& engine, Color background, float orthographicSize = 5);
// The interface root named "MainCanvas".
GameObject* MainCanvas(Engine& engine);
// A child with a rectangle placed by anchor point, size and offset.
GameObject* Node(Engine& engine, Transform& parent, const std::string& name, Vec2 anchor, Vec2 size, Vec2 offset = {});
// A child that fills its parent inset by margins.
GameObject* Fill(Engine& engine, Transform& parent, const std::string& name, float left = 0, float bottom = 0,
                 float right = 0, float top = 0);
Text* Label(Engine& engine, Transform& parent, const std::string& name, const std::string& text, float size, bool bold,
            Color color, Vec2 anchor, Vec2 boxSize, Vec2 offset = {}, TextAlign align = TextAlign::MiddleCenter);
Image* Picture(Engine& engine, Transform& parent, const std::string& name, const std::string& spritePath, Vec2 anchor,
               Vec2 size, Vec2 offset = {}, Color tint = Color::White());
// A pill button with a label; the click runs `action`.
Button* PillButton(Engine& engine, Transform& parent, const std::string& name, const std::string& label, Vec2 anchor,
                   Vec2 size, Vec2 offset, Color fill, std::function<void()> action);
// A round icon button (picture on a coloured disc).
Button* IconButton(Engine& engine, Transform& parent, const std::string& name, const std::string& iconPath, Vec2 anchor,
                   float size, Vec2 offset, std::function<void()> action);
// Localized text of a key.
std::string T(Engine& engine, const std::string& key);

}  // namespace kit
}  // namespace memoria
