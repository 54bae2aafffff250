// "Menu": the title, the four ways to play, the row of round buttons (settings, achievements,
// share, more games) and every panel the main menu opens.
#include <fmt/format.h>

#include "common/Accessibility.h"
#include "common/SceneParam.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "menus/Logros.h"
#include "menus/MenuManager.h"
#include "menus/Prompts.h"
#include "menus/ScrollClip.h"
#include "menus/Settings.h"
#include "platform/services/Services.h"
#include "scenes/Announcer.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "services/SoundManager.h"
#include "stats/StatsScreen.h"
#include "ui/Locucion.h"

namespace memoria::scenes {
namespace {

// The scene parameter that reopens the settings when the menu is built again for a new look.
constexpr const char* kReopenSettings = "ajustes";

constexpr float kRow = ui::kButtonHeight + 24;

// Asks the speech service whether there is a voice the first time the settings open, not when
// the menu is built: asking connects to (and may start) the desktop's service.
class VozDisponible : public Component {
 public:
  std::function<void(const std::string& why)> sinVoz;
  void OnEnable() override {
    if (asked_) return;
    asked_ = true;
    if (const std::string why = ServicesOf(engine()).speech->Unavailable(); !why.empty() && sinVoz) sinVoz(why);
  }

 private:
  bool asked_ = false;
};
constexpr Color kOff = Color::Hex(0xB0BEC5);

ui::Spot BottomRow(int fromBottom, float width = 840) {
  return ui::At(ui::kBottom, {width, ui::kButtonHeight}, {0, ui::kMargin + fromBottom * kRow});
}

// A row of a panel: its caption at the left and a switch at the right.
ToggleButton* SwitchRow(Engine& engine, const ui::Kit& kit, Transform& panel, const std::string& name,
                        const std::string& key, float y, std::function<void()> action, GameObject** rowOut = nullptr) {
  GameObject* row = kit.Node(panel, name, ui::At(ui::kTop, {792, 140}, {0, y}));
  KeyLabel(kit, row->transform(), "lbl" + name, key, {ui::kTextButton, true, ui::kTextOnPanel, TextAlign::MiddleLeft},
           ui::At(ui::kLeft, {520, 140}));
  Image* knob = kit.Box(row->transform(), "Interruptor", ui::At(ui::kRight, {200, 120}), kOff, 60);
  auto* toggle = knob->gameObject().AddComponent<ToggleButton>();
  toggle->ImagenOn = engine.resources().LoadSprite("Sprites/InterruptorOn");
  toggle->ImagenOff = engine.resources().LoadSprite("Sprites/InterruptorOff");
  // Without the pictures the switch still reads by colour and by its word.
  toggle->usarColores = !toggle->ImagenOn;
  toggle->colorOn = toggle->ImagenOn ? Color::White() : ui::kSwitchOn;
  toggle->colorOff = toggle->ImagenOn ? Color::White() : kOff;
  if (toggle->ImagenOn) knob->color = Color::White(), knob->preserveAspect = true;
  auto* button = knob->gameObject().AddComponent<Button>();
  button->onClick.Subscribe(std::move(action));
  if (rowOut) *rowOut = row;
  return toggle;
}

// A language's row: one under the other in a portrait window, two to a line in a landscape one.
constexpr float kPasoIdioma = 164, kColumnaIdioma = 432;
ui::Spot FilaIdioma(int i, bool landscape) {
  return landscape ? ui::At(ui::kTop, {840, 140}, {(i % 2 == 0 ? -1.f : 1.f) * kColumnaIdioma, -static_cast<float>(i / 2) * kPasoIdioma})
                   : ui::At(ui::kTop, {840, 140}, {0, -static_cast<float>(i) * kPasoIdioma});
}

UIIdioma* BuildLanguagePanel(const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "PanelIdioma", 1480);
  // Landscape: the six languages in three lines of two.
  ui::ByShape(s.panel->gameObject(), ui::At(ui::kCentre, {ui::kPanelWidth, 1480}),
              ui::At(ui::kCentre, {2 * kColumnaIdioma + 840 + 2 * ui::kMargin, 200 + 3 * kPasoIdioma + ui::kMargin + kRow}));
  auto* panel = s.root->AddComponent<UIIdioma>();
  KeyLabel(kit, *s.panel, "txtTitulo", "Idioma.Titulo", ui::kTitleOnPanel, ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  GameObject* list = kit.Node(*s.panel, "Lista", ui::Fill(ui::kMargin, ui::kMargin + kRow, ui::kMargin, 200));
  panel->PanelContenedor = list;
  // The rows are made once: a change of shape moves them.
  ui::OnShapeChange(*list, [ref = Ref<GameObject>(list)](bool landscape) {
    GameObject* l = ref.get();
    if (!l) return;
    int i = 0;
    for (Transform* row : l->transform().children())
      if (auto* rect = row->gameObject().GetComponent<RectTransform>()) FilaIdioma(i++, landscape).ApplyTo(*rect);
  });
  KeyPill(kit, *s.panel, "btnCerrar", "Comun.Cerrar", ui::kPillSecondary, BottomRow(0),
          ui::Calls(panel, &UIIdioma::CloseSettingsIdioma));
  // One entry a row, in the order the languages are offered.
  auto index = std::make_shared<int>(0);
  panel->entryTemplate = [index](Engine& e, Transform& parent) -> GameObject* {
    const ui::Kit k = ScreenKit(e);
    const int i = (*index)++;
    Image* row = k.Box(parent, "Idioma", FilaIdioma(i, ui::IsLandscape(parent.gameObject())), ui::kSecondary, 70);
    auto* item = row->gameObject().AddComponent<ItemIdioma>();
    item->Flag = k.Picture(row->transform(), "Bandera", "", ui::At(ui::kLeft, {120, 84}, {40, 0}), ui::kPrimary);
    item->TextoIdioma = k.Label(row->transform(), "Texto", "", {ui::kTextButton, true, ui::kTextOnPanel, TextAlign::MiddleLeft},
                                ui::At(ui::kLeft, {520, 140}, {190, 0}));
    item->Selected = k.Picture(row->transform(), "Marca", "Sprites/Marca", ui::At(ui::kRight, {84, 84}, {-40, 0}), ui::kGreen);
    auto* button = row->gameObject().AddComponent<Button>();
    button->onClick.Subscribe(ui::Calls(item, &ItemIdioma::SetIdioma));
    return &row->gameObject();
  };
  return panel;
}

// The first-open age prompt: a slider from "--" to "65+" and an OK that waits for an age.
FirstOpenMenu* BuildAgePrompt(const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "PanelEdad", 860);
  auto* prompt = s.root->AddComponent<FirstOpenMenu>();
  // Room for a title of two lines ("How old are you?" wraps).
  KeyLabel(kit, *s.panel, "txtTitulo", "Edad.Titulo", ui::kTitleOnPanel, ui::At(ui::kTop, {840, 230}, {0, -ui::kMargin}));
  KeyLabel(kit, *s.panel, "txtTexto", "Edad.Texto", ui::kBodyOnPanel, ui::At(ui::kTop, {800, 100}, {0, -290}));
  prompt->AgeText = kit.Label(*s.panel, "AgeText", "--", {ui::kTextTitle, true, ui::kTextOnPanel}, ui::At(ui::kTop, {400, 130}, {0, -400}));
  Image* track = kit.Box(*s.panel, "AgeSlider", ui::At(ui::kTop, {760, 64}, {0, -560}), ui::kSecondary, 32);
  Image* fill = kit.Box(track->transform(), "Relleno", ui::Fill(0, 0, 0, 0), ui::kPrimary, 32);
  fill->raycastTarget = false;
  // A knob at the fill's end, so the bar reads as something to drag even before an age is picked.
  Image* knob = kit.Box(fill->transform(), "Asa", ui::At({1, 0.5f}, {96, 96}, {48, 0}), ui::kPrimary, 48);
  knob->raycastTarget = false;
  Image* dot = kit.Box(knob->transform(), "Centro", ui::At(ui::kCentre, {40, 40}), ui::kPanel, 20);
  dot->raycastTarget = false;
  auto* slider = track->gameObject().AddComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 65;
  slider->wholeNumbers = true;
  slider->fillRect = fill->gameObject().GetComponent<RectTransform>();
  slider->onValueChanged.Subscribe([target = Ref<FirstOpenMenu>(prompt)](float) {
    if (FirstOpenMenu* p = target.get()) p->UpdateAgeText();
  });
  prompt->AgeSlider = slider;
  prompt->OKButton = KeyPill(kit, *s.panel, "OKButton", "Comun.Aceptar", ui::kPillPrimary, BottomRow(0),
                             ui::Calls(prompt, &FirstOpenMenu::Aceptar));
  return prompt;
}

// The settings in a landscape window: the switches in two columns of three, the two pills side
// by side under them.
constexpr float kAjustesAlto = 1680, kAjustesAnchoApaisado = 1760, kAjustesAltoApaisado = 940;

// Moves a part of the settings into its column of the landscape panel: `column` -1 or +1, and
// for a switch row its place down the column.
void EnColumna(GameObject& node, float column, float y = 0) {
  auto* rect = node.GetComponent<RectTransform>();
  ui::Spot portrait = ui::At(rect->anchorMin, rect->sizeDelta, rect->anchoredPosition);
  ui::Spot landscape = portrait;
  landscape.offset.x += column * kAjustesAnchoApaisado / 4;
  if (y != 0) landscape.offset.y = y;
  else if (portrait.anchor.y == 0) landscape.offset.y = ui::kMargin;  // both pills on the bottom row
  ui::ByShape(node, portrait, landscape);
}

SettingsManager* BuildSettings(Engine& engine, const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "MenuConfiguracion", kAjustesAlto);
  ui::ByShape(s.panel->gameObject(), ui::At(ui::kCentre, {ui::kPanelWidth, kAjustesAlto}),
              ui::At(ui::kCentre, {kAjustesAnchoApaisado, kAjustesAltoApaisado}));
  auto* settings = s.root->AddComponent<SettingsManager>();
  KeyLabel(kit, *s.panel, "txtTitulo", "Ajustes.Titulo", ui::kTitleOnPanel, ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  settings->BotonMusica = SwitchRow(engine, kit, *s.panel, "Musica", "Ajustes.Musica", -210,
                                    ui::Calls(settings, &SettingsManager::ToggleMusica));
  settings->BotonSonido = SwitchRow(engine, kit, *s.panel, "Sonido", "Ajustes.Sonido", -370,
                                    ui::Calls(settings, &SettingsManager::ToggleSonido));
  GameObject* gplay = nullptr;
  settings->BotonGPlay = SwitchRow(engine, kit, *s.panel, "Cuenta", "Ajustes.Cuenta", -530,
                                   ui::Calls(settings, &SettingsManager::ToggleGPlay), &gplay);
  gplay->SetActive(false);  // shown when the panel first opens
  settings->GPlayGroup = gplay;
  // Large cards (the accessibility setting): the size screens then offer only large boards.
  auto grandes = std::make_shared<Ref<ToggleButton>>();
  *grandes = SwitchRow(engine, kit, *s.panel, "CartasGrandes", "Ajustes.CartasGrandes", -690, [grandes, &engine] {
    const bool on = engine.prefs().GetInt(Accessibility::kCartasGrandes, 0) != 1;
    engine.prefs().SetInt(Accessibility::kCartasGrandes, on ? 1 : 0);
    engine.prefs().Save();
    if (ToggleButton* t = grandes->get()) t->SetValor(on);
  });
  (*grandes)->SetValor(engine.prefs().GetInt(Accessibility::kCartasGrandes, 0) == 1);
  // High contrast: the screens built from now on take the look (the menu is built again at once).
  auto contraste = std::make_shared<Ref<ToggleButton>>();
  *contraste = SwitchRow(engine, kit, *s.panel, "AltoContraste", "Ajustes.AltoContraste", -850, [contraste, &engine] {
    const bool on = engine.prefs().GetInt(Accessibility::kAltoContraste, 0) != 1;
    engine.prefs().SetInt(Accessibility::kAltoContraste, on ? 1 : 0);
    engine.prefs().Save();
    if (ToggleButton* t = contraste->get()) t->SetValor(on);
    // The menu is built again in the new look, with the settings open where the player was.
    SceneParam::Set(engine, kReopenSettings, "1");
    engine.scenes().LoadScene(engine.scenes().activeSceneName());
  });
  (*contraste)->SetValor(engine.prefs().GetInt(Accessibility::kAltoContraste, 0) == 1);
  // Speech: greyed, with the reason under it, when the desktop has no voice.
  auto voz = std::make_shared<Ref<ToggleButton>>();
  GameObject* filaVoz = nullptr;
  *voz = SwitchRow(engine, kit, *s.panel, "Voz", "Ajustes.Voz", -1010, [voz, &engine] {
    const bool on = engine.prefs().GetInt(Announcer::kPrefVoz, 0) != 1;
    engine.prefs().SetInt(Announcer::kPrefVoz, on ? 1 : 0);
    engine.prefs().Save();
    if (ToggleButton* t = voz->get()) t->SetValor(on);
  }, &filaVoz);
  (*voz)->SetValor(engine.prefs().GetInt(Announcer::kPrefVoz, 0) == 1);
  // The player reads a short line in their language; the service's own words go to the log.
  filaVoz->AddComponent<VozDisponible>()->sinVoz = [voz, kit, fila = Ref<GameObject>(filaVoz), &engine](const std::string& why) {
    engine.log().Infof("Sin voz: {}", why);
    ToggleButton* t = voz->get();
    GameObject* row = fila.get();
    if (!t || !row) return;
    t->gameObject().GetComponent<Button>()->interactable = false;
    t->gameObject().GetComponent<Image>()->color = Color::Hex(0xFFFFFF, 0.4f);
    KeyLabel(kit, row->transform(), "txtSinVoz", "Ajustes.SinVoz", {ui::kTextSmall, false, ui::kTextOnPanel, TextAlign::MiddleLeft},
             ui::At(ui::kLeft, {600, 44}, {0, -80}));
  };
  Button* lang = KeyPill(kit, *s.panel, "btnIdioma", "Ajustes.Idioma", ui::kPillSecondary, BottomRow(1),
                         ui::Calls(settings, &SettingsManager::ShowIdioma));
  settings->iconoImagen = kit.Picture(lang->transform(), "Bandera", "", ui::At(ui::kLeft, {96, 64}, {40, 0}), ui::kPrimary);
  Button* cerrar = KeyPill(kit, *s.panel, "btnCerrar", "Comun.Cerrar", ui::kPillPrimary, BottomRow(0),
                           ui::Calls(settings, &SettingsManager::CloseSettings));
  // Landscape: sound and account on the left, what helps to see and hear on the right.
  const std::pair<const char*, float> filas[] = {{"Musica", -1}, {"Sonido", -1}, {"Cuenta", -1},
                                                 {"CartasGrandes", 1}, {"AltoContraste", 1}, {"Voz", 1}};
  for (int i = 0; i < 6; ++i)
    if (Transform* fila = s.panel->Find(filas[i].first)) EnColumna(fila->gameObject(), filas[i].second, -210.f - (i % 3) * 160.f);
  EnColumna(lang->gameObject(), -1);
  EnColumna(cerrar->gameObject(), 1);
  return settings;
}

UIRateApp* BuildRate(Engine& engine, const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "PanelRate", 940);
  auto* rate = s.root->AddComponent<UIRateApp>();
  // Room for a title of two lines ("¿Te gusta Memoria?" wraps), the text under it.
  KeyLabel(kit, *s.panel, "txtTitulo", "Rate.Titulo", ui::kTitleOnPanel, ui::At(ui::kTop, {840, 230}, {0, -ui::kMargin}));
  KeyLabel(kit, *s.panel, "txtTexto", "Rate.Texto", ui::kBodyOnPanel, ui::At(ui::kTop, {800, 130}, {0, -290}));
  GameObject* row = kit.Node(*s.panel, "Estrellas", ui::At(ui::kTop, {800, 140}, {0, -440}));
  auto* stars = row->AddComponent<RateStars>();
  const SpritePtr on = engine.resources().LoadSprite("Sprites/Estrella");
  const SpritePtr off = engine.resources().LoadSprite("Sprites/EstrellaVaciaPanel");
  for (int i = 0; i < 5; ++i) {
    Image* star = kit.Box(row->transform(), "Estrella" + std::to_string(i + 1), ui::At(ui::kCentre, {128, 128}, {(i - 2) * 150.f, 0}),
                          on ? Color::White() : ui::kStarEmptyOnPanel, on ? 0 : 64);
    star->preserveAspect = true;
    auto* toggle = star->gameObject().AddComponent<ToggleButton>();
    toggle->ImagenOn = on;
    toggle->ImagenOff = off;
    toggle->usarColores = !on;
    toggle->colorOn = ui::kStarGold;
    toggle->colorOff = ui::kStarEmptyOnPanel;
    stars->Estrellas.push_back(toggle);
    Ref<RateStars> self = stars;
    star->gameObject().AddComponent<Button>()->onClick.Subscribe([self, i] {
      if (self) self->SetValor(i + 1);
    });
  }
  stars->BotonEnviar = KeyPill(kit, *s.panel, "btnRateNow", "Rate.Ahora", ui::kPillPrimary, BottomRow(1),
                               ui::Calls(rate, &UIRateApp::RateNow));
  Button* later = KeyPill(kit, *s.panel, "btnRateLater", "Rate.Luego", ui::kPillSecondary,
                          ui::At(ui::kBottom, {408, ui::kButtonHeight}, {-216, ui::kMargin}), ui::Calls(rate, &UIRateApp::RateLater));
  rate->btnLater = later->gameObject().GetComponent<RectTransform>();
  Button* never = KeyPill(kit, *s.panel, "btnDontRate", "Rate.Nunca", ui::kPillSecondary,
                          ui::At(ui::kBottom, {408, ui::kButtonHeight}, {216, ui::kMargin}), ui::Calls(rate, &UIRateApp::DontRate));
  rate->btnDontRate = &never->gameObject();
  rate->setDontRate(false);
  return rate;
}

