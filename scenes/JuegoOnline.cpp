// "JuegoOnline_Menu" (the lobby: character, tickets, play) and "JuegoOnline" (search, match,
// results).
#include <cmath>

#include "data/GlobalDataManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "menus/Barra.h"
#include "modes/UIPauseGame.h"
#include "online/LevelManagerVsOnline.h"
#include "online/FriendScreens.h"
#include "online/OnlineScreens.h"
#include "scenes/BoardFocus.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "ui/GameScreens.h"

namespace memoria::scenes {
namespace {

constexpr float kPi = 3.14159265f;

// A figure's cheer (hops, looping) and cry (slumps and sways under a falling tear, looping);
// at rest it stands still. The figure sits centred in its own container, so its resting place
// is the container's centre.
void AddPersonajeAnimations(Animator& anim, Image& figura, GameObject& lagrima, bool cheerOnce = false) {
  // The clips run long after this call has returned, so they capture Ref handles instead of the
  // references passed in, and test each one before use.
  Ref<Image> imagen = &figura;
  Ref<GameObject> gota = &lagrima;
  // Undoes everything the other two clips touch: the offset, the scale, the grey tint and the
  // tear. Anything new that a clip changes on the figure must be put back here as well, or it
  // would stay after the clip ends. The time is ignored because the pose is fixed.
  auto rest = [imagen, gota](GameObject& o, float) {
    if (auto* r = o.GetComponent<RectTransform>()) r->anchoredPosition = {0, 0};
    o.transform().SetLocalScale({1, 1, 1});
    if (Image* i = imagen.get()) i->color = Color::White();
    if (GameObject* g = gota.get()) g->SetActive(false);
  };
  anim.AddClip({"Reposo", 0, true, rest, ""});
  // In play a pair earns two hops and the figure stands again; on the results it hops on.
  anim.AddClip({kPersonajeFesteja, cheerOnce ? 1.0f : 0.5f, !cheerOnce,
                [hop = cheerOnce ? 24.0f : 60.0f](GameObject& o, float t) {
                  // A hop lasts 0.5 s: k is 0 at t = 0, 1 at t = 0.25 and 0 again at t = 0.5, and
                  // the absolute value turns the sine's negative half into the second hop. The
                  // one-off clip is 1 s long and so holds exactly two hops; the looping clip is
                  // cut at one.
                  const float k = std::abs(std::sin(kPi * t / 0.5f));  // 0 -> 1 -> 0 per hop
                  if (auto* r = o.GetComponent<RectTransform>()) r->anchoredPosition = {0, hop * k};
                  // Squashed as it lands, stretched at the top.
                  const float s = 1 + 0.08f * (k - 0.5f);
                  // Width and height change in opposite directions around 1. On the ground k is 0,
                  // s is 0.96 and the figure is 1.04 wide by 0.96 high; at the top k is 1 and the
                  // two figures swap.
                  o.transform().SetLocalScale({2 - s, s, 1});
                },
                cheerOnce ? "Reposo" : ""});
  anim.AddClip({kPersonajeLlora, 1.2f, true,
                [imagen, gota](GameObject& o, float t) {
                  // Runs from 0 to 1 over the clip's 1.2 s. The sway below makes one full sine
                  // turn in that time, from 0 through +10 and -10 back to 0, so the loop joins
                  // without a jump.
                  const float phase = t / 1.2f;
                  if (auto* r = o.GetComponent<RectTransform>()) r->anchoredPosition = {10 * std::sin(2 * kPi * phase), -16};
                  o.transform().SetLocalScale({1.04f, 0.9f, 1});
                  if (Image* i = imagen.get()) i->color = Color::Hex(0xB0BEC5);
                  if (GameObject* g = gota.get()) {
                    // The tear is built hidden and the resting pose hides it again, so the cry has
                    // to switch it on itself.
                    g->SetActive(true);
                    // Falls in a straight line from 30 above the figure's centre to 60 below it,
                    // then starts again at the top with the next loop. The tear is a child of the
                    // figure, so it also follows the sway and the slump.
                    if (auto* r = g->GetComponent<RectTransform>()) r->anchoredPosition = {-40, 30 - 90 * phase};
                  }
                },
                ""});
  // Neither transition leads back to the resting clip. The in-play cheer names it as the clip that
  // follows, while the cry and the results' cheer loop and name none.
  anim.AddTransition({"", kPersonajeFesteja, kPersonajeFesteja, "", true});
  anim.AddTransition({"", kPersonajeLlora, kPersonajeLlora, "", true});
  anim.defaultClip = "Reposo";
}

// A character figure in its container at `spot`, with its animator.
std::pair<Image*, Animator*> AnimatedFigure(const ui::Kit& kit, Transform& parent, const std::string& name, const ui::Spot& spot,
                                            float size, Color standIn, bool cheerOnce = false) {
  // The clips overwrite the figure's own anchoredPosition, so a layout position set on the figure
  // would be lost. This invisible container carries the position instead, and code that wants to
  // move the figure must move its parent, as BuildResults does. It ignores touches so that it
  // can't block what lies behind it.
  Image* lugar = kit.Box(parent, name + "Container", spot, Color::Hex(0xFFFFFF, 0));
  lugar->raycastTarget = false;
  Image* figura = kit.Picture(lugar->transform(), name, RutaPersonaje(0), ui::At(ui::kCentre, {size, size}), standIn);
  Image* lagrima = kit.Box(figura->transform(), "Lagrima", ui::At(ui::kCentre, {22, 34}), ui::kCyan, 11);
  lagrima->raycastTarget = false;
  lagrima->gameObject().SetActive(false);
  // The animator goes on the figure and not on the container, because the clips move and scale the
  // object they are given and expect its rest position to be zero.
  auto* anim = figura->gameObject().AddComponent<Animator>();
  AddPersonajeAnimations(*anim, *figura, lagrima->gameObject(), cheerOnce);
  return {figura, anim};
}

// A track at `spot` with a fill bar in it running from 0 to `maximum`. The fill is
// square-cornered: it is cut to its share of the track.
Barra* FillBar(const ui::Kit& kit, Transform& parent, const std::string& name, const ui::Spot& spot, Color track, float radius,
               Color fill, float maximum) {
  // The corner radius goes to the track alone. The fill covers the whole track and shows only the
  // share in fillAmount, which starts at 0, so the bar is empty until something sets it.
  Image* pista = kit.Box(parent, name, spot, track, radius);
  pista->raycastTarget = false;
  Image* relleno = kit.Box(pista->transform(), "Relleno", ui::Fill(), fill);
  relleno->type = Image::Type::Filled;
  relleno->fillAmount = 0;
  relleno->raycastTarget = false;
  // Barra sits on the track and drives the fill through Content. With the range stored here,
  // callers can work in their own units: the reward bar runs to 1, the turn's clock to
  // TIEMPO_TURNO.
  auto* barra = pista->gameObject().AddComponent<Barra>();
  barra->Content = relleno;
  barra->Minimo = 0;
  barra->Maximo = maximum;
  return barra;
}

// The progress bar towards the next online reward: a caption, the bar and "wins / needed".
EvolucionPremioOnline* BuildRewardBar(const ui::Kit& kit, Transform& parent, const ui::Spot& spot, float width,
                                      const ui::TextStyle& caption) {
  // Everything inside is placed from `width`, while the heights assume a block 150 high, which is
  // what both callers pass. The caption's room takes the top 90 and the bar's upper edge is 46
  // from the bottom, so 14 stay free between them.
  Image* bloque = kit.Box(parent, "Premio_Online_evolucion", spot, Color::Hex(0xFFFFFF, 0));
  bloque->raycastTarget = false;
  Transform& b = bloque->transform();
  auto* evolucion = bloque->gameObject().AddComponent<EvolucionPremioOnline>();
  // Room for the caption on two lines (French wraps), set on the bar's side of its room so one
  // line sits just above the bar and two lines never reach it.
  ui::TextStyle abajo = caption;
  abajo.align = TextAlign::LowerCenter;
  kit.Label(b, "txtPremio", kit.T("Premio.Siguiente"), abajo, ui::At(ui::kTop, {width, 90}));
  // The bar starts at the block's left edge and leaves 170 at the right: 160 for the figures and a
  // gap of 10. For a width of 380 the bar runs from -190 to 20 and the figures from 30 to 190,
  // measured from the middle.
  evolucion->BarraProgreso =
      FillBar(kit, b, "Pista", ui::At(ui::kBottom, {width - 170, 40}, {-85, 6}), ui::kPanelLine, 20, ui::kGreen, 1);
  evolucion->txtProgreso = kit.Label(b, "txtProgreso", "0 / 0", {ui::kTextSmall, true, caption.color},
                                     ui::At(ui::kBottom, {160, 52}, {width / 2 - 80, 0}));
  return evolucion;
}

// The ticket screen: a video for three tickets, a waiting line until one is ready, a close.
MenuTickets* BuildTicketScreen(const ui::Kit& kit, Transform& canvas) {
  // MenuTickets sits on the screen's root and gets the panel as a separate object, since the root
  // also holds the reward picture, which must be able to show without the panel. The lobby and the
  // results each build a ticket screen of their own with this function.
  ui::PanelScreen s = kit.Screen(canvas, "MenuTickets", 900);
  auto* menu = s.root->AddComponent<MenuTickets>();
  Transform& panel = *s.panel;
  menu->Panel = &panel.gameObject();
  kit.Label(panel, "txtTitulo", kit.T("Tickets.Titulo"), ui::kTitleOnPanel, ui::At(ui::kTop, {840, 120}, {0, -ui::kMargin}));
  // The ticket is drawn white: tinted to show on the white panel.
  kit.Picture(panel, "IconoTicket", "Sprites/IconoTicket", ui::At(ui::kCentre, {150, 150}, {0, 170}), ui::kAmber)->color = ui::kAmber;
  kit.Label(panel, "txtTexto", kit.T("Tickets.SinTickets") + "\n" + kit.T("Tickets.Texto"), ui::kBodyOnPanel,
            ui::At(ui::kCentre, {840, 160}, {0, 10}));
  // The video button and the waiting line share this spot, 32 above the close button, so one takes
  // the other's place. Neither is hidden here; MenuTickets holds both objects to switch between
  // them.
  const ui::Spot arriba = ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin + ui::kButtonHeight + 32});
  menu->BotonReward = &kit.Pill(panel, "BotonReward", kit.T("Tickets.VerVideo"), ui::kPillPrimary, arriba,
                                ui::Calls(menu, &MenuTickets::VerVideo))->gameObject();
  menu->wait = &kit.Label(panel, "Esperando", kit.T("Tickets.Cargando"), {ui::kTextButton, false, ui::kTextOnPanel}, arriba)
                    ->gameObject();
  kit.Pill(panel, "btnCerrar", kit.T("Tickets.Cerrar"), ui::kPillSecondary,
           ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(menu, &MenuTickets::Cerrar));
  // The reward: three tickets over the dimmed screen.
  Image* premio = kit.Box(s.root->transform(), "AnimReward", ui::At(ui::kCentre, {600, 400}), Color::Hex(0xFFFFFF, 0));
  premio->raycastTarget = false;
  kit.Picture(premio->transform(), "IconoTicket", "Sprites/IconoTicket", ui::At(ui::kCentre, {300, 300}, {0, 60}), ui::kAmber)->color =
      ui::kAmber;
  kit.Label(premio->transform(), "txtPremio", "+3", {ui::kTextTitle, true, ui::kTextOnBackground},
            ui::At(ui::kCentre, {300, 140}, {0, -140}));
  // Hidden until MenuTickets shows it through AnimReward. The children stay active themselves, so
  // switching this one object on brings back the picture and the text together.
  premio->gameObject().SetActive(false);
  menu->AnimReward = &premio->gameObject();
  return menu;
}


