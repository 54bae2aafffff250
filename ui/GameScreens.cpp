#include "ui/GameScreens.h"

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "ui/Locucion.h"

namespace memoria::ui {
namespace {

constexpr float kEndTitle = 80;  // a little under a screen title: the panel is busy
constexpr float kRowGap = kButtonHeight + 24;
// Landscape end panel: stars and title in the left half, the figures in the right half.
constexpr float kEndColumn = 420;

// A label at the left of the panel and its figure at the right; returns the figure. In a
// landscape window the rows stand in the panel's right half, from `yLandscape` down.
Text* FigureRow(const Kit& kit, Transform& panel, const std::string& name, const std::string& key, float y,
                const std::string& figureName, bool emphasised, float yLandscape) {
  GameObject* row = kit.Node(panel, "fila" + name, At(kTop, {792, 96}, {0, y}));
  ByShape(*row, At(kTop, {792, 96}, {0, y}), At(kTop, {792, 96}, {kEndColumn, yLandscape}));
  kit.Label(row->transform(), "lbl" + name, kit.T(key), {kTextBody, emphasised, kTextOnPanel, TextAlign::MiddleLeft},
            At(kLeft, {480, 96}));
  return kit.Label(row->transform(), figureName, "0", {kTextFigure, true, kTextOnPanel, TextAlign::MiddleRight},
                   At(kRight, {300, 96}));
}

}  // namespace

GameOverLayout BuildGameOverLayout(const Kit& kit, Transform& canvas) {
  GameOverLayout l;
  l.screen = kit.Screen(canvas, kGameOverUI, 1320);
  l.screen.root->GetComponent<PanelEntrance>()->delay = kEndPanelDelay;
  Transform& panel = *l.screen.panel;
  ByShape(panel.gameObject(), At(kCentre, {kPanelWidth, 1320}), At(kCentre, {2 * kEndColumn + 860, 900}));
  Text* titulo = kit.Label(panel, "txtTitulo", kit.T("GameOver.Titulo"), {kEndTitle, true, kTextOnPanel},
                           At(kTop, {840, 120}, {0, -kMargin}));
  ByShape(titulo->gameObject(), At(kTop, {840, 120}, {0, -kMargin}), At(kTop, {780, 120}, {-kEndColumn, -kMargin}));

  GameObject* row = kit.Node(panel, "Estrellas", At(kTop, {840, 220}, {0, -192}));
  ByShape(*row, At(kTop, {840, 220}, {0, -192}), At(kTop, {780, 220}, {-kEndColumn, -200}));
  const SpritePtr full = kit.engine().resources().LoadSprite(kSpriteEstrella);
  Resources& res = kit.engine().resources();
  const SpritePtr empty =
      res.Resolve(kSpriteEstrellaVaciaPanel, {".png"}) ? res.LoadSprite(kSpriteEstrellaVaciaPanel) : res.LoadSprite(kSpriteEstrellaVacia);
  // A picture keeps its own colours; the palette's only stand in when it is missing.
  const bool ownEmpty = empty && empty->name == "EstrellaVaciaPanel";
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    // The middle star sits a little higher and larger, as on a podium.
    const float side = i == 1 ? 220.f : 200.f;
    Image* slot = kit.Picture(row->transform(), "EstrellaVacia" + n, empty,
                              At(kTop, {side, side}, {(i - 1) * 240.f, i == 1 ? 0.f : -20.f}),
                              ownEmpty ? Color::White() : kStarEmptyOnPanel);
    Image* star = kit.Picture(slot->transform(), "Estrella" + n, full, Fill(), full ? Color::White() : kStarGold);
    // Each star pops at its own moment, counted from when the panel is in place.
    star->gameObject().AddComponent<PopIn>()->wait = kEndPanelDelay + kPanelEntrance;
    star->gameObject().SetActive(false);
    l.estrellas[static_cast<std::size_t>(i)] = &star->gameObject();
  }

