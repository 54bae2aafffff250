#pragma once
// A fill bar driven by a value between a minimum and a maximum.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace memoria {

class Image;

class Barra : public Component {
 public:
  float Minimo = 0;
  float Maximo = 100;  // must differ from Minimo
  float Valor = 0;
  Ref<Image> Content;
  float ValorAnt = -1;

  int FilterOrigin() const;
  void SetFilterOrigin(int origin);
  Color ContentColor() const;
  void SetContentColor(Color color);

  // The fill follows the value on the first frame and then only when the value changes.
  void Update() override;
};

}  // namespace memoria