// The label of a pill button.
Text* LabelOf(Button& button) {
  // Relies on the kit naming a pill's text child "Texto". The result is null when there is no such
  // child or it has no Text, so whoever uses it has to allow for that.
  Transform* t = button.transform().Find("Texto");
  return t ? t->gameObject().GetComponent<Text>() : nullptr;
}

// A panel screen laid out per shape: `retrato` in a portrait window, `apaisado` in a landscape one.
ui::PanelScreen ShapedScreen(const ui::Kit& kit, Transform& canvas, const std::string& name, Vec2 retrato, Vec2 apaisado) {
  // The kit's screen takes a height only, so ByShape then gives the panel its full size for each
  // window shape. The root is left as the kit made it; only the panel changes.
  ui::PanelScreen s = kit.Screen(canvas, name, retrato.y);
  ui::ByShape(s.panel->gameObject(), ui::At(ui::kCentre, retrato), ui::At(ui::kCentre, apaisado));
  return s;
}

// Gives an element its two layouts and hands it back, so a creation call can be wrapped and
// assigned in one statement. The element is dereferenced at once and must not be null. Callers
// name the portrait spot twice, in the kit's call and here, so both have to be changed together.
template <class T>
T* Placed(T* element, const ui::Spot& retrato, const ui::Spot& apaisado) {
  ui::ByShape(element->gameObject(), retrato, apaisado);
  return element;
}