  l.txtPuntos = FigureRow(kit, panel, "Puntos", "GameOver.Puntos", -440, "txtPuntos", false, -60);
  l.txtBonus = FigureRow(kit, panel, "Bonus", "GameOver.Bonus", -536, "txtBonus", false, -156);
  l.txtTiempo = FigureRow(kit, panel, "Tiempo", "GameOver.Tiempo", -632, "txtTiempo", false, -252);
  Image* linea = kit.Box(panel, "Separador", At(kTop, {792, 4}, {0, -732}), kPanelLine);
  ByShape(linea->gameObject(), At(kTop, {792, 4}, {0, -732}), At(kTop, {792, 4}, {kEndColumn, -352}));
  l.txtTotal = FigureRow(kit, panel, "Total", "GameOver.Total", -740, "txtTotal", true, -360);

  Image* record = kit.Box(panel, "NuevoRecord", At(kTop, {520, 96}, {0, -860}), kStarGold, 48);
  ByShape(record->gameObject(), At(kTop, {520, 96}, {0, -860}), At(kTop, {520, 96}, {-kEndColumn, -460}));
  kit.Label(record->transform(), "Texto", kit.T("GameOver.NuevoRecord"), {kTextBody, true, kTextOnPanel}, Fill());
  record->gameObject().SetActive(false);
  l.nuevoRecord = &record->gameObject();

  l.btnSiguiente = kit.Pill(panel, "btnSiguiente", kit.T("GameOver.Siguiente"), kPillPrimary,
                            At(kBottom, {840, kButtonHeight}, {0, kMargin + kRowGap}));
  l.btnSiguiente->gameObject().SetActive(false);  // until the result says there is a next level
  auto* collapse = l.screen.root->AddComponent<CollapseWhileHidden>();
  collapse->row = &l.btnSiguiente->gameObject();
  collapse->panel = panel.gameObject().GetComponent<RectTransform>();
  collapse->room = kRowGap;
  l.btnReintentar = kit.Pill(panel, "btnReintentar", kit.T("GameOver.Reintentar"), kPillSecondary,
                             At(kBottom, {408, kButtonHeight}, {-216, kMargin}));
  l.btnMenu = kit.Pill(panel, "btnMenu", kit.T("GameOver.Menu"), kPillSecondary,
                       At(kBottom, {408, kButtonHeight}, {216, kMargin}));
  return l;
}

GameOverVsLayout BuildGameOverVsLayout(const Kit& kit, Transform& canvas) {
  // Landscape: the two players face each other at the panel's sides, the buttons stacked
  // between them, the result across the top.
  constexpr float kWideWidth = 1500, kWideHeight = 700;
  constexpr float kPlayerX = 480;  // a player's column from the panel's centre
  constexpr float kWideButton = 520;
  GameOverVsLayout l;
  l.screen = kit.Screen(canvas, kGameOverUI, 1040);
  l.screen.root->GetComponent<PanelEntrance>()->delay = kEndPanelDelay;
  Transform& panel = *l.screen.panel;
  ByShape(panel.gameObject(), At(kCentre, {kPanelWidth, 1040}), At(kCentre, {kWideWidth, kWideHeight}));
  const Spot title = At(kTop, {840, 140}, {0, -kMargin});
  l.txtWin = kit.Label(panel, "txtWin", "", kTitleOnPanel, title);
  ByShape(l.txtWin->gameObject(), title, At(kTop, {kWideWidth - 2 * kMargin, 140}, {0, -kMargin}));

  for (std::size_t i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i + 1);
    const Color colour = kPlayerColours[i];
    const float side = i == 0 ? -1.f : 1.f;
    const Spot place = At(kTop, {400, 420}, {side * 220, -236});
    GameObject* column = kit.Node(panel, "Jugador" + n, place);
    ByShape(*column, place, At(kTop, {400, 420}, {side * kPlayerX, -220}));
    l.retratos[i] = kit.Picture(column->transform(), "Player" + n, SpritePtr{}, At(kTop, {280, 280}), colour);
    // The number beside the colour, so the players are never told apart by colour alone; in
    // landscape on the outer side, away from the buttons.
    const Spot number = At(kTop, {96, 96}, {-140, -200});
    Image* badge = kit.Box(column->transform(), "Insignia" + n, number, colour, 48);
    ByShape(badge->gameObject(), number, At(kTop, {96, 96}, {side * 140, -200}));
    kit.Label(badge->transform(), "Numero", n, {kTextFigure, true, kTextOnBackground}, Fill());
    l.puntos[i] = kit.Label(column->transform(), "txtScore" + n, "0", kFigureOnPanel, At(kTop, {400, 96}, {0, -300}));
  }

  const Spot rematch = At(kBottom, {840, kButtonHeight}, {0, kMargin + kRowGap});
  l.btnRematch = kit.Pill(panel, "btnRematch", kit.T("GameOverVs.Revancha"), kPillPrimary, rematch);
  ByShape(l.btnRematch->gameObject(), rematch, At(kTop, {kWideButton, kButtonHeight}, {0, -232}));
  const Spot menu = At(kBottom, {408, kButtonHeight}, {-216, kMargin});
  l.btnMenu = kit.Pill(panel, "btnMenu", kit.T("GameOverVs.Menu"), kPillSecondary, menu);
  ByShape(l.btnMenu->gameObject(), menu, At(kTop, {kWideButton, kButtonHeight}, {0, -232 - kRowGap}));
  const Spot volver = At(kBottom, {408, kButtonHeight}, {216, kMargin});
  l.btnVolver = kit.Pill(panel, "btnVolver", kit.T("GameOverVs.Volver"), kPillSecondary, volver);
  ByShape(l.btnVolver->gameObject(), volver, At(kTop, {kWideButton, kButtonHeight}, {0, -232 - 2 * kRowGap}));
  return l;
}

