#include "scenes/Locutor.h"

#include <fmt/format.h>

#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "engine/Engine.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "platform/services/Services.h"
#include "scenes/EnfoqueTablero.h"

namespace memoria {
namespace {

std::string T(Engine& engine, const char* key) { return ServicesOf(engine).localization->Text(key); }

// What a control says: its own text, else the first text inside it, else the caption beside
// it ("<name>_Texto", as the menu's round buttons have), else its name.
std::string LabelOf(Selectable& control) {
  GameObject& o = control.gameObject();
  if (const Text* text = o.GetComponentInChildren<Text>(); text && !text->text.empty()) return text->text;
  if (Transform* parent = o.transform().parent())
    if (Transform* caption = parent->Find(o.name() + "_Texto"))
      if (const Text* text = caption->gameObject().GetComponent<Text>(); text && !text->text.empty()) return text->text;
  return o.name();
}

// Rows as the player sees them, counted from the top (the board counts them from the bottom).
std::string DondeEsta(Engine& engine, const TableroFichas& board, int fila, int columna) {
  return fmt::format("{} {}, {} {}", T(engine, "Voz.Fila"), board.CantidadFilas() - fila, T(engine, "Voz.Columna"), columna + 1);
}

}  // namespace

void Locutor::Awake() { engine().DontDestroyOnLoad(&gameObject()); }

bool Locutor::Activo() {
  const auto& speech = ServicesOf(engine()).speech;
  return engine().prefs().GetInt(kPrefVoz, 0) == 1 && speech && speech->Unavailable().empty();
}

void Locutor::Decir(const std::string& text, bool interrupt) { ServicesOf(engine()).speech->Say(text, interrupt); }

void Locutor::Seguir(TableroFichas& board) {
  tablero_ = &board;
  Ref<Locutor> self = this;
  board.CartaSeleccionada.Subscribe([self](int fila, int columna, int, int codigo) {
    if (!self || !self->Activo()) return;
    Engine& e = self->engine();
    const TableroFichas* seguido = self->tablero_.get();
    if (!seguido) return;
    self->Decir(fmt::format("{}: {} {}", DondeEsta(e, *seguido, fila, columna), T(e, "Voz.Imagen"), codigo + 1), true);
  });
  board.ParEncontrado.Subscribe([self](int) {
    if (self && self->Activo()) self->Decir(T(self->engine(), "Voz.Pareja"), false);
  });
  board.FinTablero.Subscribe([self] {
    if (self && self->Activo()) self->Decir(T(self->engine(), "Voz.Fin"), false);
  });
}

void Locutor::Update() {
  // Nothing is looked at while the voice is off: the frame stays as cheap as without it.
  if (!Activo()) return;
  Engine& e = engine();
  if (TableroFichas* board = e.FindObjectOfType<TableroFichas>(); board && board != tablero_.get()) Seguir(*board);
  EventSystem& events = e.Service<EventSystem>();
  Selectable* foco = events.focusVisible() ? events.focused() : nullptr;
  if (foco != foco_.get()) {
    foco_ = foco;
    if (foco) Decir(LabelOf(*foco), true);
  }
  const EnfoqueTablero* marca = e.FindObjectOfType<EnfoqueTablero>();
  MemoryCard* carta = marca ? marca->enfocada() : nullptr;
  if (carta != carta_.get()) {
    carta_ = carta;
    if (const TableroFichas* board = tablero_.get(); carta && board) {
      std::string text = DondeEsta(e, *board, carta->fila, carta->columna);
      if (carta->isTurned) text += fmt::format(", {} {}", T(e, "Voz.Imagen"), carta->codigo + 1);
      Decir(text, true);
    }
  }
}

void InstallLocutor(Engine& engine) {
  if (engine.FindObjectOfType<Locutor>()) return;
  engine.CreateObject(Locutor::kObjectName)->AddComponent<Locutor>();
}

}  // namespace memoria
