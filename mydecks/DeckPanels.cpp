/*
 * Lets the player make, play, rename and delete decks of their own through four panels that share
 * one component. MostrarNuevo fills the folder slots, Importar turns the chosen folder into a deck
 * and swaps to the result panel, and MostrarMazo remembers the deck's key for the play, rename and
 * delete actions that follow. Changes to the deck list only set cambio_; Cerrar hides the panels
 * and then calls Cambiado once. Update collects the typed name while the rename panel is showing,
 * and BuildOwnDeckPanels creates the widgets and ties the buttons to these methods.
 */
#include "mydecks/DeckPanels.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "mydecks/OwnDeckContent.h"
#include "mydecks/OwnDecks.h"
#include "mydecks/Reasons.h"
#include "platform/services/Localization.h"
#include "platform/services/Services.h"
#include "ui/Kit.h"

namespace memoria::mydecks {
namespace fs = std::filesystem;

namespace {

// Refusals beyond this many are only counted: nine refused pictures give six lines and then "+3".
constexpr int kReasonLines = 6;
// The result panel: with the refusals listed under the title, and with the title alone.
constexpr float kAltoResultado = 1100;
// Room for the 200-high title and the Close button, with three margins and 40 to spare.
constexpr float kAltoResultadoSolo = ui::kMargin * 3 + 200 + ui::kButtonHeight + 40;

// A variable that is set but empty counts as unset. With neither one usable the path is empty, and
// PictureFolders then returns no folders.
fs::path PicturesRoot() {
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Pictures";
  return {};
}

// Tells whether a folder directly holds at least one regular file that isn't hidden; the file's
// type isn't checked, so a folder of text files counts too. A folder that can't be opened counts
// as empty, since the error code stops the loop instead of an exception.
bool HoldsFiles(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().filename().string().front() != '.') return true;
  return false;
}

std::string Lookup(Engine& engine, const std::string& key) {
  const auto& texts = ServicesOf(engine).localization;
  return texts ? texts->Text(key) : key;
}

void Show(const Ref<GameObject>& o, bool visible) {
  if (GameObject* g = o.get()) g->SetActive(visible);
}

// A name typed so far, less its last character (a whole UTF-8 sequence).
void DropLastCharacter(std::string& s) {
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    s.pop_back();
    // UTF-8 continuation bytes have the form 10xxxxxx, so popping goes on until a byte of another
    // form is gone. For "ñ" (C3 B1) B1 is removed first, then C3 ends the loop.
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

std::vector<fs::path> PictureFolders(std::size_t limit) {
  std::vector<fs::path> folders;
  const fs::path root = PicturesRoot();
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return folders;
  if (HoldsFiles(root)) folders.push_back(root);
  std::vector<fs::path> subfolders;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && it->path().filename().string().front() != '.' && HoldsFiles(it->path()))
      subfolders.push_back(it->path());
  // Directory iteration has no defined order; sorting keeps the slots the same from one opening to
  // the next.
  std::sort(subfolders.begin(), subfolders.end());
  folders.insert(folders.end(), subfolders.begin(), subfolders.end());
  // Cut only after sorting, with the root in front: for a limit of 6, a root with files and eight
  // subfolders leave the root and the first five names.
  if (folders.size() > limit) folders.resize(limit);
  return folders;
}

void OwnDeckPanels::Texto(const Ref<Text>& text, const std::string& value) {
  if (Text* t = text.get()) t->text = value;
}

void OwnDeckPanels::MostrarNuevo() {
  // Rebuilt at each opening. Slot i of carpetas stands for rutas_[i], and Importar(int) relies on
  // that pairing when a button is pressed.
  rutas_ = PictureFolders(kFolderSlots);
  for (std::size_t i = 0; i < carpetas.size(); ++i) {
    Button* b = carpetas[i].get();
    if (!b) continue;
    // Slots without a folder are hidden, so a shorter list leaves no stale names on show.
    b->gameObject().SetActive(i < rutas_.size());
    if (i >= rutas_.size()) continue;
    if (Transform* label = b->transform().Find("Texto"))
      if (Text* t = label->gameObject().GetComponent<Text>()) t->text = rutas_[i].filename().string();
  }
  // The hint appears in both cases: its first line depends on whether any folder was found, its
  // second gives the path that was searched.
  if (GameObject* hint = txtSinCarpetas ? &txtSinCarpetas->gameObject() : nullptr) {
    const std::string where = PicturesRoot().string();
    hint->SetActive(true);
    Texto(txtSinCarpetas, fmt::format("{}\n{}", Lookup(engine(), rutas_.empty() ? "MisDecks.SinImagenes" : "MisDecks.Elige"),
                                      where));
  }
  Show(nuevo, true);
}

void OwnDeckPanels::Importar(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= rutas_.size()) return;
  Importar(rutas_[static_cast<std::size_t>(slot)], rutas_[static_cast<std::size_t>(slot)].filename().string());
}

