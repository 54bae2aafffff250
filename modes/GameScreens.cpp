/*
 * Builds the two end screens and the pause screen from code, and animates their appearance. Each
 * builder gets a hidden root and a panel from Constructor::Pantalla, adds its screen component to
 * that root, fills the panel with labels, pictures and buttons, and stores the parts that change
 * later in the component's fields. AlPulsar then ties the buttons to the screen's methods. Once a
 * root is shown, PanelEntrance moves the panel in, and PopIn does the same for each star that is
 * activated.
 */
#include "modes/GameScreens.h"

#include <string>

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "modes/UIGameOver.h"
#include "modes/UIGameOverVs.h"
#include "modes/UIPauseGame.h"
#include "platform/services/Services.h"

namespace memoria {
namespace {

using namespace GameScreens;

constexpr Color kTextoPanel = Color::Hex(0x263238);
constexpr Color kBlanco = Color::Hex(0xFFFFFF);
constexpr Color kPrimario = Color::Hex(0x4F6BD8);
constexpr Color kSecundario = Color::Hex(0xECEFF1);
constexpr Color kOro = Color::Hex(0xF2C94C);
constexpr Color kVerde = Color::Hex(0x43A047);
constexpr Color kAzul = Color::Hex(0x2F80ED);
constexpr Color kRojo = Color::Hex(0xEB5757);
constexpr Color kLinea = Color::Hex(0x263238, 0.2f);
// Solid stand-in for the empty star when its picture is missing (white at 30 % vanishes on white).
constexpr Color kEstrellaVaciaSolida = Color::Hex(0x263238, 0.15f);
// The dim reaches past the canvas so letterbox bars over the board are dimmed too.
constexpr float kDesborde = 2000;

// Anchors count y upwards from the bottom edge, so offsets from kArriba are negative to go down
// and offsets from kAbajo are positive to go up.
constexpr Vec2 kArriba{0.5f, 1};
constexpr Vec2 kAbajo{0.5f, 0};
constexpr Vec2 kCentro{0.5f, 0.5f};

// Building helpers that share one engine reference. They keep no other state, so a builder can
// make one on the stack and drop it when the screen is done.
struct Constructor {
  Engine& engine;

  // The text is looked up once, while the screen is being built; the labels hold the resulting
  // string and not the key.
  std::string Texto(const std::string& clave) const { return ServicesOf(engine).localization->Text(clave); }

  GameObject* Nodo(const std::string& name, Transform& parent) const {
    GameObject* o = engine.CreateObject(name, &parent);
    // Every node gets its RectTransform here, which is what lets Rt dereference the component
    // without a check. An object made any other way needs one before it is passed to Rt.
    o->AddComponent<RectTransform>();
    return o;
  }
  static RectTransform& Rt(GameObject* o) { return *o->GetComponent<RectTransform>(); }

  Image* Imagen(const std::string& name, Transform& parent, Color color, float radio = 0) const {
    GameObject* o = Nodo(name, parent);
    auto* image = o->AddComponent<Image>();
    image->color = color;
    image->cornerRadius = radio;
    return image;
  }

  Text* Etiqueta(const std::string& name, Transform& parent, const std::string& text, float size, bool bold,
                 Color color, TextAlign align = TextAlign::MiddleCenter) const {
    GameObject* o = Nodo(name, parent);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->bold = bold;
    t->color = color;
    t->alignment = align;
    return t;
  }

  // A picture from the resources; the solid colour stands in when it is missing.
  Image* Picture(const std::string& name, Transform& parent, const SpritePtr& sprite, Color solid) const {
    // White leaves the sprite's own colours unchanged, while the solid colour is used only when
    // there is no sprite to tint.
    Image* image = Imagen(name, parent, sprite ? kBlanco : solid);
    image->sprite = sprite;
    image->preserveAspect = true;
    return image;
  }

  // The rounded image is both the background and the object that carries the Button, with the
  // label as its child. The button returned does nothing yet: the caller still has to connect it
  // with AlPulsar.
  Button* Pildora(const std::string& name, Transform& parent, const std::string& clave, bool primario, Vec2 anchor,
                  Vec2 size, Vec2 offset) const {
    Image* fondo = Imagen(name, parent, primario ? kPrimario : kSecundario, kRadioPildora);
    Rt(&fondo->gameObject()).Place(anchor, size, offset);
    Text* label = Etiqueta("Texto", fondo->transform(), Texto(clave), 56, true, primario ? kBlanco : kTextoPanel);
    Rt(&label->gameObject()).Stretch(24, 0, 24, 0);
    return fondo->gameObject().AddComponent<Button>();
  }

