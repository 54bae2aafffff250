#pragma once
// Drawn interface elements: images (tint, fill) and texts.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Render.h"
#include "engine/Resources.h"

namespace memoria {

class RectTransform;

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  RectTransform* rectTransform() const;
};

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  SpritePtr sprite;  // none: a solid quad of `color`
  Type type = Type::Simple;
  float fillAmount = 1;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool preserveAspect = false;
  float cornerRadius = 0;  // reference pixels, solid quads only
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 44;  // reference pixels
  bool bold = false;
  TextAlign alignment = TextAlign::MiddleCenter;
};

}  // namespace memoria