void OwnDeckPanels::Importar(const fs::path& folder, const std::string& name) {
  IImageCodec* codec = ImageCodecOf(engine());
  ImportResult result;
  if (codec) {
    result = OwnDecksOf(engine()).Import(folder, name, *codec);
  } else {
    // Without a codec nothing is imported, but an error is still set so that the player gets the
    // result panel with a reason.
    result.error = ImportError::WriteFailed;
    engine().log().Error("Sin biblioteca de imágenes: no se pueden importar mazos");
  }
  std::string title;
  if (result.error == ImportError::None) {
    title = fmt::format("{}: {}\n{} {}", Lookup(engine(), "MisDecks.Hecho"), OwnDecksOf(engine()).Find(result.key)->name,
                        result.accepted(), Lookup(engine(), "MisDecks.Imagenes"));
    engine().log().Infof("Mazo propio '{}' con {} imágenes", result.key, result.accepted());
    // Only noted here; the screen is told when the result panel is closed.
    cambio_ = true;
  } else {
    title = Lookup(engine(), ErrorKey(result.error));
    // For a deck that already exists, the title also names the existing one.
    if (result.error == ImportError::AlreadyThere) title += ": " + result.existing;
  }
  std::string reasons;
  int lines = 0, hidden = 0;
  for (const auto& p : result.pictures) {
    if (p.verdict == Verdict::Accepted) continue;
    // Keeps looping past the limit, because the remaining refusals still have to be counted for
    // the "+N" line.
    if (lines >= kReasonLines) {
      ++hidden;
      continue;
    }
    reasons += fmt::format("{}{}: {}", lines ? "\n" : "", p.file, Lookup(engine(), VerdictKey(p.verdict)));
    if (!p.other.empty()) reasons += " (" + p.other + ")";
    ++lines;
  }
  if (hidden) reasons += fmt::format("\n+{}", hidden);
  Texto(txtResultado, title);
  Texto(txtMotivos, reasons);
  // Without refusals to list the panel holds the title and Close only: no empty band between.
  if (GameObject* r = resultado.get())
    if (Transform* panel = r->transform().Find("Panel"))
      if (auto* rect = panel->gameObject().GetComponent<RectTransform>())
        rect->sizeDelta.y = reasons.empty() ? kAltoResultadoSolo : kAltoResultado;
  Show(nuevo, false);
  Show(resultado, true);
}

void OwnDeckPanels::MostrarMazo(const std::string& key) {
  const auto deck = OwnDecksOf(engine()).Find(key);
  if (!deck) return;
  key_ = key;
  // A delete question left unanswered at an earlier closing must not carry over to this deck, so
  // both the flag and the button's label are reset.
  confirmarBorrado_ = false;
  Texto(txtNombre, fmt::format("{}\n{} {}", deck->name, deck->pictures, Lookup(engine(), "MisDecks.Imagenes")));
  Texto(txtBorrar, Lookup(engine(), "MisDecks.Borrar"));
  Show(mazo, true);
}

void OwnDeckPanels::JugarMazo() {
  if (key_.empty()) return;
  // A copy, so the string handed to the callback stays unchanged even if the callback leads to
  // key_ being changed.
  const std::string key = key_;
  Show(mazo, false);
  if (Jugar) Jugar(key);
}

// Asked twice: the first press turns the button into the question.
void OwnDeckPanels::Borrar() {
  if (key_.empty()) return;
  if (!confirmarBorrado_) {
    confirmarBorrado_ = true;
    Texto(txtBorrar, Lookup(engine(), "MisDecks.BorrarSeguro"));
    return;
  }
  // A failed deletion is only logged; the panel closes and the list is refreshed either way.
  if (const std::string e = OwnDecksOf(engine()).Delete(key_); !e.empty()) engine().log().Warningf("No se pudo borrar el mazo: {}", e);
  key_.clear();
  cambio_ = true;
  Cerrar();
}

