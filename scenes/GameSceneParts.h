#pragma once
// Pieces the game scenes share: the backdrop behind the board, the board's area and the
// header's figures.
#include <string>

#include "engine/Ref.h"

namespace memoria {
class Engine;
class RectTransform;
class Text;
class Transform;
namespace scenes {

inline constexpr float kHeaderHeight = 200;

// A world-space backdrop stretched over what the camera sees, behind the cards.
void AddGameBackdrop(Engine& engine);

struct BoardArea {
  Ref<RectTransform> area;       // the space below the header
  Ref<RectTransform> container;  // the board's rectangle, fitted inside it
};
BoardArea AddBoardArea(Engine& engine, Transform& canvas, float topInset);

// A figure of the header: a small caption above a large number; returns the number's text.
Text* HeaderFigure(Engine& engine, Transform& header, const std::string& name, const std::string& captionKey,
                   float anchorX);

}  // namespace scenes
}  // namespace memoria
