/*
 * Assembles the pieces menu screens have in common out of kit primitives. BuildMenuFrame has to
 * run first, because the canvas it returns is the parent the other builders take. Fixed texts go
 * through KeyLabel or KeyPill, which draw the translation at once and then attach the key through
 * Localize. The two pop-ups follow one pattern: kit.Screen gives a root and a panel, the behaviour
 * component goes on the root, and the buttons in the panel call that component.
 */
#include "scenes/MenuParts.h"

#include "common/Accessibility.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "menus/Prompts.h"
#include "menus/Settings.h"
#include "scenes/Managers.h"

namespace memoria::scenes {

// Stores only the key and the case on a new component and sets no text itself, which is why the
// callers here hand the kit an already translated string first.
void Localize(GameObject& textObject, const std::string& key, bool upperCase) {
  auto* label = textObject.AddComponent<LocalizedLabel>();
  label->key = key;
  label->upperCase = upperCase;
}

Text* KeyLabel(const ui::Kit& kit, Transform& parent, const std::string& name, const std::string& key,
               const ui::TextStyle& style, const ui::Spot& spot) {
  Text* text = kit.Label(parent, name, kit.T(key), style, spot);
  Localize(text->gameObject(), key);
  return text;
}

Button* KeyPill(const ui::Kit& kit, Transform& parent, const std::string& name, const std::string& key,
                ui::PillColours colours, const ui::Spot& spot, std::function<void()> action) {
  Button* button = kit.Pill(parent, name, kit.T(key), colours, spot, std::move(action));
  // The pill's label is found by its child name "Texto". Without a child of that name the pill
  // still works but keeps the text it was built with.
  if (Transform* label = button->transform().Find("Texto")) Localize(label->gameObject(), key);
  return button;
}

Transform& BuildMenuFrame(Engine& engine, const ui::Kit& kit, bool followsWindow) {
  EnsureManagers(engine);
  AddMenuMusic(engine);
  // A preference that was never saved reads as 0, so high contrast is off by default; only the
  // value 1 turns it on.
  const bool contraste = engine.prefs().GetInt(Accessibility::kAltoContraste, 0) == 1;
  const Color arriba = contraste ? Color::Hex(0x000000) : ui::kBackgroundTop;
  const Color abajo = contraste ? Color::Hex(0x000000) : ui::kBackgroundBottom;
  kit.MainCamera(arriba);
  Transform& canvas = kit.MainCanvas(followsWindow)->transform();
  // The gradient runs on sideways into the letterbox bars, and its end colours above and below.
  constexpr float kBeyond = 3000;
  // Anchored to the top edge and shifted up by its own height, so it begins where the canvas ends
  // and covers the 3000 units above.
  kit.Box(canvas, "FondoArriba", ui::At({0.5f, 1}, {ui::kCanvasWidth + 2 * kBeyond, kBeyond}, {0, kBeyond}), arriba)
      ->raycastTarget = false;
  kit.Box(canvas, "FondoAbajo", ui::At({0.5f, 0}, {ui::kCanvasWidth + 2 * kBeyond, kBeyond}, {0, -kBeyond}), abajo)
      ->raycastTarget = false;
  // Negative side insets widen the backdrop by 3000 units left and right, while the zeros keep it
  // exactly as tall as the canvas.
  GameObject* backdrop = kit.Node(canvas, "Fondo", ui::Fill(-kBeyond, 0, -kBeyond, 0));
  auto* image = backdrop->AddComponent<Image>();
  if (!contraste) image->sprite = engine.resources().LoadSprite("Sprites/Fondo");
  // White leaves the sprite's own colours unchanged. With no sprite, as in high contrast, the
  // image becomes a flat fill in the top colour.
  image->color = image->sprite ? Color::White() : arriba;
  image->raycastTarget = false;
  return canvas;
}

Text* MenuTitle(const ui::Kit& kit, Transform& canvas, const std::string& key) {
  // Narrow enough to clear the corner buttons; long titles wrap onto a second line.
  return KeyLabel(kit, canvas, "txtTitulo", key, {80, true, ui::kTextOnBackground}, ui::At(ui::kTop, {700, 190}, {0, -ui::kMargin}));
}

MenuNoInternet* BuildNoInternet(const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "No_Internet_Master", 760);
  auto* panel = s.root->AddComponent<MenuNoInternet>();
  KeyLabel(kit, *s.panel, "txtTitulo", "SinConexion.Titulo", ui::kTitleOnPanel,
            ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  KeyLabel(kit, *s.panel, "txtTexto", "SinConexion.Texto", ui::kBodyOnPanel, ui::At(ui::kTop, {800, 220}, {0, -200}));
  Button* retry = KeyPill(kit, *s.panel, "RetryButton", "SinConexion.Reintentar", ui::kPillPrimary,
                           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 24}),
                           ui::Calls(panel, &MenuNoInternet::Reintentar));
  // Takes the same rectangle as the retry button and starts hidden, so the two must not be shown
  // together; the panel receives both objects below to switch between them.
  Text* wait = KeyLabel(kit, *s.panel, "Wait", "SinConexion.Esperando", {ui::kTextButton, true, ui::kTextOnPanel},
                         ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 24}));
  wait->gameObject().SetActive(false);
  KeyPill(kit, *s.panel, "btnCerrar", "Comun.Cerrar", ui::kPillSecondary,
           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(panel, &MenuNoInternet::CloseMenu));
  panel->RetryButton = &retry->gameObject();
  panel->Wait = &wait->gameObject();
  return panel;
}

UIOnLineInvitation* BuildOnlineInvitation(const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "PopUp_Online_Invitation", 820);
  auto* popup = s.root->AddComponent<UIOnLineInvitation>();
  // Room for a title of two lines ("¡Juega en línea!" wraps), the text under it.
  KeyLabel(kit, *s.panel, "txtTitulo", "Invitacion.Titulo", ui::kTitleOnPanel,
            ui::At(ui::kTop, {840, 230}, {0, -ui::kMargin}));
  KeyLabel(kit, *s.panel, "txtTexto", "Invitacion.Texto", ui::kBodyOnPanel, ui::At(ui::kTop, {800, 160}, {0, -290}));
  // Sits one button height plus a gap of 24 above the close button, which rests on the bottom
  // margin.
  KeyPill(kit, *s.panel, "btnJugarOnline", "Invitacion.Jugar", ui::kPillPrimary,
           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 24}),
           ui::Calls(popup, &UIOnLineInvitation::GoToOnline));
  KeyPill(kit, *s.panel, "btnCerrar", "Comun.Luego", ui::kPillSecondary,
           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(popup, &UIOnLineInvitation::Close));
  return popup;
}

}  // namespace memoria::scenes