void OwnDeckPanels::MostrarRenombrar() {
  const auto deck = OwnDecksOf(engine()).Find(key_);
  if (!deck) return;
  entrada_ = deck->name;
  // The bar is a drawn cursor. It is added to the label only and never becomes part of entrada_,
  // which is what gets saved.
  Texto(txtEntrada, entrada_ + "|");
  Show(mazo, false);
  Show(renombrar, true);
}

void OwnDeckPanels::GuardarNombre() {
  if (!CleanDeckName(entrada_)) return;  // an empty name: the field stays open
  if (const std::string e = OwnDecksOf(engine()).Rename(key_, entrada_); !e.empty())
    engine().log().Warningf("No se pudo renombrar el mazo: {}", e);
  cambio_ = true;
  Cerrar();
}

// Shared by the Close buttons of all four panels and by the delete and rename actions, so it hides
// every panel without asking which one was open.
void OwnDeckPanels::Cerrar() {
  for (const auto* panel : {&nuevo, &resultado, &mazo, &renombrar}) Show(*panel, false);
  engine().input().SetTextEntry(false);
  if (cambio_) {
    // Cleared before the callback, so that a Cerrar called from inside it doesn't notify again.
    cambio_ = false;
    if (Cambiado) Cambiado();
  }
}

void OwnDeckPanels::Update() {
  Input& input = engine().input();
  const bool typing = renombrar && renombrar->activeInHierarchy();
  // Set every frame from the panel's visibility, so text entry follows the rename panel however it
  // was shown or hidden.
  input.SetTextEntry(typing);
  if (!typing) return;
  bool changed = false;
  if (!input.typed().empty()) {
    // Control characters and DEL are dropped. The cast matters: where char is signed, the bytes of
    // accented letters are negative and would fail the 0x20 test.
    for (char c : input.typed())
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) entrada_ += c;
    changed = true;
  }
  if (input.KeyPressed(Key::Backspace)) {
    DropLastCharacter(entrada_);
    changed = true;
  }
  // Past the longest name nothing more is taken.
  while (!entrada_.empty() && !CleanDeckName(entrada_) && entrada_.find_first_not_of(' ') != std::string::npos) DropLastCharacter(entrada_);
  // The trimming above leaves a name made only of spaces alone, so it stays visible in the field,
  // although GuardarNombre accepts only what CleanDeckName does.
  if (changed) Texto(txtEntrada, entrada_ + "|");
}