// "Play with a friend": the choice, the created code, the typed code and the note that a
// server is needed. Each is a panel of its own over the lobby.
void BuildFriendScreens(const ui::Kit& kit, Transform& canvas, MenuOnlineManager& lobby) {
  // The controller lives on an object of its own, not on one of the four panels, so hiding a panel
  // doesn't switch it off. It copies the lobby's NoInternetMenu here, which means the lobby must
  // have that screen before this function is called.
  auto* amigo = kit.engine().CreateObject("MenuAmigo")->AddComponent<MenuAmigo>();
  amigo->SinInternet = lobby.NoInternetMenu;
  const float w = 840;
  const ui::TextStyle cuerpo = ui::kBodyOnPanel;
  // Button rows counted up from the panel's bottom, 24 apart; the first row is at kMargin itself.
  // In portrait the three buttons take one row each. In landscape Create and Join share the second
  // row, from -640 to -20 and from 20 to 640, which leaves the third unused.
  const float fila2 = ui::kMargin + ui::kButtonHeight + 24, fila3 = fila2 + ui::kButtonHeight + 24;

  // The choice.
  {
    ui::PanelScreen s = ShapedScreen(kit, canvas, "MenuAmigo", {ui::kPanelWidth, 1040}, {1400, 780});
    Transform& p = *s.panel;
    Placed(kit.Label(p, "txtTitulo", kit.T("Amigo.Titulo"), ui::kFigureOnPanel, ui::At(ui::kTop, {w, 120}, {0, -ui::kMargin})),
           ui::At(ui::kTop, {w, 120}, {0, -ui::kMargin}), ui::At(ui::kTop, {1300, 120}, {0, -ui::kMargin}));
    Placed(kit.Label(p, "txtTexto", kit.T("Amigo.Explica"), cuerpo, ui::At(ui::kTop, {w, 340}, {0, -190})),
           ui::At(ui::kTop, {w, 340}, {0, -190}), ui::At(ui::kTop, {1300, 250}, {0, -180}));
    Placed(kit.Pill(p, "btnCrear", kit.T("Amigo.Crear"), ui::kPillPrimary, ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, fila3}),
                    ui::Calls(amigo, &MenuAmigo::CrearPartida)),
           ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, fila3}), ui::At(ui::kBottom, {620, ui::kButtonHeight}, {-330, fila2}));
    Placed(kit.Pill(p, "btnUnirse", kit.T("Amigo.Unirse"), ui::kPillPrimary, ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, fila2}),
                    ui::Calls(amigo, &MenuAmigo::AbrirUnirse)),
           ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, fila2}), ui::At(ui::kBottom, {620, ui::kButtonHeight}, {330, fila2}));
    Placed(kit.Pill(p, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillSecondary, ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, ui::kMargin}),
                    ui::Calls(amigo, &MenuAmigo::CerrarEleccion)),
           ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, ui::kMargin}), ui::At(ui::kBottom, {620, ui::kButtonHeight}, {0, ui::kMargin}));
    amigo->Eleccion = s.root;
  }

  // The created code: large, grouped for reading, with the time it has left.
  {
    // In portrait the texts form one column, each starting just under the one before: the code at
    // 170 to 370, the time at 390 to 480, the state at 500 to 610. In landscape the code and the
    // time go to the left half, centred on -380, and the state and the note to the right half,
    // centred on 380.
    ui::PanelScreen s = ShapedScreen(kit, canvas, "MenuAmigoCrear", {ui::kPanelWidth, 1320}, {1600, 900});
    Transform& p = *s.panel;
    Placed(kit.Label(p, "txtTitulo", kit.T("Amigo.TuCodigo"), ui::kFigureOnPanel, ui::At(ui::kTop, {w, 100}, {0, -ui::kMargin})),
           ui::At(ui::kTop, {w, 100}, {0, -ui::kMargin}), ui::At(ui::kTop, {1500, 100}, {0, -ui::kMargin}));
    // The code, the time, the state and the server line start empty; MenuAmigo keeps pointers to
    // them and supplies their text.
    amigo->txtCodigo = Placed(kit.Label(p, "txtCodigo", "", {140, true, ui::kTextOnPanel}, ui::At(ui::kTop, {w, 200}, {0, -170})),
                              ui::At(ui::kTop, {w, 200}, {0, -170}), ui::At(ui::kCentre, {760, 200}, {-380, 110}));
    amigo->txtTiempo = Placed(kit.Label(p, "txtTiempo", "", {ui::kTextFigure, false, ui::kTextOnPanel}, ui::At(ui::kTop, {w, 90}, {0, -390})),
                              ui::At(ui::kTop, {w, 90}, {0, -390}), ui::At(ui::kCentre, {720, 90}, {-380, -40}));
    amigo->txtEstadoCrear = Placed(kit.Label(p, "txtEstado", "", {ui::kTextBody, true, ui::kTextOnPanel}, ui::At(ui::kTop, {w, 110}, {0, -500})),
                                   ui::At(ui::kTop, {w, 110}, {0, -500}), ui::At(ui::kCentre, {720, 110}, {380, 205}));
    Placed(kit.Label(p, "txtNota", kit.T("Amigo.DaCodigo"), cuerpo, ui::At(ui::kTop, {w, 230}, {0, -615})),
           ui::At(ui::kTop, {w, 230}, {0, -615}), ui::At(ui::kCentre, {720, 280}, {380, 0}));
    // Where the friend's game finds this computer's own server; empty when none runs here.
    amigo->txtCasa = Placed(kit.Label(p, "txtCasa", "", cuerpo, ui::At(ui::kTop, {w, 260}, {0, -860})),
                            ui::At(ui::kTop, {w, 260}, {0, -860}),
                            ui::At(ui::kBottom, {1500, 110}, {0, ui::kMargin + ui::kButtonHeight + 12}));
    Button* cancelar = kit.Pill(p, "btnCancelar", kit.T("Amigo.Cancelar"), ui::kPillSecondary,
                                ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(amigo, &MenuAmigo::CancelarCrear));
    Placed(cancelar, ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, ui::kMargin}), ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}));
    // The button keeps one action, but its wording is left to MenuAmigo, which is why the label is
    // passed on too.
    amigo->txtBotonCrear = LabelOf(*cancelar);
    amigo->Crear = s.root;
  }

  // The typed code: the keyboard, or a pad of the code's characters for touch.
  {
    ui::PanelScreen s = ShapedScreen(kit, canvas, "MenuAmigoUnirse", {ui::kPanelWidth, 1120}, {1700, 820});
    Transform& p = *s.panel;
    // Centre and width of the landscape text column, which runs from -800 to -100 on a panel that
    // reaches from -850 to 850. The keys take the rest, from about -36 to 796, so widening either
    // side soon makes them meet.
    constexpr float kIzquierda = -450, kColumna = 700;
    Placed(kit.Label(p, "txtTitulo", kit.T("Amigo.CodigoAmigo"), ui::kFigureOnPanel, ui::At(ui::kTop, {w, 100}, {0, -ui::kMargin})),
           ui::At(ui::kTop, {w, 100}, {0, -ui::kMargin}), ui::At(ui::kTop, {kColumna, 100}, {kIzquierda, -ui::kMargin}));
    amigo->txtEntrada = Placed(kit.Label(p, "txtEntrada", "___ ___", {120, true, ui::kTextOnPanel}, ui::At(ui::kTop, {w, 160}, {0, -160})),
                               ui::At(ui::kTop, {w, 160}, {0, -160}), ui::At(ui::kTop, {kColumna, 160}, {kIzquierda, -180}));
    amigo->txtEstadoUnirse = Placed(kit.Label(p, "txtEstado", "", {ui::kTextBody, true, ui::kTextOnPanel}, ui::At(ui::kTop, {w, 120}, {0, -330})),
                                    ui::At(ui::kTop, {w, 120}, {0, -330}), ui::At(ui::kTop, {kColumna, 180}, {kIzquierda, -370}));
    // Eight keys a row: the 31 characters, then delete.
    constexpr float kPaso = 105, kTecla = 96;
    // Places key number i, counted from 0, in rows of eight. Subtracting 3.5 centres the row:
    // column 0 lies at -367.5 and column 7 at 367.5. The landscape pad is the same grid moved 380
    // to the right, with its four rows at 162, 54, -54 and -162, evenly around the panel's middle.
    auto tecla = [&](int i, const std::string& nombre, const std::string& rotulo, std::function<void()> accion) {
      const float x = (static_cast<float>(i % 8) - 3.5f) * kPaso;
      const float fila = static_cast<float>(i / 8);
      // Rows are 108 apart and keys 96 high, so 12 stay free between rows. The fourth row starts
      // at 794 and ends 890 below the panel's top, which has to stay above the buttons at the
      // bottom.
      const ui::Spot retrato = ui::At(ui::kTop, {kTecla, kTecla}, {x, -470 - fila * (kPaso + 3)});
      const ui::Spot apaisado = ui::At(ui::kCentre, {kTecla, kTecla}, {380 + x, 162 - fila * (kPaso + 3)});
      Placed(kit.Pill(p, nombre, rotulo, ui::kPillSecondary, retrato, std::move(accion)), retrato, apaisado);
    };
    int i = 0;
    for (char c : kFriendCodeAlphabet) {
      // Each key keeps its own copy of the character and a Ref to the menu, so a press that comes
      // when the menu is gone does nothing.
      tecla(i++, std::string("Tecla_") + c, std::string(1, c), [ref = Ref<MenuAmigo>(amigo), c] {
        if (MenuAmigo* m = ref.get()) m->Tecla(c);
      });
    }
    // After the loop i is the number of characters. With 31 of them the delete key is number 31:
    // row 3, column 7, the last place of the fourth row. A longer alphabet would push it into a
    // fifth row, for which the layout above has no room set aside.
    tecla(i, "TeclaBorrar", "\u232B", ui::Calls(amigo, &MenuAmigo::Borrar));
    Placed(kit.Pill(p, "btnCerrar", kit.T("Amigo.Volver"), ui::kPillSecondary, ui::At(ui::kBottom, {410, ui::kButtonHeight}, {-215, ui::kMargin}),
                    ui::Calls(amigo, &MenuAmigo::CerrarUnirse)),
           ui::At(ui::kBottom, {410, ui::kButtonHeight}, {-215, ui::kMargin}),
           ui::At(ui::kBottom, {330, ui::kButtonHeight}, {kIzquierda - 175, ui::kMargin}));
    // In portrait the two buttons fill the 840 column, from -420 to -10 and from 10 to 420. In
    // landscape they stay within the text column, from -790 to -460 and from -440 to -110, clear
    // of the keys.
    Button* ok = kit.Pill(p, "btnOK", kit.T("Amigo.OK"), ui::kPillPrimary, ui::At(ui::kBottom, {410, ui::kButtonHeight}, {215, ui::kMargin}),
                          ui::Calls(amigo, &MenuAmigo::Aceptar));
    Placed(ok, ui::At(ui::kBottom, {410, ui::kButtonHeight}, {215, ui::kMargin}),
           ui::At(ui::kBottom, {330, ui::kButtonHeight}, {kIzquierda + 175, ui::kMargin}));
    // The button's object is passed on as well as its press, so MenuAmigo can act on the button
    // itself.
    amigo->teclaOK = &ok->gameObject();
    amigo->Unirse = s.root;
  }

  // Without a server: what it takes.
  {
    ui::PanelScreen s = ShapedScreen(kit, canvas, "MenuAmigoSinServidor", {ui::kPanelWidth, 900}, {1400, 760});
    Transform& p = *s.panel;
    Placed(kit.Label(p, "txtTitulo", kit.T("Amigo.Titulo"), ui::kFigureOnPanel, ui::At(ui::kTop, {w, 120}, {0, -ui::kMargin})),
           ui::At(ui::kTop, {w, 120}, {0, -ui::kMargin}), ui::At(ui::kTop, {1300, 120}, {0, -ui::kMargin}));
    Placed(kit.Label(p, "txtTexto", kit.T("Amigo.NecesitaServidor"), cuerpo, ui::At(ui::kTop, {w, 500}, {0, -190})),
           ui::At(ui::kTop, {w, 500}, {0, -190}), ui::At(ui::kTop, {1300, 380}, {0, -180}));
    Placed(kit.Pill(p, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillPrimary, ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, ui::kMargin}),
                    ui::Calls(amigo, &MenuAmigo::CerrarSinServidor)),
           ui::At(ui::kBottom, {w, ui::kButtonHeight}, {0, ui::kMargin}), ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}));
    amigo->SinServidor = s.root;
  }
  // The lobby's friend button is connected through this pointer right after this function returns,
  // so it has to be set by then.
  lobby.Amigo = amigo;
}

}  // namespace