  // The hidden root, the dim and the white panel. The root is hidden before anything wakes,
  // so no screen sees OnEnable while it is being built.
  GameObject* Pantalla(const char* name, Transform& canvas, float altoPanel, Transform*& panel) const {
    // The caller receives the root as the result and the panel through the reference parameter;
    // content goes in the panel, the screen component on the root.
    GameObject* root = engine.CreateObject(name, &canvas);
    root->SetActive(false);
    root->AddComponent<RectTransform>()->Stretch();
    Image* fondo = Imagen(kFondo, root->transform(), Color::Hex(0x000000, 0.5f));
    // Negative insets push each edge outwards, here 2000 units beyond the canvas.
    Rt(&fondo->gameObject()).Stretch(-kDesborde, -kDesborde, -kDesborde, -kDesborde);
    Image* caja = Imagen(kPanel, root->transform(), kBlanco, kRadioPanel);
    Rt(&caja->gameObject()).Place(kCentro, {kAnchoPanel, altoPanel});
    panel = &caja->transform();
    // The entrance reads its resting values from these two objects when it wakes, so the dim's
    // opacity and the panel's position have to be final before the root is first shown.
    auto* entrada = root->AddComponent<PanelEntrance>();
    entrada->backdrop = fondo;
    entrada->panel = caja->gameObject().GetComponent<RectTransform>();
    return root;
  }

  // A label at the left and its figure at the right.
  Text* Fila(const std::string& name, Transform& panel, const std::string& clave, float y, const std::string& campo,
             bool destacada) const {
    // The name must begin with a four-letter prefix, as in "filaPuntos", because substr(4) turns
    // it into "lblPuntos"; a name shorter than four characters would throw. The label takes 480 of
    // the 792 units and the figure 300, leaving 12 between them.
    GameObject* fila = Nodo(name, panel);
    Rt(fila).Place(kArriba, {792, 96}, {0, y});
    Text* label = Etiqueta("lbl" + name.substr(4), fila->transform(), Texto(clave), 44, destacada, kTextoPanel,
                           TextAlign::MiddleLeft);
    Rt(&label->gameObject()).Place({0, 0.5f}, {480, 96});
    Text* cifra = Etiqueta(campo, fila->transform(), "0", 64, true, kTextoPanel, TextAlign::MiddleRight);
    Rt(&cifra->gameObject()).Place({1, 0.5f}, {300, 96});
    return cifra;
  }
};

template <class S, class M>
void AlPulsar(Button* button, S* screen, M method) {
  // The handler keeps a Ref instead of the raw pointer, so a press that arrives after the screen
  // is gone finds null and does nothing.
  Ref<S> target = screen;
  button->onClick.Subscribe([target, method] {
    if (S* s = target.get()) (s->*method)();
  });
}

}  // namespace

UIGameOver* BuildGameOverScreen(Engine& engine, Transform& canvas) {
  const Constructor c{engine};
  Transform* panel = nullptr;
  // The panel's 1320 units are shared by content placed from the top, which ends at 956 with the
  // record badge, and buttons placed from the bottom, whose upper edge is 312 up, or 1008 from the
  // top. Anything added between them has 52 units.
  GameObject* root = c.Pantalla(kGameOverUI, canvas, 1320, panel);
  auto* screen = root->AddComponent<UIGameOver>();

  Text* titulo = c.Etiqueta("txtTitulo", *panel, c.Texto("GameOver.Titulo"), 80, true, kTextoPanel);
  Constructor::Rt(&titulo->gameObject()).Place(kArriba, {840, 120}, {0, -kMargen});

  GameObject* fila = c.Nodo("Estrellas", *panel);
  Constructor::Rt(fila).Place(kArriba, {840, 220}, {0, -192});
  const SpritePtr llena = engine.resources().LoadSprite(kSpriteEstrella);
  const SpritePtr vacia = engine.resources().LoadSprite(kSpriteEstrellaVacia);
  // Pointers to the three fields let one loop fill them in order, so index 0 must stay Estrella1.
  Ref<GameObject>* campos[3] = {&screen->Estrella1, &screen->Estrella2, &screen->Estrella3};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    // The middle star sits a little higher and larger, as on a podium.
    const float lado = i == 1 ? 220.f : 200.f;
    Image* hueco = c.Picture("EstrellaVacia" + n, fila->transform(), vacia, kEstrellaVaciaSolida);
    // The stars are centred at -240, 0 and 240. Their lower edges line up: 0 - 220 for the middle
    // one and -20 - 200 for the others both give -220, the height of the row.
    Constructor::Rt(&hueco->gameObject()).Place(kArriba, {lado, lado}, {(i - 1) * 240.f, i == 1 ? 0.f : -20.f});
    // The full star is a child of the empty one and stretches over it, so it takes its size and
    // place from there, and the empty star stays visible until the full one is activated.
    Image* estrella = c.Picture("Estrella" + n, hueco->transform(), llena, kOro);
    Constructor::Rt(&estrella->gameObject()).Stretch();
    estrella->gameObject().AddComponent<PopIn>();
    // Left inactive so that showing the star later is what triggers PopIn::OnEnable.
    estrella->gameObject().SetActive(false);
    *campos[i] = &estrella->gameObject();
  }