// The component is created first because the button callbacks below refer to it. Each panel then
// follows the same pattern: build the screen, store its root for Show, and keep the labels whose
// text changes later.
OwnDeckPanels* BuildOwnDeckPanels(const ui::Kit& kit, Transform& canvas) {
  GameObject* holder = kit.Node(canvas, "MisDecks", ui::Fill());
  auto* panels = holder->AddComponent<OwnDeckPanels>();
  const ui::Spot closeSpot = ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, ui::kMargin});
  // One button height and a gap of 24 above the Close button's spot; the rename panel puts its
  // Save button here.
  const float secondRow = ui::kMargin + ui::kButtonHeight + 24;

  ui::PanelScreen n = kit.Screen(canvas, OwnDeckPanels::kNew, 1500);
  panels->nuevo = n.root;
  kit.Label(*n.panel, "txtTitulo", kit.T("MisDecks.Nuevo"), ui::kTitleOnPanel, ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  panels->txtSinCarpetas = kit.Label(*n.panel, "txtCarpetas", "", {ui::kTextSmall, false, ui::kTextOnPanel},
                                     ui::At(ui::kTop, {840, 120}, {0, -190}));
  // Rows are 144 apart: slot 0 sits at -330 and slot 5 at -1050.
  for (int i = 0; i < OwnDeckPanels::kFolderSlots; ++i) {
    Button* b = kit.Pill(*n.panel, "Carpeta" + std::to_string(i), "", ui::kPillSecondary,
                         ui::At(ui::kTop, {840, ui::kButtonHeight}, {0, -330 - i * 144.f}), [ref = Ref<OwnDeckPanels>(panels), i] {
                           // The Ref is tested at press time, and i was captured by value, so each
                           // button keeps its own slot number.
                           if (ref) ref->Importar(i);
                         });
    // Pushed in slot order, which is what makes an index into carpetas equal to the slot number.
    panels->carpetas.push_back(b);
  }
  kit.Pill(*n.panel, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillPrimary, closeSpot, ui::Calls(panels, &OwnDeckPanels::Cerrar));

  // Built at the full height; Importar shrinks the panel when there are no refusals to list.
  ui::PanelScreen r = kit.Screen(canvas, OwnDeckPanels::kResult, kAltoResultado);
  panels->resultado = r.root;
  panels->txtResultado = kit.Label(*r.panel, "txtResultado", "", {ui::kTextButton, true, ui::kTextOnPanel},
                                   ui::At(ui::kTop, {840, 200}, {0, -ui::kMargin}));
  panels->txtMotivos = kit.Label(*r.panel, "txtMotivos", "", {ui::kTextSmall, false, ui::kTextOnPanel, TextAlign::UpperLeft},
                                 ui::At(ui::kTop, {840, 560}, {0, -280}));
  kit.Pill(*r.panel, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillPrimary, closeSpot, ui::Calls(panels, &OwnDeckPanels::Cerrar));

  ui::PanelScreen m = kit.Screen(canvas, OwnDeckPanels::kDeck, 1020);
  panels->mazo = m.root;
  panels->txtNombre = kit.Label(*m.panel, "txtNombre", "", {ui::kTextButton, true, ui::kTextOnPanel},
                                ui::At(ui::kTop, {840, 200}, {0, -ui::kMargin}));
  kit.Pill(*m.panel, "btnJugar", kit.T("MisDecks.Jugar"), ui::kPillPrimary, ui::At(ui::kTop, {840, ui::kButtonHeight}, {0, -290}),
           ui::Calls(panels, &OwnDeckPanels::JugarMazo));
  kit.Pill(*m.panel, "btnRenombrar", kit.T("MisDecks.Renombrar"), ui::kPillSecondary,
           ui::At(ui::kTop, {840, ui::kButtonHeight}, {0, -434}), ui::Calls(panels, &OwnDeckPanels::MostrarRenombrar));
  Button* borrar = kit.Pill(*m.panel, "btnBorrar", kit.T("MisDecks.Borrar"), ui::kPillSecondary,
                            ui::At(ui::kTop, {840, ui::kButtonHeight}, {0, -578}), ui::Calls(panels, &OwnDeckPanels::Borrar));
  // The button's own label is kept because Borrar rewrites it into the confirmation question.
  if (Transform* label = borrar->transform().Find("Texto")) panels->txtBorrar = label->gameObject().GetComponent<Text>();
  kit.Pill(*m.panel, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillPrimary, closeSpot, ui::Calls(panels, &OwnDeckPanels::Cerrar));

  ui::PanelScreen e = kit.Screen(canvas, OwnDeckPanels::kRename, 760);
  panels->renombrar = e.root;
  kit.Label(*e.panel, "txtTitulo", kit.T("MisDecks.Renombrar"), ui::kTitleOnPanel, ui::At(ui::kTop, {840, 130}, {0, -ui::kMargin}));
  Image* field = kit.Box(*e.panel, "Campo", ui::At(ui::kTop, {840, 130}, {0, -210}), ui::kSecondary, 24);
  // The box is only a backdrop: Update reads the keys directly, so the field needs no tap to
  // receive text.
  field->raycastTarget = false;
  panels->txtEntrada = kit.Label(field->transform(), "txtEntrada", "", {ui::kTextButton, false, ui::kTextOnPanel}, ui::Fill(24, 0, 24, 0));
  kit.Pill(*e.panel, "btnGuardar", kit.T("MisDecks.Guardar"), ui::kPillPrimary,
           ui::At(ui::kBottom, {840, ui::kButtonHeight}, {0, secondRow}), ui::Calls(panels, &OwnDeckPanels::GuardarNombre));
  kit.Pill(*e.panel, "btnCerrar", kit.T("Comun.Cerrar"), ui::kPillSecondary, closeSpot, ui::Calls(panels, &OwnDeckPanels::Cerrar));
  return panels;
}

}  // namespace memoria::mydecks
