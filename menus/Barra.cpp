/*
 * Maps a value linearly onto an image's fill, touching it only when the value changes; the colour
 * and origin accessors fall back to defaults without an image.
 */
#include "menus/Barra.h"

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"

namespace memoria {

int Barra::FilterOrigin() const { return Content ? Content->fillOrigin : 0; }
void Barra::SetFilterOrigin(int origin) {
  if (Content) Content->fillOrigin = origin;
}
Color Barra::ContentColor() const { return Content ? Content->color : Color::White(); }
void Barra::SetContentColor(Color color) {
  if (Content) Content->color = color;
}

void Barra::Update() {
  if (Valor == ValorAnt) return;
  // Stored before the range check, so equal limits log once per value, not every frame.
  ValorAnt = Valor;
  Image* fill = Content.get();
  if (!fill) return;
  if (Maximo == Minimo) {
    engine().log().Errorf("Barra '{}': Minimo y Maximo son iguales ({})", gameObject().name(), Minimo);
    fill->fillAmount = 0;
    return;
  }
  // 25 between 0 and 100 fills 0.25.
  fill->fillAmount = (Valor - Minimo) / (Maximo - Minimo);
}

}  // namespace memoria