MenuMoreGames* BuildMoreGames(const ui::Kit& kit, Transform& canvas, const std::vector<SpritePtr>& icons) {
  ui::PanelScreen s = kit.Screen(canvas, "MasJuegos", 1000);
  auto* more = s.root->AddComponent<MenuMoreGames>();
  KeyLabel(kit, *s.panel, "txtTitulo", "MasJuegos.Titulo", ui::kTitleOnPanel, ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  more->icono = kit.Picture(*s.panel, "promIcon", icons.empty() ? nullptr : icons[0], ui::At(ui::kTop, {320, 320}, {0, -200}), ui::kPrimary);
  more->iconos = icons;
  KeyLabel(kit, *s.panel, "txtTexto", "MasJuegos.Texto", ui::kBodyOnPanel, ui::At(ui::kTop, {800, 120}, {0, -540}));
  KeyPill(kit, *s.panel, "btnJugar", "MasJuegos.Jugar", ui::kPillPrimary, BottomRow(1), ui::Calls(more, &MenuMoreGames::LoadMasJuegos));
  KeyPill(kit, *s.panel, "btnCerrar", "Comun.Cerrar", ui::kPillSecondary, BottomRow(0), ui::Calls(more, &MenuMoreGames::Close));
  return more;
}

// The list's frame holds six whole rows (a row cut by the frame is hidden) and rests on a row.
constexpr float kAltoLogros = 1760, kArribaVistaLogros = 290;
constexpr float kPasoLogro = (kAltoLogros - kArribaVistaLogros - (ui::kMargin + kRow)) / 6;  // a row with the gap under it

// In a landscape window: the title, the count and Close along the top, and under them the list
// in two columns, three rows of them in view.
constexpr float kAnchoLogrosApaisado = 1800, kArribaVistaApaisada = 200;
constexpr float kAltoLogrosApaisado = kArribaVistaApaisada + 3 * kPasoLogro + ui::kMargin;
constexpr float kColumnaLogro = 432;  // a row's centre from the list's, in the landscape list

UILogros* BuildAchievements(const ui::Kit& kit, Transform& canvas) {
  ui::PanelScreen s = kit.Screen(canvas, "Logros", kAltoLogros);
  ui::ByShape(s.panel->gameObject(), ui::At(ui::kCentre, {ui::kPanelWidth, kAltoLogros}),
              ui::At(ui::kCentre, {kAnchoLogrosApaisado, kAltoLogrosApaisado}));
  auto* logros = s.root->AddComponent<UILogros>();
  const float izquierda = -kAnchoLogrosApaisado / 4, derecha = kAnchoLogrosApaisado / 4;
  const ui::Spot titulo = ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin});
  Text* txtTitulo = KeyLabel(kit, *s.panel, "txtTitulo", "Logros.Titulo", ui::kTitleOnPanel, titulo);
  ui::ByShape(txtTitulo->gameObject(), titulo, ui::At(ui::kTop, {840, 130}, {izquierda, -ui::kMargin}));
  const ui::Spot resumen = ui::At(ui::kTop, {840, 80}, {0, -180});
  logros->txtResumen = kit.Label(*s.panel, "txtResumen", "0/14", ui::kFigureOnPanel, resumen);
  ui::ByShape(logros->txtResumen->gameObject(), resumen, ui::At(ui::kTop, {400, 80}, {derecha - 200, -ui::kMargin - 25}));
  const float abajoApaisada = kAltoLogrosApaisado - kArribaVistaApaisada - 3 * kPasoLogro;
  GameObject* view = kit.Node(*s.panel, "Vista", ui::Fill(ui::kMargin, ui::kMargin + kRow, ui::kMargin, kArribaVistaLogros));
  ui::ByShape(*view, ui::Fill(ui::kMargin, ui::kMargin + kRow, ui::kMargin, kArribaVistaLogros),
              ui::Fill(ui::kMargin, abajoApaisada, ui::kMargin, kArribaVistaApaisada));
  auto* scroll = view->AddComponent<ScrollRect>();
  view->AddComponent<ScrollClip>()->paso = kPasoLogro;
  view->AddComponent<Image>()->color = Color::Hex(0xFFFFFF, 0);  // takes the drags and the wheel
  GameObject* list = kit.Node(view->transform(), "Lista", ui::At(ui::kTop, {840, 14 * kPasoLogro}));
  ui::ByShape(*list, ui::At(ui::kTop, {840, 14 * kPasoLogro}), ui::At(ui::kTop, {2 * kColumnaLogro + 840, 7 * kPasoLogro}));
  scroll->content = list->GetComponent<RectTransform>();
  logros->Lista = list;
  logros->fila = [](Engine& e, Transform& parent, const FilaLogro& fila, int index) {
    const ui::Kit k = ScreenKit(e);
    const bool unlocked = fila.estado == EstadoLogro::Desbloqueado;
    // Side by side in a landscape list, one under the other in a portrait one.
    const Vec2 at = ui::IsLandscape(parent.gameObject())
                        ? Vec2{(index % 2 == 0 ? -1.f : 1.f) * kColumnaLogro, -static_cast<float>(index / 2) * kPasoLogro}
                        : Vec2{0, -static_cast<float>(index) * kPasoLogro};
    Image* row = k.Box(parent, "Logro_" + fila.key, ui::At(ui::kTop, {840, kPasoLogro - 16}, at),
                       unlocked ? Color::Hex(0xE8F5E9) : ui::kSecondary, 32);
    // Each row takes the keyboard's focus (and the voice says it): the arrows walk down the
    // list and scroll it, where Close alone could not.
    row->gameObject().AddComponent<Selectable>();
    k.Picture(row->transform(), "Icono", unlocked ? "Sprites/Estrella" : "Sprites/IconoCandado", ui::At(ui::kLeft, {96, 96}, {24, 0}),
              unlocked ? ui::kStarGold : ui::kPanelLine);
    // Name, two lines of description and the state each on a band of their own: a long
    // description ("Termina un nivel de la escalera.") never runs under a state of two words.
    k.Label(row->transform(), "Nombre", fila.nombre, {ui::kTextBody, true, ui::kTextOnPanel, TextAlign::MiddleLeft},
            ui::At({0, 1}, {680, 56}, {140, -8}));
    k.Label(row->transform(), "Descripcion", fila.descripcion, {ui::kTextSmall, false, ui::kTextOnPanel, TextAlign::UpperLeft},
            ui::At({0, 1}, {680, 82}, {140, -66}));
    std::string estado;
    if (unlocked) estado = fila.fecha.empty() ? k.T("Logros.Desbloqueado") : fila.fecha;
    else if (fila.total > 0) estado = std::to_string(fila.pasos) + "/" + std::to_string(fila.total);
    else estado = k.T(fila.estado == EstadoLogro::Revelado ? "Logros.Pendiente" : "Logros.Bloqueado");
    k.Label(row->transform(), "Estado", estado, {ui::kTextSmall, true, ui::kTextOnPanel, TextAlign::MiddleRight},
            ui::At({1, 0}, {680, 40}, {-20, 6}));
    // The voice says the state in words: the lock or the star, and "3 of 10" for "3/10". A
    // hidden one's "???" is left out; its description says it is a secret.
    std::string dicho;
    if (unlocked) dicho = fila.fecha.empty() ? k.T("Logros.Desbloqueado") : k.T("Voz.DesbloqueadoEl") + " " + fila.fecha;
    else dicho = k.T(fila.estado == EstadoLogro::Revelado ? "Logros.Pendiente" : "Logros.Bloqueado");
    if (!unlocked && fila.total > 0) dicho += fmt::format(", {} {} {}", fila.pasos, k.T("Voz.De"), fila.total);
    const bool oculto = fila.estado == EstadoLogro::Bloqueado && fila.nombre == "???";
    row->gameObject().AddComponent<ui::Locucion>()->texto =
        oculto ? fmt::format("{}. {}", fila.descripcion, dicho) : fmt::format("{}. {}. {}", fila.nombre, fila.descripcion, dicho);
  };
  Button* cerrar = KeyPill(kit, *s.panel, "btnCerrar", "Comun.Cerrar", ui::kPillPrimary, BottomRow(0), ui::Calls(logros, &UILogros::Close));
  ui::ByShape(cerrar->gameObject(), BottomRow(0), ui::At(ui::kTop, {400, ui::kButtonHeight}, {derecha + 210, -ui::kMargin - 5}));
  // The rows are placed when they are made: a change of shape while the list is open makes them again.
  ui::OnShapeChange(*s.root, [ref = Ref<UILogros>(logros)](bool) {
    if (UILogros* l = ref.get(); l && l->gameObject().activeInHierarchy()) l->Refresh();
  });
  return logros;
}

}  // namespace