// Builds the lobby around one MenuOnlineManager, which is created before the widgets because they
// call it or are stored in it. The order at the end matters too: the no-connection screen comes
// first, the friend screens copy it, and only then can the friend button be connected to the menu
// they created.
void BuildJuegoOnlineMenu(Engine& engine) {
  const ui::Kit kit = ScreenKit(engine);
  // Landscape: the chosen character, the tickets and the reward bar at the left; the eight
  // characters and the buttons at the right.
  Transform& canvas = BuildMenuFrame(engine, kit, true);
  // Centres of the two landscape columns, measured from the middle of the screen. Landscape spots
  // below are written relative to them, so a whole column moves by changing one number.
  constexpr float kLeft = -480, kRight = 420;
  auto place = [](GameObject& o, const ui::Spot& retrato, const ui::Spot& apaisado) { ui::ByShape(o, retrato, apaisado); };
  auto* menu = engine.CreateObject("MenuOnlineManager")->AddComponent<MenuOnlineManager>();
  const ui::Spot titulo = ui::At(ui::kTop, {960, 140}, {0, -120});
  Text* title = kit.Label(canvas, "Titulo", kit.T("Online.Titulo"), {ui::kTextTitle, true, ui::kTextOnBackground}, titulo);
  place(title->gameObject(), titulo, ui::At(ui::kTop, {960, 140}, {0, -ui::kMargin}));
  // The selected character large above the grid, the ticket count beside it.
  const ui::Spot figura = ui::At(ui::kTop, {420, 420}, {-160, -300});
  Image* elegido = kit.Picture(canvas, "PersonajeElegido", RutaPersonaje(0), figura, ui::kCyan);
  place(elegido->gameObject(), figura, ui::At(ui::kCentre, {420, 420}, {kLeft, 110}));
  // The picture starts as character 0; the menu keeps the image so that it can show another
  // choice.
  menu->figuraElegida = elegido;
  const ui::Spot icono = ui::At(ui::kTop, {120, 120}, {250, -420});
  Image* ticket = kit.Picture(canvas, "IconoTicket", "Sprites/IconoTicket", icono, ui::kAmber);
  place(ticket->gameObject(), icono, ui::At(ui::kCentre, {120, 120}, {kLeft - 80, -190}));
  const ui::Spot cuenta = ui::At(ui::kTop, {200, 120}, {390, -420});
  menu->txtTickets = kit.Label(canvas, "txtTickets", "0", ui::kFigureOnBackground, cuenta);
  place(menu->txtTickets->gameObject(), cuenta, ui::At(ui::kCentre, {200, 120}, {kLeft + 80, -190}));
  // Eight characters, 4 x 2.
  for (int i = 0; i < 8; ++i) {
    // Columns are 240 apart and rows 260. Character 5 is column 1, row 1, so it lies at (-120,
    // -200) in portrait; landscape adds kRight and 150, which puts it at (300, -50).
    const float x = -360 + 240.f * static_cast<float>(i % 4);
    const float y = 60 - 260.f * static_cast<float>(i / 4);
    const ui::Spot lugar = ui::At(ui::kCentre, {220, 220}, {x, y});
    // A radius of half the side turns the 220 box into a circle.
    Image* disco = kit.Box(canvas, "Personaje" + std::to_string(i), lugar, ui::kIconDisc, 110);
    place(disco->gameObject(), lugar, ui::At(ui::kCentre, {220, 220}, {kRight + x, y + 150}));
    auto* boton = disco->gameObject().AddComponent<Button>();
    auto* bp = disco->gameObject().AddComponent<BotonPersonaje>();
    // The code equals the button's index in menu->personajes and the number given to
    // RutaPersonaje, so the picture, the choice and the array entry all mean the same character.
    // The loop's limit must match the array's size.
    bp->codigo = i;
    bp->menu = menu;
    bp->figura = kit.Picture(disco->transform(), "Figura", RutaPersonaje(i), ui::At(ui::kCentre, {190, 190}), ui::kCyan);
    // Created after the figure, on the same disc, so that the lock is drawn over it. Every
    // character gets one here, unlocked or not; BotonPersonaje holds the object to decide whether
    // it shows.
    bp->candado = &kit.Picture(disco->transform(), "Candado", "Sprites/IconoCandado", ui::At(ui::kCentre, {90, 90}))->gameObject();
    boton->onClick.Subscribe(ui::Calls(bp, &BotonPersonaje::Elegir));
    menu->personajes[static_cast<std::size_t>(i)] = bp;
  }
  // On the gradient the primary blue all but vanishes; the online button's own colour, as in the menu.
  const ui::Spot jugar = ui::At(ui::kBottom, {840, 150}, {0, 300});
  Button* play = kit.Pill(canvas, "btnJugar", kit.T("Online.Jugar"), {ui::kCyan, ui::kTextOnPanel}, jugar,
                          ui::Calls(menu, &MenuOnlineManager::Jugar));
  place(play->gameObject(), jugar, ui::At(ui::kBottom, {340, 150}, {kRight - 250, ui::kMargin + ui::kButtonHeight + 24}));
  // Play with a friend, by a code: under Play, or beside it in a landscape window.
  const ui::Spot amigo = ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, 474});
  // Created without an action, because the MenuAmigo it should open doesn't exist yet. In
  // landscape it runs from 360 to 840 beside Play, which runs from 0 to 340; together they are as
  // wide as Back below them.
  Button* friendButton = kit.Pill(canvas, "btnAmigo", kit.T("Amigo.Boton"), {ui::kCyan, ui::kTextOnPanel}, amigo);
  place(friendButton->gameObject(), amigo, ui::At(ui::kBottom, {480, 150}, {kRight + 180, ui::kMargin + ui::kButtonHeight + 24}));
  const ui::Spot volver = ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, 150});
  Button* back = kit.Pill(canvas, "btnVolver", kit.T("Online.Volver"), ui::kPillSecondary, volver,
                          ui::Calls(menu, &MenuOnlineManager::Volver));
  place(back->gameObject(), volver, ui::At(ui::kBottom, {840, ui::kButtonHeight}, {kRight, ui::kMargin}));
  // How far the next online reward is, under the ticket count.
  const ui::Spot premio = ui::At(ui::kTop, {380, 150}, {270, -540});
  EvolucionPremioOnline* barra = BuildRewardBar(kit, canvas, premio, 380, ui::kCaption);
  place(barra->gameObject(), premio, ui::At(ui::kCentre, {380, 150}, {kLeft, -340}));
  // No ticket left: the ticket screen.
  menu->TicketMenu = BuildTicketScreen(kit, canvas);
  // No network or nobody signed in: online play waits for a connection.
  ui::PanelScreen sinRed = kit.Screen(canvas, "NoInternetMenu", 600);
  kit.Label(*sinRed.panel, "txtTexto", kit.T("Online.SinInternet"), ui::kBodyOnPanel,
            ui::At(ui::kTop, {840, 240}, {0, -ui::kMargin}));
  kit.Pill(*sinRed.panel, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillPrimary,
           ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(menu, &MenuOnlineManager::CloseNoInternetMenu));
  // Must be set before the friend screens are built, since they take their own copy of this
  // pointer.
  menu->NoInternetMenu = sinRed.root;
  BuildFriendScreens(kit, canvas, *menu);
  // Uses the pointer BuildFriendScreens has just stored in the menu; moving this line above that
  // call would connect the button to nothing.
  friendButton->onClick.Subscribe(ui::Calls(menu->Amigo.get(), &MenuAmigo::Abrir));
}