  // The rows are 96 high and 96 apart, so they touch without overlapping: -440, -536, -632, ending
  // at -728. The separator sits at -732 and the total starts below it at -740.
  screen->txtPuntos = c.Fila("filaPuntos", *panel, "GameOver.Puntos", -440, "txtPuntos", false);
  screen->txtBonus = c.Fila("filaBonus", *panel, "GameOver.Bonus", -536, "txtBonus", false);
  screen->txtTiempo = c.Fila("filaTiempo", *panel, "GameOver.Tiempo", -632, "txtTiempo", false);
  Image* linea = c.Imagen("Separador", *panel, kLinea);
  Constructor::Rt(&linea->gameObject()).Place(kArriba, {792, 4}, {0, -732});
  screen->txtTotal = c.Fila("filaTotal", *panel, "GameOver.Total", -740, "txtTotal", true);

  Image* record = c.Imagen("NuevoRecord", *panel, kOro, 48);
  Constructor::Rt(&record->gameObject()).Place(kArriba, {520, 96}, {0, -860});
  Text* recordTexto = c.Etiqueta("Texto", record->transform(), c.Texto("GameOver.NuevoRecord"), 44, true, kTextoPanel);
  Constructor::Rt(&recordTexto->gameObject()).Stretch();
  // Hidden by default, so the badge appears only if something activates it through the NuevoRecord
  // field.
  record->gameObject().SetActive(false);
  screen->NuevoRecord = &record->gameObject();

  // The offset is 48 + 120 + 24 = 192: the bottom margin, the lower row of buttons and a gap.
  Button* siguiente = c.Pildora("btnSiguiente", *panel, "GameOver.Siguiente", true, kAbajo, {840, kAltoBoton},
                                {0, kMargen + kAltoBoton + 24});
  siguiente->gameObject().SetActive(false);  // until the result says there is a next level
  screen->btnSiguiente = siguiente;
  // Two buttons of 408 centred at -216 and 216 leave 24 between them and span 840, the same width
  // as the button above.
  Button* reintentar = c.Pildora("btnReintentar", *panel, "GameOver.Reintentar", false, kAbajo, {408, kAltoBoton},
                                 {-216, kMargen});
  Button* menu = c.Pildora("btnMenu", *panel, "GameOver.Menu", false, kAbajo, {408, kAltoBoton}, {216, kMargen});
  AlPulsar(siguiente, screen, &UIGameOver::Siguiente);
  AlPulsar(reintentar, screen, &UIGameOver::Reintentar);
  AlPulsar(menu, screen, &UIGameOver::MenuPrincipal);
  return screen;
}

