#include "stats/StatsScreen.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "platform/services/Services.h"
#include "stats/Statistics.h"
#include "ui/Kit.h"
#include "ui/Locucion.h"

namespace memoria::stats {

namespace {

constexpr float kPanelHeight = 1760;  // the tallest the figures may make it
constexpr float kChartWidth = 800;
constexpr float kChartHeight = 520;
constexpr float kSlot = kChartWidth / static_cast<float>(kChartScores);
constexpr float kBar = kSlot * 0.7f;
constexpr float kAxis = 4;
// The figures start under the mode chooser; the chart block (caption, chart, close button)
// rests on the panel's bottom. The panel is as tall as the mode's figures need, so no band is
// left between them and the chart; it hangs from a fixed top, so the chooser's arrows stay
// under the finger while the modes are walked through.
constexpr float kFiguresTop = 350;
constexpr float kLineStep = ui::kTextBody * 1.3f;  // the font's line skip is 1.17 of its size
constexpr int kMinLines = 2;
constexpr float kChartBottom = ui::kMargin + ui::kButtonHeight + 90;
constexpr float kCaption = 60;
constexpr float kChartBlock = kChartBottom + kChartHeight + 20 + kCaption;
constexpr float kFiguresGap = 40;
// In a landscape window the panel is two columns as tall as the safe area: the title, the chooser
// and the figures on the left, the chart and the close button on the right.
constexpr float kWidePanelWidth = 1800;
constexpr float kWidePanelHeight = 1080 - 2 * ui::kMargin;
constexpr float kWideColumn = kWidePanelWidth / 4;  // a column's centre, from the panel's

// Indexed by Mode, like kBarColours below, so both must follow the order of the enum.
const char* kModeKeys[kModes] = {"Menu.JuegoRapido", "Menu.Niveles", "Menu.DosJugadores", "Menu.Online",
                                 "Estadisticas.Computadora"};
constexpr Color kBarColours[kModes] = {ui::kCoral, ui::kGreen, ui::kViolet, ui::kCyan, ui::kAmber};

// Rounds to whole seconds and treats negative times as 0. Minutes do not roll over into hours:
// 75.5 gives 01:16 and 3700 gives 61:40.
std::string Clock(double seconds) {
  const long s = std::lround(std::max(seconds, 0.0));
  return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

}  // namespace

// Takes the text lookup as a parameter, so it needs no engine. The line breaks and the three
// spaces between figures are part of a contract with Refresh, which counts the first for the
// height and turns both into pauses for the speech.
std::string StatisticsPanel::Figures(const Record& record, Mode mode,
                                     const std::function<std::string(const std::string&)>& text) {
  const ModeFigures& m = record.Of(mode);
  std::string out = fmt::format("{}: {}   {}: {}", text("Estadisticas.Jugadas"), m.played, text("Estadisticas.Ganadas"), m.won);
  if (mode == Mode::Quick) {
    for (const auto& [size, s] : record.quickSizes)
      if (s.cleared > 0)
        out += fmt::format("\n{}: {} {}   {} {}", size, text("Estadisticas.Mejor"), Clock(s.bestSeconds),
                           text("Estadisticas.Promedio"), Clock(s.AverageSeconds()));
  } else if (mode == Mode::Ladder) {
    const int pages = record.Pages();
    if (pages > 0) out += "\n" + text("Estadisticas.Estrellas");
    // Pages count from 0 in the record and from 1 on screen. Each shows its stars out of 16 * 3 =
    // 48.
    for (int p = 0; p < pages; ++p)
      out += fmt::format("\n{} {}: {}/{}", text("Estadisticas.Pagina"), p + 1, record.StarsOnPage(p), kLadderPerPage * 3);
  } else if (mode == Mode::Online || mode == Mode::Computer) {
    const Streak& s = mode == Mode::Online ? record.online : record.computer;
    out += fmt::format("\n{}: {}   {}: {}", text("Estadisticas.Racha"), s.current, text("Estadisticas.RachaMejor"), s.best);
  }
  out += fmt::format("\n{}: {}", text("Estadisticas.Combo"), record.longestCombo);
  return out;
}

void StatisticsPanel::Show() {
  gameObject().SetActive(true);
  Refresh();
}

void StatisticsPanel::Close() { gameObject().SetActive(false); }

void StatisticsPanel::SetMode(Mode mode) {
  mode_ = mode;
  Refresh();
}

void StatisticsPanel::NextMode() { SetMode(static_cast<Mode>((static_cast<int>(mode_) + 1) % kModes)); }
// Adding kModes - 1 steps back without going negative: from mode 0, (0 + 4) % 5 = 4.
void StatisticsPanel::PreviousMode() { SetMode(static_cast<Mode>((static_cast<int>(mode_) + kModes - 1) % kModes)); }

void StatisticsPanel::Refresh() {
  Engine& world = engine();
  const auto text = [&world](const std::string& key) { return ServicesOf(world).localization->Text(key); };
  const Record& record = Statistics::Instance(world).record();
  for (const auto& [label, key] : fixedTexts)
    if (Text* t = label.get()) t->text = text(key);
  const int index = static_cast<int>(mode_);
  if (Text* t = txtModo.get()) t->text = text(kModeKeys[index]);

  const std::string figures = Figures(record, mode_, text);
  if (Text* t = txtCifras.get()) t->text = figures;
  // Heard as sentences: a line is one, and the gap between two figures of a line a pause.
  std::string dichas = figures;
  for (auto [from, to] : {std::pair<std::string, std::string>{"\n", ". "}, {"   ", ", "}})
    for (std::size_t at = dichas.find(from); at != std::string::npos; at = dichas.find(from, at + to.size()))
      dichas.replace(at, from.size(), to);
  if (ui::Locucion* v = vozAnterior.get()) v->texto = fmt::format("{}: {}. {}", text("Voz.Anterior"), text(kModeKeys[index]), dichas);
  if (ui::Locucion* v = vozSiguiente.get()) v->texto = fmt::format("{}: {}. {}", text("Voz.Siguiente"), text(kModeKeys[index]), dichas);
  const int lines = std::max(kMinLines, 1 + static_cast<int>(std::count(figures.begin(), figures.end(), '\n')));
  const bool wide = ui::IsLandscape(gameObject());
  const float room = wide ? kWidePanelHeight - kFiguresTop - ui::kMargin : kPanelHeight - kFiguresTop - kFiguresGap - kChartBlock;
  const float figuresHeight = std::min(kLineStep * static_cast<float>(lines), room);
  if (RectTransform* r = cifras.get()) r->sizeDelta.y = figuresHeight;
  if (RectTransform* r = panel.get())
    r->sizeDelta.y = wide ? kWidePanelHeight : kFiguresTop + figuresHeight + kFiguresGap + kChartBlock;

  const std::vector<int>& scores = record.Of(mode_).scores;
  int top = 0;
  for (int s : scores) top = std::max(top, s);
  if (Text* t = txtMaximo.get()) t->text = std::to_string(top);
  if (Text* t = txtVacio.get()) t->gameObject().SetActive(scores.empty());
  for (std::size_t i = 0; i < barras.size(); ++i) {
    Image* bar = barras[i].get();
    if (!bar) continue;
    const bool shown = i < scores.size();
    bar->gameObject().SetActive(shown);
    if (!shown) continue;
    // A score of nothing still shows as a sliver on the baseline, so every game has its bar.
    const float share = top > 0 ? static_cast<float>(std::max(scores[i], 0)) / static_cast<float>(top) : 0;
    const float height = std::max(kAxis, kChartHeight * share);
    ui::At({0, 0}, {kBar, height}, {static_cast<float>(i) * kSlot + (kSlot - kBar) / 2, 0})
        .ApplyTo(*bar->gameObject().GetComponent<RectTransform>());
    bar->color = kBarColours[index];
  }
}

StatisticsPanel* BuildStatisticsScreen(const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "Estadisticas", kPanelHeight);
  auto* panel = s.root->AddComponent<StatisticsPanel>();
  Transform& p = *s.panel;
  // Its top stays put as the figures make it taller; in a landscape window it is two columns
  // of the safe area's height.
  ui::ByShape(p.gameObject(), ui::At(ui::kTop, {ui::kPanelWidth, kPanelHeight}, {0, -(ui::kCanvasHeight - kPanelHeight) / 2}),
              ui::Centred(ui::kCentre, {kWidePanelWidth, kWidePanelHeight}));
  ui::OnShapeChange(p.gameObject(), [ref = Ref<StatisticsPanel>(panel)](bool) {
    if (StatisticsPanel* sp = ref.get()) sp->Refresh();
  });
  auto fijo = [&](Text* label, const char* key) { panel->fixedTexts.push_back({label, key}); };
  // The same spot, moved into the left (-1) or right (+1) column of the landscape panel.
  const auto inColumn = [](GameObject& node, ui::Spot spot, float side) {
    ui::Spot wide = spot;
    wide.offset.x += side * kWideColumn;
    ui::ByShape(node, spot, wide);
  };
  const ui::Spot title = ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin});
  Text* titulo = kit.Label(p, "txtTitulo", kit.T("Estadisticas.Titulo"), ui::kTitleOnPanel, title);
  inColumn(titulo->gameObject(), title, -1);
  fijo(titulo, "Estadisticas.Titulo");

  // The mode chooser: the mode's name between two arrows.
  const ui::Spot chooserSpot = ui::At(ui::kTop, {840, ui::kTouchTarget}, {0, -200});
  GameObject* chooser = kit.Node(p, "Modo", chooserSpot);
  inColumn(*chooser, chooserSpot, -1);
  panel->txtModo = kit.Label(chooser->transform(), "txtModo", "", {ui::kTextButton, true, ui::kTextOnPanel},
                             ui::Fill(ui::kTouchTarget + 16, 0, ui::kTouchTarget + 16, 0));
  Button* previous = kit.IconButton(chooser->transform(), "btnAnterior", "Sprites/IconoAnterior",
                                    ui::At(ui::kLeft, {ui::kTouchTarget, ui::kTouchTarget}), ui::Calls(panel, &StatisticsPanel::PreviousMode));
  Button* next = kit.IconButton(chooser->transform(), "btnSiguiente", "Sprites/IconoSiguiente",
                                ui::At(ui::kRight, {ui::kTouchTarget, ui::kTouchTarget}), ui::Calls(panel, &StatisticsPanel::NextMode));
  // The kit's light disc is made for the background; on the white panel the arrows sit on the primary colour.
  for (Button* b : {previous, next}) b->gameObject().GetComponent<Image>()->color = ui::kPrimary;
  panel->vozAnterior = previous->gameObject().AddComponent<ui::Locucion>();
  panel->vozSiguiente = next->gameObject().AddComponent<ui::Locucion>();

  const ui::Spot figuresSpot = ui::At(ui::kTop, {840, kLineStep * kMinLines}, {0, -kFiguresTop});
  panel->txtCifras = kit.Label(p, "txtCifras", "", {ui::kTextBody, false, ui::kTextOnPanel, TextAlign::UpperLeft}, figuresSpot);
  inColumn(panel->txtCifras->gameObject(), figuresSpot, -1);
  panel->cifras = panel->txtCifras->gameObject().GetComponent<RectTransform>();
  panel->panel = p.gameObject().GetComponent<RectTransform>();

  // The chart: a caption, the highest score at the top of the axis, the bars on a baseline.
  constexpr float chartBottom = kChartBottom;
  const ui::Spot captionSpot = ui::At(ui::kBottom, {840, kCaption}, {0, chartBottom + kChartHeight + 20});
  Text* caption = kit.Label(p, "txtGrafico", kit.T("Estadisticas.Grafico"), {ui::kTextSmall, true, ui::kTextOnPanel, TextAlign::MiddleLeft},
                            captionSpot);
  inColumn(caption->gameObject(), captionSpot, 1);
  fijo(caption, "Estadisticas.Grafico");
  const ui::Spot chartSpot = ui::At(ui::kBottom, {kChartWidth, kChartHeight}, {20, chartBottom});
  GameObject* area = kit.Node(p, "Grafico", chartSpot);
  inColumn(*area, chartSpot, 1);
  panel->grafico = area->GetComponent<RectTransform>();
  Transform& a = area->transform();
  kit.Box(a, "EjeX", ui::At({0, 0}, {kChartWidth, kAxis}, {0, -kAxis}), ui::kTextOnPanel)->raycastTarget = false;
  kit.Box(a, "EjeY", ui::At({0, 0}, {kAxis, kChartHeight + kAxis}, {-kAxis, -kAxis}), ui::kTextOnPanel)->raycastTarget = false;
  kit.Box(a, "Guia", ui::At({0, 1}, {kChartWidth, 2}, {0, 0}), ui::kPanelLine)->raycastTarget = false;
  // The highest score, at the top line's right end, inside the panel at every width.
  panel->txtMaximo = kit.Label(p, "txtMaximo", "0", {ui::kTextSmall, true, ui::kTextOnPanel, TextAlign::MiddleRight}, captionSpot);
  inColumn(panel->txtMaximo->gameObject(), captionSpot, 1);
  panel->txtVacio = kit.Label(a, "txtVacio", kit.T("Estadisticas.SinDatos"), ui::kBodyOnPanel, ui::Fill());
  fijo(panel->txtVacio.get(), "Estadisticas.SinDatos");
  for (std::size_t i = 0; i < kChartScores; ++i) {
    Image* bar = kit.Box(a, "Barra" + std::to_string(i + 1), ui::At({0, 0}, {kBar, 0}), ui::kPrimary);
    bar->raycastTarget = false;
    bar->gameObject().SetActive(false);
    panel->barras[i] = bar;
  }
  const ui::Spot closeSpot = ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin});
  Button* cerrar = kit.Pill(p, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillPrimary, closeSpot, ui::Calls(panel, &StatisticsPanel::Close));
  inColumn(cerrar->gameObject(), closeSpot, 1);
  if (Transform* texto = cerrar->transform().Find("Texto")) fijo(texto->gameObject().GetComponent<Text>(), "Comun.Cerrar");
  return panel;
}