namespace {

// Shared by the strip and the scene, which reserves this height above the board, so changing it
// moves both.
constexpr float kTurnStripHeight = 150;

// Under the header: this phone's character, the turn's clock, the opponent's character, on a
// band in the colour of the player on turn.
void BuildTurnStrip(const ui::Kit& kit, Transform& canvas, LevelManagerVsOnline& lm) {
  // The reference width of 1080 less the margin at each side.
  constexpr float kWidth = 1080 - 2 * ui::kMargin;
  constexpr float kFigure = 130;
  // The same distance from the top that AddBoardArea counts before it adds `below`, so the strip
  // falls exactly into the room kept for it.
  const ui::Spot bajoCabecera = ui::At(ui::kTop, {kWidth, kTurnStripHeight}, {0, -(ui::kMargin + ui::kHeaderHeight + 24)});
  Image* banda = kit.Box(canvas, "FondoTurno", bajoCabecera,
                         Color{ui::kPlayerBlue.r, ui::kPlayerBlue.g, ui::kPlayerBlue.b, 0.35f}, kTurnStripHeight / 2);
  // Landscape: above the board, between the players' columns.
  ui::ByShape(banda->gameObject(), bajoCabecera, ui::At(ui::kTop, {kWidth, kTurnStripHeight}, {0, -ui::kMargin}));
  banda->raycastTarget = false;
  lm.screens.BackGround = banda;
  lm.screens.BluePlayerBackground = ui::kPlayerBlue;
  lm.screens.RedPlayerBackground = ui::kPlayerRed;
  Transform& b = banda->transform();
  // Puts each figure at the centre of one of the band's round ends. The ends have a radius of 75
  // and the figures are 130 wide, so 10 stay free between a figure's side and the band's edge.
  const float side = kWidth / 2 - kTurnStripHeight / 2;
  // The last argument picks the one-off cheer: during play the figure hops twice and goes back to
  // rest by itself.
  auto [jugador, animJugador] = AnimatedFigure(kit, b, "AvatarPuntosJugador", ui::At(ui::kCentre, {kFigure, kFigure}, {-side, 0}),
                                               kFigure, ui::kPlayerBlue, true);
  auto [oponente, animOponente] = AnimatedFigure(kit, b, "AvatarPuntosOponente", ui::At(ui::kCentre, {kFigure, kFigure}, {side, 0}),
                                                 kFigure, ui::kPlayerRed, true);
  lm.screens.AvatarPuntosJugador = jugador;
  lm.screens.AvatarPuntosOponente = oponente;
  lm.screens.animPuntosJugador = animJugador;
  lm.screens.animPuntosOponente = animOponente;
  // It fills from the left on this phone's turn, from the right on the opponent's.
  lm.screens.BarraTiempo = FillBar(kit, b, "PistaTiempo", ui::At(ui::kCentre, {kWidth - 2 * kTurnStripHeight - 40, 36}), ui::kIconDisc,
                           18, ui::kPlayerBlue, LevelManagerVsOnline::TIEMPO_TURNO);
}

// Countdown over the board.
void BuildCountdown(const ui::Kit& kit, Transform& area, LevelManagerVsOnline& lm) {
  // Parented to the board's area, so it covers the cards and follows the area when the window's
  // shape changes.
  Image* countdown = kit.Box(area, "ContadorPanel", ui::Fill(), ui::kDim, 48);
  Transform& c = countdown->transform();
  lm.screens.ContadorPanel = &countdown->gameObject();
  // The two lines share one spot because only one player starts a match. Both are left active
  // here, and the controller gets both objects to choose the one that applies.
  lm.screens.ContadorJugador1 = &kit.Label(c, "ContadorJugador1", kit.T("Online.EmpiezasTu"), {ui::kTextFigure, true, ui::kTextOnBackground},
                                           ui::At({0.5f, 0.6f}, {900, 120}))->gameObject();
  lm.screens.ContadorJugador2 = &kit.Label(c, "ContadorJugador2", kit.T("Online.EmpiezaRival"), {ui::kTextFigure, true, ui::kTextOnBackground},
                                           ui::At({0.5f, 0.6f}, {900, 120}))->gameObject();
  lm.screens.ContadorTiempo = &kit.Label(c, "ContadorTiempo", "3", {220, true, ui::kTextOnBackground}, ui::At({0.5f, 0.4f}, {400, 300}))->gameObject();
  // Hides the whole panel at once; unlike the two-player game on one device, a match begins with
  // the search for an opponent, not with the countdown.
  countdown->gameObject().SetActive(false);
}

// The search screen, shown until the opponent is found.
void BuildSearchScreen(Engine& engine, const ui::Kit& kit, Transform& root, LevelManagerVsOnline& lm) {
  // Landscape: a wide panel, the two figures further apart under the title.
  ui::PanelScreen search = kit.Screen(root, "MenuSearchGame", 1100);
  ui::ByShape(search.panel->gameObject(), ui::At(ui::kCentre, {ui::kPanelWidth, 1100}), ui::At(ui::kCentre, {1500, 760}));
  Transform& p = *search.panel;
  // The search screen's component sits on its root, while the controller is given only the root
  // object. What the screen has to learn about the opponent reaches it through the event
  // subscribed below.
  auto* buscar = search.root->AddComponent<MenuInicioOnLine>();
  Placed(kit.Label(p, "txtTitulo", kit.T("Online.Buscando"), ui::kFigureOnPanel,
                   ui::At(ui::kTop, {ui::kPanelWidth - 2 * ui::kMargin, 120}, {0, -ui::kMargin})),
         ui::At(ui::kTop, {ui::kPanelWidth - 2 * ui::kMargin, 120}, {0, -ui::kMargin}), ui::At(ui::kTop, {1400, 120}, {0, -ui::kMargin}));
  buscar->figuraJugador = Placed(kit.Picture(p, "FiguraJugador", RutaPersonaje(0), ui::At(ui::kCentre, {300, 300}, {-220, 60}), ui::kPlayerBlue),
                                 ui::At(ui::kCentre, {300, 300}, {-220, 60}), ui::At(ui::kCentre, {300, 300}, {-420, 60}));
  Placed(kit.Label(p, "txtVs", "VS", ui::kFigureOnPanel, ui::At(ui::kCentre, {160, 120}, {0, 60})),
         ui::At(ui::kCentre, {160, 120}, {0, 60}), ui::At(ui::kCentre, {160, 120}, {0, 60}));
  Image* rival = Placed(kit.Picture(p, "FiguraOponente", "Sprites/Jugador2", ui::At(ui::kCentre, {300, 300}, {220, 60}), ui::kPlayerRed),
                        ui::At(ui::kCentre, {300, 300}, {220, 60}), ui::At(ui::kCentre, {300, 300}, {420, 60}));
  // A dark tint at 35 per cent opacity turns the picture into a faint silhouette while the
  // opponent is still unknown.
  rival->color = Color::Hex(0x263238, 0.35f);
  buscar->figuraOponente = rival;
  buscar->txtEstado = Placed(kit.Label(p, "txtEstado", "...", ui::kFigureOnPanel, ui::At(ui::kCentre, {300, 100}, {220, -150})),
                             ui::At(ui::kCentre, {300, 100}, {220, -150}), ui::At(ui::kCentre, {300, 90}, {420, -150}));
  // Cancel goes straight to the match controller, not to the screen's component, because leaving
  // the queue is the controller's business.
  Placed(kit.Pill(p, "btnCancelar", kit.T("Online.Cancelar"), ui::kPillSecondary,
                  ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(&lm, &LevelManagerVsOnline::CancelQueue)),
         ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}), ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}));
  lm.screens.MenuSearchGame = search.root;
  // Called once the picture fields are filled in, so the player's figure shows the character held
  // in the global data from the start and not character 0.
  buscar->SetPersonajeJugador(GlobalDataManager::Instance(engine).CodPersonajeOnline);
  // The controller outlines no screen type here: it announces the opponent's character code and
  // the screen, held by a Ref, picks it up. If the screen is gone by then, the call does nothing.
  lm.OponenteEncontrado.Subscribe([ref = Ref<MenuInicioOnLine>(buscar)](int codigo) {
    if (MenuInicioOnLine* b = ref.get()) b->SetPersonajeOponente(codigo);
  });
}

