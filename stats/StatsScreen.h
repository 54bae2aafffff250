#pragma once
// The statistics screen: a panel over the main menu with the figures of a chosen mode and a
// bar chart of its last scores, built from the kit's boxes and texts.
#include <array>
#include <utility>
#include <vector>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "stats/StatsRecord.h"

namespace memoria {
class Button;
class GameObject;
class Image;
class RectTransform;
class Text;
class Transform;
namespace ui {
class Kit;
class Locucion;
}
}  // namespace memoria

namespace memoria::stats {

class StatisticsPanel : public Component {
 public:
  Ref<Text> txtModo;
  Ref<Text> txtCifras;
  Ref<Text> txtMaximo;
  Ref<Text> txtVacio;
  Ref<RectTransform> grafico;  // the chart's plotting area
  Ref<RectTransform> cifras, panel;  // sized to the figures' lines
  // What the arrows say: which way they go, then the mode and its figures, so Enter on an arrow
  // is heard as the new mode.
  Ref<ui::Locucion> vozAnterior, vozSiguiente;
  // The panel's fixed texts by key: read again each time it shows, so they follow the language.
  std::vector<std::pair<Ref<Text>, std::string>> fixedTexts;
  std::array<Ref<Image>, kChartScores> barras;

  void Show();
  void Close();
  void NextMode();
  void PreviousMode();
  Mode mode() const { return mode_; }
  void SetMode(Mode mode);
  void Refresh();

  // The figures of a mode as the screen writes them (one line each), in the current language.
  static std::string Figures(const Record& record, Mode mode, const std::function<std::string(const std::string&)>& text);

 private:
  Mode mode_ = Mode::Quick;
};

// The panel, built hidden under `canvas`; build it after what it must cover.
StatisticsPanel* BuildStatisticsScreen(const ui::Kit& kit, Transform& canvas);
// The round button that opens it: a small bar-chart glyph, at the canvas's top right corner.
// Build it with the menu's buttons; it finds the panel when tapped.
Button* BuildStatisticsButton(const ui::Kit& kit, Transform& canvas);

}  // namespace memoria::stats