// Draws its own icon and finds the panel when pressed, not when built, so it may be created before
// the screen. The screen must be under the same canvas and keep the name "Estadisticas"; if it is
// not found, a press does nothing.
Button* BuildStatisticsButton(const ui::Kit& kit, Transform& canvas) {
  Ref<GameObject> root = &canvas.gameObject();
  Button* button = kit.IconButton(canvas, "btnEstadisticas", "", ui::At({1, 1}, {140, 140}, {-ui::kMargin, -ui::kMargin}), [root] {
    GameObject* c = root.get();
    Transform* screen = c ? c->transform().Find("Estadisticas") : nullptr;
    if (auto* panel = screen ? screen->gameObject().GetComponent<StatisticsPanel>() : nullptr) panel->Show();
  });
  // The button was given no sprite, so its icon object is hidden and the bars below take its
  // place.
  if (Transform* icon = button->transform().Find("btnEstadisticas_Icono")) icon->gameObject().SetActive(false);
  ui::DichoComo(button->gameObject(), "Estadisticas.Titulo");
  // Three rising bars, the chart's own shape.
  const float heights[] = {30, 52, 74};
  // The bars are 18 wide and centred at -26, 0 and 26, which leaves gaps of 8, and they share a
  // baseline at 34.
  for (int i = 0; i < 3; ++i)
    kit.Box(button->transform(), "Barra" + std::to_string(i + 1), ui::At({0.5f, 0}, {18, heights[i]}, {(i - 1) * 26.f, 34}),
            ui::kTextOnBackground, 4)
        ->raycastTarget = false;
  return button;
}

}  // namespace memoria::stats