// Waiting for a silent opponent; the connection lost; the question before leaving.
void BuildMatchPrompts(const ui::Kit& kit, Transform& root, LevelManagerVsOnline& lm) {
  // This screen has no button, so the player can't close it; the controller holds its root and
  // decides when it goes.
  ui::PanelScreen wait = kit.Screen(root, "WaitOpponentTurnMenu", 500);
  kit.Label(*wait.panel, "txtTexto", kit.T("Online.EsperandoRival"), ui::kFigureOnPanel, ui::At(ui::kCentre, {900, 200}));
  lm.screens.WaitOpponentTurnMenu = wait.root;
  ui::PanelScreen error = kit.Screen(root, "ConnectionError", 600);
  kit.Label(*error.panel, "txtTexto", kit.T("Online.SinConexion"), ui::kFigureOnPanel, ui::At(ui::kTop, {900, 200}, {0, -ui::kMargin}));
  kit.Pill(*error.panel, "btnVolver", kit.T("Online.Volver"), ui::kPillPrimary, ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}),
           ui::Calls(&lm, &LevelManagerVsOnline::LeaveConnectionError));
  lm.screens.ConnectionError = error.root;
  ui::PanelScreen leave = kit.Screen(root, "LeaveMatchMenu", 600);
  kit.Label(*leave.panel, "txtTexto", kit.T("Online.Abandonar"), ui::kFigureOnPanel, ui::At(ui::kTop, {900, 200}, {0, -ui::kMargin}));
  // Yes runs from -420 to -20 and No from 20 to 420, so the pair takes the same 840 as the single
  // buttons of the other prompts.
  kit.Pill(*leave.panel, "btnSi", kit.T("Online.Si"), ui::kPillPrimary, ui::At(ui::kBottom, {400, ui::kButtonHeight}, {-220, ui::kMargin}),
           ui::Calls(&lm, &LevelManagerVsOnline::LeaveOK));
  kit.Pill(*leave.panel, "btnNo", kit.T("Online.No"), ui::kPillSecondary, ui::At(ui::kBottom, {400, ui::kButtonHeight}, {220, ui::kMargin}),
           ui::Calls(&lm, &LevelManagerVsOnline::LeaveCancel));
  lm.screens.LeaveMatchMenu = leave.root;
  // A rematch whose opponent never came.
  ui::PanelScreen gone = kit.Screen(root, "OpponentLeftMenu", 600);
  kit.Label(*gone.panel, "txtTexto", kit.T("Online.RivalSeFue"), ui::kFigureOnPanel, ui::At(ui::kTop, {900, 200}, {0, -ui::kMargin}));
  // Leaves by the same method as the lost connection, so a change to LeaveConnectionError affects
  // both screens.
  kit.Pill(*gone.panel, "btnVolver", kit.T("Online.Volver"), ui::kPillPrimary, ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin}),
           ui::Calls(&lm, &LevelManagerVsOnline::LeaveConnectionError));
  lm.screens.OpponentLeftMenu = gone.root;
}