PauseLayout BuildPauseLayout(const Kit& kit, Transform& canvas) {
  PauseLayout l;
  l.screen = kit.Screen(canvas, kPausaUI, 960);
  Transform& panel = *l.screen.panel;
  kit.Label(panel, "txtTitulo", kit.T("Pausa.Titulo"), kTitleOnPanel, At(kTop, {840, 120}, {0, -kMargin}));

  // Names and keys run in parallel: index 0 is the left tile and ends up in l.musica, index 1 the
  // right one and l.sonido. A change of order must be made in both arrays and in that assignment.
  const char* names[2] = {"tglMusica", "tglSonido"};
  const char* keys[2] = {"Pausa.Musica", "Pausa.Sonido"};
  for (int i = 0; i < 2; ++i) {
    Image* tile = kit.Box(panel, names[i], At(kTop, {400, 200}, {i == 0 ? -210.f : 210.f, -216}), kSecondary, 32);
    kit.Label(tile->transform(), "Texto", kit.T(keys[i]), {kTextButton, true, kTextOnPanel}, Fill(16, 40, 16, 0));
    // A green bar under the label while the switch is on.
    Image* on = kit.Box(tile->transform(), "On", At(kBottom, {200, 16}, {0, 24}), kSwitchOn, 8);
    auto* toggle = tile->gameObject().AddComponent<Toggle>();
    // The toggle is given the bar as its graphic. Whether it starts on or off is not set here, so
    // the caller has to apply the stored choice.
    toggle->graphic = on;
    (i == 0 ? l.musica : l.sonido) = toggle;
  }

  l.btnContinuar = kit.Pill(panel, "btnContinuar", kit.T("Pausa.Continuar"), kPillPrimary,
                            At(kBottom, {840, kButtonHeight}, {0, kMargin + 2 * kRowGap}));
  l.btnReintentar = kit.Pill(panel, "btnReintentar", kit.T("Pausa.Reintentar"), kPillSecondary,
                             At(kBottom, {840, kButtonHeight}, {0, kMargin + kRowGap}));
  l.btnMenu = kit.Pill(panel, "btnMenu", kit.T("Pausa.Menu"), kPillSecondary,
                       At(kBottom, {840, kButtonHeight}, {0, kMargin}));
  return l;
}