UIGameOverVs* BuildGameOverVsScreen(Engine& engine, Transform& canvas) {
  const Constructor c{engine};
  Transform* panel = nullptr;
  // This root has the same object name as the other end screen, so a search by name cannot tell
  // which of the two it found.
  GameObject* root = c.Pantalla(kGameOverUI, canvas, 1040, panel);
  auto* screen = root->AddComponent<UIGameOverVs>();
  screen->Win = engine.resources().LoadSprite(kSpriteWin);
  screen->Loose = engine.resources().LoadSprite(kSpriteLoose);

  // Starts empty; the field is kept so that the result can be written in it later.
  screen->txtWin = c.Etiqueta("txtWin", *panel, "", 96, true, kTextoPanel);
  Constructor::Rt(&screen->txtWin->gameObject()).Place(kArriba, {840, 140}, {0, -kMargen});

  const Color colores[2] = {kAzul, kRojo};
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i + 1);
    GameObject* columna = c.Nodo("Jugador" + n, *panel);
    // Index 0 is the left column and player 1, index 1 the right column and player 2; the colours
    // and the fields below follow the same order.
    Constructor::Rt(columna).Place(kArriba, {400, 420}, {i == 0 ? -220.f : 220.f, -236});
    // Tinted in the player's colour only while no picture is set.
    Image* retrato = c.Picture("Player" + n, columna->transform(), nullptr, colores[i]);
    Constructor::Rt(&retrato->gameObject()).Place(kArriba, {280, 280});
    // The number beside the colour, so the players are never told apart by colour alone.
    Image* insignia = c.Imagen("Insignia" + n, columna->transform(), colores[i], 48);
    // The portrait reaches from -140 to 140, so the badge is centred on its left edge. It ends at
    // -296, just above the score at -300.
    Constructor::Rt(&insignia->gameObject()).Place(kArriba, {96, 96}, {-140, -200});
    Text* numero = c.Etiqueta("Numero", insignia->transform(), n, 64, true, kBlanco);
    Constructor::Rt(&numero->gameObject()).Stretch();
    Text* score = c.Etiqueta("txtScore" + n, columna->transform(), "0", 64, true, kTextoPanel);
    Constructor::Rt(&score->gameObject()).Place(kArriba, {400, 96}, {0, -300});
    (i == 0 ? screen->Player1 : screen->Player2) = retrato;
    (i == 0 ? screen->txtScore1 : screen->txtScore2) = score;
  }
  // Once a picture arrives it shows in its own colours.
  Image* p1 = screen->Player1.get();
  Image* p2 = screen->Player2.get();
  if (screen->Win || screen->Loose) p1->color = p2->color = kBlanco;

  Button* revancha = c.Pildora("btnRematch", *panel, "GameOverVs.Revancha", true, kAbajo, {840, kAltoBoton},
                               {0, kMargen + kAltoBoton + 24});
  Button* menu = c.Pildora("btnMenu", *panel, "GameOverVs.Menu", false, kAbajo, {408, kAltoBoton}, {-216, kMargen});
  Button* volver = c.Pildora("btnVolver", *panel, "GameOverVs.Volver", false, kAbajo, {408, kAltoBoton}, {216, kMargen});
  AlPulsar(revancha, screen, &UIGameOverVs::Rematch);
  AlPulsar(menu, screen, &UIGameOverVs::Home);
  AlPulsar(volver, screen, &UIGameOverVs::Volver);
  return screen;
}