// Results: the title on a band across the panel's top, both figures with their scores, the
// reward progress, the tickets, the rematch's line, then the ways on. In a landscape window the
// panel is wide: the figures and scores in its left half, the rest in its right half.
void BuildResults(const ui::Kit& kit, Transform& root, LevelManagerVsOnline& lm) {
  // The landscape panel is 1700 wide, from -850 to 850, with its halves centred on -420 and 420.
  // The right half's contents are 780 wide, from 30 to 810, which leaves 40 to the panel's edge.
  constexpr float kColumn = 420;  // each half's centre, from the panel's
  constexpr float kWide = 2 * kColumn + 860, kLow = 900;
  ui::PanelScreen results = kit.Screen(root, "GameOverUI_Online", 1400);
  auto* over = results.root->AddComponent<UIGameOverOnLine>();
  Transform& panel = *results.panel;
  auto place = [](auto* element, const ui::Spot& retrato, const ui::Spot& apaisado) {
    ui::ByShape(element->gameObject(), retrato, apaisado);
    return element;
  };
  ui::ByShape(panel.gameObject(), ui::At(ui::kCentre, {ui::kPanelWidth, 1400}), ui::At(ui::kCentre, {kWide, kLow}));
  // Only this direction is a direct pointer to the controller's type; results and rematch news
  // travel the other way through the two events at the end.
  over->ObjetoLevelManager = &lm;
  const ui::Spot banda = ui::At(ui::kTop, {ui::kPanelWidth, 240});
  over->fondo = place(kit.Box(panel, "Fondo", banda, ui::kPlayerBlue, ui::kPanelRadius), banda, ui::At(ui::kTop, {kWide, 200}));
  const ui::Spot titulo = ui::At(ui::kTop, {ui::kPanelWidth - 2 * ui::kMargin, 200}, {0, -20});
  over->txtTitulo = place(kit.Label(panel, "txtTitulo", "", {ui::kTextFigure, true, ui::kTextOnBackground}, titulo), titulo,
                          ui::At(ui::kTop, {kWide - 2 * ui::kMargin, 180}, {0, -10}));
  const ui::Spot lugarJugador = ui::At(ui::kCentre, {300, 300}, {-220, 300});
  const ui::Spot lugarOponente = ui::At(ui::kCentre, {300, 300}, {220, 300});
  // Here the cheer is left at its default, so the winner's figure can go on hopping for as long as
  // the results show.
  auto [jugador, animJugador] = AnimatedFigure(kit, panel, "FiguraJugador", lugarJugador, 260, ui::kPlayerBlue);
  auto [oponente, animOponente] = AnimatedFigure(kit, panel, "FiguraOponente", lugarOponente, 260, ui::kPlayerRed);
  // The figures sit in containers: those are what move.
  ui::ByShape(jugador->transform().parent()->gameObject(), lugarJugador, ui::At(ui::kCentre, {300, 300}, {-kColumn - 200, 40}));
  // In landscape the figures are centred on -620 and -220, 200 to each side of the left half's
  // centre. The scores below use the same two positions, so each stays under its figure.
  ui::ByShape(oponente->transform().parent()->gameObject(), lugarOponente, ui::At(ui::kCentre, {300, 300}, {-kColumn + 200, 40}));
  over->figuraJugador = jugador;
  over->figuraOponente = oponente;
  over->animPlayer = animJugador;
  over->animOpponent = animOponente;
  const ui::Spot puntosJugador = ui::At(ui::kCentre, {280, 120}, {-220, 80});
  const ui::Spot puntosOponente = ui::At(ui::kCentre, {280, 120}, {220, 80});
  over->txtPuntosJugador = place(kit.Label(panel, "txtPuntosJugador", "0", {ui::kTextTitle, true, ui::kPlayerBlue}, puntosJugador),
                                 puntosJugador, ui::At(ui::kCentre, {280, 120}, {-kColumn - 200, -200}));
  over->txtPuntosOponente = place(kit.Label(panel, "txtPuntosOponente", "0", {ui::kTextTitle, true, ui::kPlayerRed}, puntosOponente),
                                  puntosOponente, ui::At(ui::kCentre, {280, 120}, {-kColumn + 200, -200}));
  const ui::Spot progreso = ui::At(ui::kCentre, {720, 150}, {0, -40});
  // The bar is kept in the results' component and later lent to the reward popup, so it has to
  // exist before the popup is connected.
  over->EvolucionOnline = place(BuildRewardBar(kit, panel, progreso, 720, {ui::kTextSmall, false, ui::kTextOnPanel}), progreso,
                                ui::At(ui::kCentre, {720, 150}, {kColumn, 170}));
  const ui::Spot icono = ui::At(ui::kCentre, {80, 80}, {-60, -160});
  Image* ticket = place(kit.Picture(panel, "IconoTicket", "Sprites/IconoTicket", icono, ui::kAmber), icono,
                        ui::At(ui::kCentre, {80, 80}, {kColumn - 60, 40}));
  ticket->color = ui::kAmber;
  const ui::Spot tickets = ui::At(ui::kCentre, {140, 80}, {50, -160});
  over->txtTickets = place(kit.Label(panel, "txtTickets", "0", ui::kFigureOnPanel, tickets), tickets,
                           ui::At(ui::kCentre, {140, 80}, {kColumn + 50, 40}));
  // Where the rematch stands: waiting for the opponent, asked by it, or the opponent gone.
  const ui::Spot linea = ui::At(ui::kBottom, {840, 110}, {0, 200 + ui::kButtonHeight + 20});
  over->txtRevancha = place(kit.Label(panel, "txtRevancha", "", {ui::kTextSmall, true, ui::kTextOnPanel}, linea), linea,
                            ui::At(ui::kBottom, {780, 110}, {kColumn, ui::kMargin + 2 * (ui::kButtonHeight + 24)}));
  const ui::Spot revancha = ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, 200});
  Button* rematch = place(kit.Pill(panel, "btnRematch", kit.T("Online.Revancha"), ui::kPillPrimary, revancha,
                                   ui::Calls(over, &UIGameOverOnLine::Rematch)),
                          revancha, ui::At(ui::kBottom, {780, ui::kButtonHeight}, {kColumn, ui::kMargin + ui::kButtonHeight + 24}));
  // The object is stored besides the press, so the results can act on the button itself as the
  // rematch's state changes.
  over->btnRematch = &rematch->gameObject();
  const ui::Spot lobby = ui::At(ui::kBottom, {410, ui::kButtonHeight}, {-215, ui::kMargin});
  place(kit.Pill(panel, "btnLobby", kit.T("Online.Volver"), ui::kPillSecondary, lobby, ui::Calls(over, &UIGameOverOnLine::Volver)),
        lobby, ui::At(ui::kBottom, {380, ui::kButtonHeight}, {kColumn - 200, ui::kMargin}));
  // With its neighbour it spans the rematch button's width: -420 to 420 in portrait with a gap of
  // 20, and 30 to 810 in landscape, also with a gap of 20.
  const ui::Spot home = ui::At(ui::kBottom, {410, ui::kButtonHeight}, {215, ui::kMargin});
  place(kit.Pill(panel, "btnHome", kit.T("Online.Menu"), ui::kPillSecondary, home, ui::Calls(over, &UIGameOverOnLine::Home)), home,
        ui::At(ui::kBottom, {380, ui::kButtonHeight}, {kColumn + 200, ui::kMargin}));
  lm.GameOverUI = results.root;

  // The reward a win completed.
  ui::PanelScreen premio = kit.Screen(root, "MenuPremioOnline", 900);
  auto* popup = premio.root->AddComponent<UIPremioOnline>();
  popup->txtTipoRecompensa = kit.Label(*premio.panel, "txtTipoRecompensa", "", ui::kTitleOnPanel,
                                       ui::At(ui::kTop, {840, 200}, {0, -ui::kMargin}));
  popup->IconoRecompensa = kit.Picture(*premio.panel, "IconoRecompensa", "Sprites/IconoTicket",
                                       ui::At(ui::kCentre, {360, 360}, {0, 20}), ui::kAmber);
  kit.Pill(*premio.panel, "btnCerrar", kit.T("Tickets.Cerrar"), ui::kPillPrimary,
           ui::At(ui::kBottom, {720, ui::kButtonHeight}, {0, ui::kMargin}), ui::Calls(popup, &UIPremioOnline::CloseMenu));
  // The popup has no progress bar of its own; it works with the one on the results screen behind
  // it.
  popup->Evolucion = over->EvolucionOnline;
  over->MenuPremioOnline = premio.root;
  // A rematch without a ticket opens the ticket screen over the results.
  over->TicketMenu = BuildTicketScreen(kit, root);

  // The results screen is filled by this event, and the next one updates only the rematch's part.
  // Both hold the screen through a Ref, so an event that comes after the screen is gone is
  // ignored.
  lm.PartidaTerminada.Subscribe([ref = Ref<UIGameOverOnLine>(over)](ResultadoOnline r) {
    if (UIGameOverOnLine* o = ref.get()) o->Mostrar(r);
  });
  lm.RevanchaCambio.Subscribe([ref = Ref<UIGameOverOnLine>(over)](rematch::Vista vista) {
    if (UIGameOverOnLine* o = ref.get()) o->MostrarRevancha(vista);
  });
}

}  // namespace