void BuildMenu(Engine& engine) {
  const ui::Kit kit = ScreenKit(engine);
  // Landscape: the title and the round buttons in the left half, the four modes in the right.
  Transform& canvas = BuildMenuFrame(engine, kit, true);
  constexpr float kLeft = -470, kRight = 440;
  auto* menu = engine.CreateObject("MenuManager")->AddComponent<MenuManager>();

  const ui::Spot titulo = ui::At(ui::kTop, {960, 220}, {0, -200}), subtitulo = ui::At(ui::kTop, {960, 80}, {0, -420});
  Text* title = KeyLabel(kit, canvas, "Titulo", "Menu.Titulo", {150, true, ui::kTextOnBackground}, titulo);
  ui::ByShape(title->gameObject(), titulo, ui::At(ui::kCentre, {880, 220}, {kLeft, 250}));
  Text* subtitle = KeyLabel(kit, canvas, "Subtitulo", "Menu.Subtitulo", {ui::kTextBody, false, ui::kCaptionOnBackground}, subtitulo);
  ui::ByShape(subtitle->gameObject(), subtitulo, ui::At(ui::kCentre, {880, 80}, {kLeft, 90}));
  struct Mode {
    const char* name;
    const char* key;
    Color fill, text;
    void (MenuManager::*action)();
  };
  const Mode modes[] = {
      {"btnJuegoRapido", "Menu.JuegoRapido", ui::kCoral, ui::kTextOnPanel, &MenuManager::LoadSceneGame},
      {"btnNiveles", "Menu.Niveles", ui::kGreenDeep, ui::kTextOnBackground, &MenuManager::LoadSceneGameNiveles},
      {"btnDosJugadores", "Menu.DosJugadores", ui::kVioletDeep, ui::kTextOnBackground, &MenuManager::LoadSceneGameVs},
      {"btnOnline", "Menu.Online", ui::kCyan, ui::kTextOnPanel, &MenuManager::LoadSceneGameOnline},
  };
  for (int i = 0; i < 4; ++i) {
    const Mode& m = modes[i];
    const ui::Spot lugar = ui::At(ui::kCentre, {840, 170}, {0, 180 - i * 210.f});
    Button* b = KeyPill(kit, canvas, m.name, m.key, {m.fill, m.text}, lugar, ui::Calls(menu, m.action));
    ui::ByShape(b->gameObject(), lugar, ui::At(ui::kCentre, {840, 170}, {kRight, 260 - i * 195.f}));
  }

  // The round buttons at the bottom.
  struct Round {
    const char* name;
    const char* icon;
    const char* caption;
    void (MenuManager::*action)();
  };
  const Round rounds[] = {{"btnAjustes", "Sprites/IconoAjustes", "Menu.Ajustes", &MenuManager::OpenSettings},
                          {"btnLogros", "Sprites/IconoLogros", "Menu.Logros", &MenuManager::LoadLogros},
                          {"btnCompartir", "Sprites/IconoCompartir", "Menu.Compartir", &MenuManager::Share},
                          {"btnMasJuegos", "Sprites/IconoMasJuegos", "Menu.MasJuegos", &MenuManager::OpenMoreGames}};
  for (int i = 0; i < 4; ++i) {
    const Round& r = rounds[i];
    const float x = (i - 1.5f) * 230;
    const ui::Spot lugar = ui::At(ui::kBottom, {160, 160}, {x, ui::kMargin + 90});
    Button* b = kit.IconButton(canvas, r.name, r.icon, lugar, ui::Calls(menu, r.action));
    ui::ByShape(b->gameObject(), lugar, ui::At(ui::kBottom, {160, 160}, {kLeft + x, ui::kMargin + 150}));
    const ui::Spot texto = ui::At(ui::kBottom, {220, 60}, {x, ui::kMargin + 20});
    Text* caption = KeyLabel(kit, canvas, std::string(r.name) + "_Texto", r.caption, ui::kCaption, texto);
    // The last one's caption moves under its button below and follows it from there.
    if (i != 3) ui::ByShape(caption->gameObject(), texto, ui::At(ui::kBottom, {220, 60}, {kLeft + x, ui::kMargin + 80}));
    if (i == 1) menu->BotonLogros = b;
    if (i == 3) {
      menu->botonMasJuegos = &b->gameObject();
      kit.Picture(b->transform(), "promIcon", "", ui::At({1, 1}, {64, 64}, {8, 8}));
    }
  }
  stats::BuildStatisticsButton(kit, canvas);
  // The caption follows its button when the promotion hides it.
  Text* masCaption = engine.Find("MainCanvas/btnMasJuegos_Texto")->GetComponent<Text>();
  masCaption->gameObject().transform().SetParent(&menu->botonMasJuegos->transform(), false);
  masCaption->gameObject().GetComponent<RectTransform>()->Place(ui::kBottom, {220, 60}, {0, -70});

  const ui::Spot avisoSpot = ui::At(ui::kBottom, {900, 120}, {0, ui::kMargin + 300});
  Image* aviso = kit.Box(canvas, "AvisoCompartido", avisoSpot, Color::Hex(0x263238, 0.9f), 60);
  ui::ByShape(aviso->gameObject(), avisoSpot, ui::At(ui::kBottom, {900, 120}, {kLeft, ui::kMargin + 360}));
  KeyLabel(kit, aviso->transform(), "Texto", "Menu.Copiado", {ui::kTextSmall, false, ui::kTextOnBackground}, ui::Fill(30, 0, 30, 0));
  aviso->gameObject().SetActive(false);
  menu->avisoCompartido = &aviso->gameObject();

  for (int i = 0; i < 3; ++i) menu->pormIcons.push_back(engine.resources().LoadSprite("Sprites/Promo" + std::to_string(i)));

  // Panels, in drawing order: later ones cover earlier ones.
  // Room for a title of two lines ("¿Salir del juego?" wraps) and air above the buttons.
  ui::PanelScreen salir = kit.Screen(canvas, "MenuSalir", 680);
  KeyLabel(kit, *salir.panel, "txtTitulo", "Salir.Titulo", ui::kTitleOnPanel, ui::At(ui::kTop, {840, 230}, {0, -ui::kMargin}));
  KeyPill(kit, *salir.panel, "btnSalir", "Salir.Si", ui::kPillPrimary, BottomRow(1), ui::Calls(menu, &MenuManager::SalirAplicacion));
  KeyPill(kit, *salir.panel, "btnQuedarse", "Salir.No", ui::kPillSecondary, BottomRow(0), ui::Calls(menu, &MenuManager::CerrarMenuSalir));
  menu->menuSalir = salir.root;

  menu->PopUpOnline = BuildOnlineInvitation(kit, canvas);
  menu->MoreGames = BuildMoreGames(kit, canvas, menu->pormIcons);
  menu->PanelLogros = BuildAchievements(kit, canvas);
  menu->PanelEdad = BuildAgePrompt(kit, canvas);
  SettingsManager* settings = BuildSettings(engine, kit, canvas);
  menu->menuConfiguracion = &settings->gameObject();
  if (SceneParam::Get(engine, kReopenSettings) == "1") {
    SceneParam::Set(engine, kReopenSettings, "");  // once: a later visit to the menu opens plain
    settings->gameObject().SetActive(true);
  }
  // Built after the settings, so it opens over them.
  UIIdioma* idioma = BuildLanguagePanel(kit, canvas);
  settings->uiIdioma = idioma;
  menu->PanelRateApp = BuildRate(engine, kit, canvas);
  menu->PanelIdioma = idioma;
  menu->PanelSinConexion = BuildNoInternet(kit, canvas);
  menu->panelEstadisticas = &stats::BuildStatisticsScreen(kit, canvas)->gameObject();
}

}  // namespace memoria::scenes