UIPauseGame* BuildPauseScreen(Engine& engine, Transform& canvas) {
  const Constructor c{engine};
  Transform* panel = nullptr;
  // The buttons take the lowest 456 units of the 960 and the switches end 416 from the top, which
  // leaves 88 free between them.
  GameObject* root = c.Pantalla(kPausaUI, canvas, 960, panel);
  auto* screen = root->AddComponent<UIPauseGame>();

  Text* titulo = c.Etiqueta("txtTitulo", *panel, c.Texto("Pausa.Titulo"), 96, true, kTextoPanel);
  Constructor::Rt(&titulo->gameObject()).Place(kArriba, {840, 120}, {0, -kMargen});

  const char* nombres[2] = {"tglMusica", "tglSonido"};
  const char* claves[2] = {"Pausa.Musica", "Pausa.Sonido"};
  for (int i = 0; i < 2; ++i) {
    Image* baldosa = c.Imagen(nombres[i], *panel, kSecundario, 32);
    // Tiles of 400 centred at -210 and 210 leave a gap of 20.
    Constructor::Rt(&baldosa->gameObject()).Place(kArriba, {400, 200}, {i == 0 ? -210.f : 210.f, -216});
    Text* label = c.Etiqueta("Texto", baldosa->transform(), c.Texto(claves[i]), 56, true, kTextoPanel);
    Constructor::Rt(&label->gameObject()).Stretch(16, 40, 16, 0);
    // A green bar under the label while the switch is on.
    Image* encendido = c.Imagen("On", baldosa->transform(), kVerde, 8);
    // The bar covers the band from 24 to 40 units above the tile's lower edge.
    Constructor::Rt(&encendido->gameObject()).Place(kAbajo, {200, 16}, {0, 24});
    // The Toggle sits on the tile itself, so the whole tile is the switch and the bar is only the
    // graphic that shows its state.
    auto* toggle = baldosa->gameObject().AddComponent<Toggle>();
    toggle->graphic = encendido;
    (i == 0 ? screen->BotonMusica : screen->BotonSonido) = toggle;
  }

  // Three full-width buttons stacked in steps of 144 from the bottom margin: the menu at 48, retry
  // at 192 and continue at 336.
  Button* continuar = c.Pildora("btnContinuar", *panel, "Pausa.Continuar", true, kAbajo, {840, kAltoBoton},
                                {0, kMargen + 2 * (kAltoBoton + 24)});
  Button* reintentar = c.Pildora("btnReintentar", *panel, "Pausa.Reintentar", false, kAbajo, {840, kAltoBoton},
                                 {0, kMargen + kAltoBoton + 24});
  Button* menu = c.Pildora("btnMenu", *panel, "Pausa.Menu", false, kAbajo, {840, kAltoBoton}, {0, kMargen});
  AlPulsar(continuar, screen, &UIPauseGame::Continuar);
  AlPulsar(reintentar, screen, &UIPauseGame::Reintentar);
  AlPulsar(menu, screen, &UIPauseGame::MenuPrincipal);
  // The toggles report their own taps to the screen (UIPauseGame listens to them).
  return screen;
}

// ---------------------------------------------------------------- motion

void PanelEntrance::Awake() {
  // Read before Apply first changes these values. Reading them again on a later showing could pick
  // up a half-faded backdrop or a displaced panel as the resting state.
  if (Image* b = backdrop.get()) alpha_ = b->color.a;
  if (RectTransform* p = panel.get()) restY_ = p->anchoredPosition.y;
  captured_ = true;
}

void PanelEntrance::OnEnable() {
  elapsed_ = 0;
  // Applied at once and not left to the next Update, so the screen is not seen in its final place
  // before the entrance begins.
  Apply(0);
}

void PanelEntrance::Update() {
  if (elapsed_ >= duration) return;
  elapsed_ += engine().time().unscaledDeltaTime();
  // The clamp makes the step that passes the end land exactly on 1, so opacity and position finish
  // at their resting values; after that Update returns early.
  Apply(duration > 0 ? Clamp01(elapsed_ / duration) : 1);
}

void PanelEntrance::Apply(float progress) {
  // Without the captured values this would write opacity 0 and a resting offset of 0 over the
  // layout.
  if (!captured_) return;
  // Ease out: quick at first, settling gently.
  const float t = 1 - (1 - progress) * (1 - progress);
  // At half the time t is 0.75: a resting opacity of 0.5 shows as 0.375, and with an offset of 40
  // the panel is still 10 units below its place.
  if (Image* b = backdrop.get()) b->color.a = alpha_ * t;
  if (RectTransform* p = panel.get()) p->anchoredPosition.y = restY_ - offset * (1 - t);
}

void PopIn::OnEnable() {
  elapsed_ = 0;
  // Zero scale from the first moment keeps the element from flashing at full size; each new
  // activation starts the pop again.
  transform().SetLocalScale({0, 0, 1});
}

void PopIn::Update() {
  if (elapsed_ >= duration) return;
  elapsed_ += engine().time().deltaTime();
  const float p = duration > 0 ? Clamp01(elapsed_ / duration) : 1;
  // Up to 120 % in the first 60 % of the time, then back to full size.
  constexpr float kPico = 0.6f;
  // With the default 0.2 seconds the scale is 0.6 at 0.06, 1.2 at 0.12, 1.1 at 0.16 and 1 at the
  // end. Both branches give 1.2 at the peak, so there is no jump.
  const float s = p < kPico ? 1.2f * (p / kPico) : 1.2f - 0.2f * ((p - kPico) / (1 - kPico));
  transform().SetLocalScale({s, s, 1});
}

}  // namespace memoria