// Builds the match scene around one LevelManagerVsOnline. The controller comes first because
// nearly every later part is stored in it or calls it, and the board's area must exist before the
// countdown that covers it. The search, the prompts and the results hang from the main canvas
// instead, as they concern the whole screen.
void BuildJuegoOnline(Engine& engine) {
  const GameSceneFrame frame = BuildGameSceneFrame(engine);
  Transform& root = *frame.canvas;
  const ui::Kit kit = ScreenKit(engine);
  auto* lm = engine.CreateObject("LevelManagerVsOnline")->AddComponent<LevelManagerVsOnline>();
  // The keyboard on the board, as in the other games: it turns cards only on the player's turn.
  engine.CreateObject(BoardFocus::kObjectName)->AddComponent<BoardFocus>();
  const ui::DuoHeaderLayout header = ui::BuildDuoHeader(kit, *frame.header);
  // The header's fields belong to lm->screens and not to the controller itself. WireDuoHeader is a
  // template, so it accepts any object with the right field names.
  WireDuoHeader(engine, lm->screens, header);
  // The left corner is always this phone's player, whichever number it plays as.
  const char* nombres[2] = {"Online.Tu", "Online.Rival"};
  // The name label is found as a sibling of the score: up to the corner, then down to "Nombre1" or
  // "Nombre2". If a step finds nothing, that corner keeps the text the header was built with.
  for (std::size_t i = 0; i < 2; ++i)
    if (Transform* esquina = header.jugadores[i].puntos->transform().parent())
      if (Transform* nombre = esquina->Find("Nombre" + std::to_string(i + 1)))
        if (Text* t = nombre->gameObject().GetComponent<Text>()) t->text = kit.T(nombres[i]);
  // The header's left button leaves the match (with a question first).
  header.btnPausa->onClick.Subscribe(ui::Calls(lm, &LevelManagerVsOnline::LeaveMatch));

  BuildTurnStrip(kit, root, *lm);
  // Reserves the strip's 150 and 16 more. In portrait the board's area therefore starts 16 under
  // the strip; in landscape AddBoardArea adds another 8, which makes it 24.
  BoardArea area = AddBoardArea(engine, root, kTurnStripHeight + 16);
  lm->AreaTablero = area.area;
  lm->ContenedorTablero = area.container;

  BuildCountdown(kit, area.area->transform(), *lm);
  BuildSearchScreen(engine, kit, root, *lm);
  BuildMatchPrompts(kit, root, *lm);
  BuildResults(kit, root, *lm);
  UIPauseGame* pause = BuildPauseScreen(engine, root);
  // The turn's clock runs on while this panel shows (nothing stops the opponent): it says so.
  if (Transform* titulo = pause->transform().Find("Panel/txtTitulo"))
    if (Text* t = titulo->gameObject().GetComponent<Text>()) {
      t->text = kit.T("Pausa.TituloOnline");
      t->fontSize = ui::kTextFigure;
    }
  // Connected by hand and not with WireScreens, because BuildResults has already joined the
  // results screen to the controller.
  pause->ObjetoLevelManager = lm;
  lm->PausaUI = &pause->gameObject();
  lm->AudioGana = engine.resources().LoadAudio("Sounds/Gana");
  lm->AudioPierde = engine.resources().LoadAudio("Sounds/Pierde");
  lm->AudioError = engine.resources().LoadAudio("Sounds/CambioTurno");
}

}  // namespace memoria::scenes