SoloHeaderLayout BuildSoloHeader(const Kit& kit, Transform& header) {
  SoloHeaderLayout l;
  // Landscape: the header is the whole screen inside the margin; everything stands in the left
  // column, pause at its top, the figures down the middle, the hint button at its foot.
  constexpr float kColumnCentre = kSideColumn / 2;
  const Spot pausa = At(kLeft, {kTouchTarget, kTouchTarget}, {60, 0});
  l.btnPausa = kit.IconButton(header, "btnPausa", kSpritePausa, pausa);
  ByShape(l.btnPausa->gameObject(), pausa, Centred({0, 1}, {kTouchTarget, kTouchTarget}, {kColumnCentre, -90}));
  DichoComo(l.btnPausa->gameObject(), "Voz.Pausa");
  // Shares of the bar between the two buttons, spread by the figures' widths (a few moves, five
  // characters of clock, four or five digits of score) so that about 27 reference pixels part
  // each from the next: a four-digit score touches neither the clock nor the hint button.
  const char* names[3] = {"Movimientos", "Tiempo", "Puntos"};
  const char* keys[3] = {"Juego.Movimientos", "Juego.Tiempo", "Juego.Puntos"};
  const float across[3] = {0.278f, 0.477f, 0.70f};
  const float down[3] = {0.74f, 0.55f, 0.36f};
  Text* figures[3];
  for (int i = 0; i < 3; ++i) {
    figures[i] = kit.HeaderFigure(header, names[i], kit.T(keys[i]), across[i]);
    GameObject& group = figures[i]->transform().parent()->gameObject();
    ByShape(group, Centred({across[i], 0.5f}, {240, 180}), Centred({0, down[i]}, {240, 180}, {kColumnCentre, 0}));
  }
  l.txtMovimientos = figures[0];
  l.txtTiempo = figures[1];
  l.txtPuntos = figures[2];
  l.txtTiempo->text = "00:00";
  const Spot hint = At(kRight, {kTouchTarget, kTouchTarget}, {-60, 0});
  l.btnHint = kit.IconButton(header, "HintButton", kSpritePista, hint);
  ByShape(l.btnHint->gameObject(), hint, Centred({0, 0}, {kTouchTarget, kTouchTarget}, {kColumnCentre, 110}));
  DichoComo(l.btnHint->gameObject(), "Hint.Titulo");
  l.txtHints = kit.Label(l.btnHint->transform(), "txtHints", "0", {kTextSmall, true, kTextOnBackground},
                         At({1, 1}, {56, 56}, {-8, -8}));
  return l;
}

DuoHeaderLayout BuildDuoHeader(const Kit& kit, Transform& header) {
  DuoHeaderLayout l;
  // Landscape: each player's corner stands in the column at its side of the board, taller than
  // wide; the pause button above the first player's.
  constexpr float kColumnCentre = kSideColumn / 2;
  for (std::size_t i = 0; i < 2; ++i) {
    const bool left = i == 0;
    const float side = left ? 0.0f : 1.0f;
    const std::string n = std::to_string(i + 1);
    // 420 wide: the pause button between the two corners keeps clear of both.
    const Spot bar = At({side, 0.5f}, {420, 180});
    Image* corner = kit.Box(header, "Jugador" + n, bar, kPlayerColours[i], 40);
    ByShape(corner->gameObject(), bar, Centred({side, 0.5f}, {kSideColumn - 20, 340}, {left ? kColumnCentre : -kColumnCentre, 0}));
    Transform& c = corner->transform();
    DuoHeaderLayout::Player& p = l.jugadores[i];
    const Spot icono = At(kLeft, {120, 120}, {24, 0});
    p.icono = kit.Picture(c, "IconoActivo" + n, "Sprites/Jugador" + n, icono);
    ByShape(p.icono->gameObject(), icono, At(kTop, {120, 120}, {0, -24}));
    const Spot nombre = At(kTop, {260, 50}, {60, -15});
    Text* name = kit.Label(c, "Nombre" + n, kit.T("Juego.Jugador" + n), {kTextSmall, false, kTextOnBackground}, nombre);
    ByShape(name->gameObject(), nombre, At(kTop, {260, 50}, {0, -160}));
    const Spot puntos = At(kBottom, {260, 100}, {60, 15});
    p.puntos = kit.Label(c, "txtPuntos" + n, "0", kFigureOnBackground, puntos);
    ByShape(p.puntos->gameObject(), puntos, At(kBottom, {260, 100}, {0, 20}));
    Image* shade = kit.Box(c, "FondoInactivo" + n, Fill(), kShade, 40);
    shade->raycastTarget = false;
    p.sombra = &shade->gameObject();
  }
  const Spot pausa = At(kCentre, {kTouchTarget, kTouchTarget});
  l.btnPausa = kit.IconButton(header, "btnPausa", kSpritePausa, pausa);
  ByShape(l.btnPausa->gameObject(), pausa, Centred({0, 1}, {kTouchTarget, kTouchTarget}, {kColumnCentre, -90}));
  DichoComo(l.btnPausa->gameObject(), "Voz.Pausa");
  return l;
}

}  // namespace memoria::ui
