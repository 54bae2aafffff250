#include "scenes/Announcer.h"

#include <fmt/format.h>

#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "engine/Engine.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/LevelManager.h"
#include "modes/LevelManagerVs.h"
#include "modes/UIGameOver.h"
#include "modes/UIGameOverVs.h"
#include "online/LevelManagerVsOnline.h"
#include "online/OnlineScreens.h"
#include "platform/services/Services.h"
#include "scenes/BoardFocus.h"
#include "ui/Locucion.h"

namespace memoria {
namespace {

std::string T(Engine& engine, const std::string& key) { return ServicesOf(engine).localization->Text(key); }

// What a control says: the words set for the voice (or their key's text, with the first text
// inside it), else the first text inside it, else the caption beside it ("<name>_Texto", as the
// menu's round buttons have), else its name.
std::string LabelOf(Engine& engine, Selectable& control) {
  GameObject& o = control.gameObject();
  const auto* dicho = o.GetComponent<ui::Locucion>();
  if (dicho && !dicho->texto.empty()) return dicho->texto;
  const Text* text = o.GetComponentInChildren<Text>();
  if (dicho && !dicho->clave.empty())
    return text && !text->text.empty() ? T(engine, dicho->clave) + ", " + text->text : T(engine, dicho->clave);
  if (text && !text->text.empty()) return text->text;
  if (Transform* parent = o.transform().parent())
    if (Transform* caption = parent->Find(o.name() + "_Texto"))
      if (const Text* beside = caption->gameObject().GetComponent<Text>(); beside && !beside->text.empty()) return beside->text;
  return o.name();
}

// Rows as the player sees them, counted from the top (the board counts them from the bottom).
std::string DondeEsta(Engine& engine, const TableroFichas& board, int fila, int columna) {
  return fmt::format("{} {}, {} {}", T(engine, "Voz.Fila"), board.CantidadFilas() - fila, T(engine, "Voz.Columna"), columna + 1);
}

// Online, the player is "you" and the other one the rival; on one device, player 1 and 2.
std::string Jugador(Engine& engine, int jugador) {
  if (const auto* online = engine.FindObjectOfType<LevelManagerVsOnline>(); online && online->playerNumber() >= 0)
    return T(engine, jugador == online->playerNumber() ? "Online.Tu" : "Online.Rival");
  return T(engine, jugador == 0 ? "Juego.Jugador1" : "Juego.Jugador2");
}

}  // namespace

void Announcer::Awake() { engine().DontDestroyOnLoad(&gameObject()); }

bool Announcer::Activo() {
  const auto& speech = ServicesOf(engine()).speech;
  return engine().prefs().GetInt(kPrefVoz, 0) == 1 && speech && speech->Unavailable().empty();
}

void Announcer::Decir(const std::string& text, bool interrupt) { ServicesOf(engine()).speech->Say(text, interrupt); }

std::string Announcer::Imagen(int codigo) {
  Engine& e = engine();
  if (const auto* juego = e.FindObjectOfType<LevelControllerBase>()) {
    const std::string clave = "Imagen." + juego->tema + "." + std::to_string(codigo);
    // A player's own deck has no names: its pictures are said by number.
    if (std::string nombre = T(e, clave); nombre != clave) return nombre;
  }
  return fmt::format("{} {}", T(e, "Voz.Imagen"), codigo + 1);
}

// The figures the header shows after a turn: pairs, moves and score alone; each player's score
// with two.
std::string Announcer::Marcador(const TableroFichas& board) {
  Engine& e = engine();
  const auto& jugadores = board.Jugador();
  if (jugadores.size() > 1)
    return fmt::format("{}: {}, {}: {}", Jugador(e, 0), jugadores[0].Puntos, Jugador(e, 1), jugadores[1].Puntos);
  const int pares = board.CantidadFilas() * board.CantidadColumnas() / 2;
  const DatosJugadorTablero& uno = jugadores.at(0);
  return fmt::format("{} {} {} {}, {} {}, {} {}", T(e, "Voz.Parejas"), pares - board.modelo().ParesRestantes(), T(e, "Voz.De"),
                     pares, T(e, "Juego.Movimientos"), uno.Movimientos, T(e, "Juego.Puntos"), uno.Puntos);
}

void Announcer::Seguir(TableroFichas& board) {
  tablero_ = &board;
  finPendiente_ = false;
  Ref<Announcer> self = this;
  board.CartaSeleccionada.Subscribe([self](int fila, int columna, int, int codigo) {
    if (!self || !self->Activo()) return;
    const TableroFichas* seguido = self->tablero_.get();
    if (!seguido) return;
    self->Decir(fmt::format("{}: {}", DondeEsta(self->engine(), *seguido, fila, columna), self->Imagen(codigo)), true);
  });
  board.ParEncontrado.Subscribe([self](int) {
    if (!self || !self->Activo() || !self->tablero_) return;
    self->Decir(fmt::format("{}. {}", T(self->engine(), "Voz.Pareja"), self->Marcador(*self->tablero_)), false);
  });
  board.FinJugada.Subscribe([self](int) {
    if (!self || !self->Activo() || !self->tablero_) return;
    self->Decir(fmt::format("{}. {}", T(self->engine(), "Voz.SinPareja"), self->Marcador(*self->tablero_)), false);
  });
  board.InicioTurno.Subscribe([self](int jugador) {
    if (!self || !self->Activo() || !self->tablero_ || self->tablero_->Jugador().size() < 2) return;
    self->Decir(fmt::format("{}: {}", T(self->engine(), "Voz.Turno"), Jugador(self->engine(), jugador)), false);
  });
  // Said on the next frame: the last pair is raised after the end, and comes first.
  board.FinTablero.Subscribe([self] {
    if (self) self->finPendiente_ = true;
  });
}

// The end screen, once it shows: the single player's total, stars and record, or the
// two-player result line and both scores; a time limit that ran out says so.
void Announcer::DecirFinal() {
  Engine& e = engine();
  if (const auto* fin = e.FindObjectOfType<UIGameOver>(); fin && &fin->gameObject() != final_.get()) {
    final_ = &fin->gameObject();
    const auto* juego = e.FindObjectOfType<LevelManager>();
    const TableroFichas* board = tablero_.get();
    if (juego && board && board->modelo().ParesRestantes() == 0) {
      std::string text = fmt::format("{} {} {}, {} {}", T(e, "GameOver.Titulo"), T(e, "GameOver.Total"), juego->resultado.total,
                                     juego->resultado.estrellas, T(e, "Voz.Estrellas"));
      if (fin->NuevoRecord && fin->NuevoRecord->activeSelf()) text += ". " + T(e, "GameOver.NuevoRecord");
      Decir(text, false);
    } else {
      Decir(T(e, "Voz.SinTiempo"), false);
    }
  }
  if (const auto* fin = e.FindObjectOfType<UIGameOverVs>(); fin && &fin->gameObject() != final_.get()) {
    final_ = &fin->gameObject();
    if (const TableroFichas* board = tablero_.get())
      Decir(fmt::format("{} {}", fin->txtWin ? fin->txtWin->text : std::string(), Marcador(*board)), false);
  }
}

// The online match's end as its screens show it: the results' title and both scores (the
// points made, a technical end too), with why a silent match ended; or the lost connection.
void Announcer::DecirFinalOnline() {
  Engine& e = engine();
  const auto* lm = e.FindObjectOfType<LevelManagerVsOnline>();
  if (!lm) return;
  if (const auto* fin = e.FindObjectOfType<UIGameOverOnLine>(); fin && &fin->gameObject() != final_.get()) {
    final_ = &fin->gameObject();
    auto texto = [](const Ref<Text>& t) { return t ? t->text : std::string(); };
    std::string text = fmt::format("{} {}: {}, {}: {}", texto(fin->txtTitulo), T(e, "Online.Tu"), texto(fin->txtPuntosJugador),
                                   T(e, "Online.Rival"), texto(fin->txtPuntosOponente));
    const int codigo = lm->result() ? lm->result()->codigo : 0;
    if (codigo == 2) text += ". " + T(e, "Voz.RivalCallado");
    if (codigo == 9) text += ". " + T(e, "Voz.SinRespuestaTuya");
    Decir(text, false);
  }
  if (GameObject* aviso = lm->screens.ConnectionError.get(); aviso && aviso->activeInHierarchy() && aviso != final_.get()) {
    final_ = aviso;
    Decir(T(e, "Online.SinConexion"), false);
  }
  // The rematch's line at each change: the opponent asks or has left, this player waits.
  if (const auto* fin = e.FindObjectOfType<UIGameOverOnLine>(); fin && fin->txtRevancha) {
    if (const std::string linea = fin->txtRevancha->text; linea != revanchaDicha_) {
      revanchaDicha_ = linea;
      if (!linea.empty()) Decir(linea, false);
    }
  }
  if (GameObject* aviso = lm->screens.OpponentLeftMenu.get(); aviso && aviso->activeInHierarchy() && aviso != final_.get()) {
    final_ = aviso;
    Decir(T(e, "Online.RivalSeFue"), false);
  }
}

void Announcer::Update() {
  // Nothing is looked at while the voice is off: the frame stays as cheap as without it.
  if (!Activo()) return;
  Engine& e = engine();
  if (TableroFichas* board = e.FindObjectOfType<TableroFichas>(); board && board != tablero_.get()) {
    Seguir(*board);
    final_.reset();
  }
  if (finPendiente_) {
    finPendiente_ = false;
    Decir(T(e, "Voz.Fin"), false);
  }
  if (tablero_) DecirFinal();
  DecirFinalOnline();
  EventSystem& events = e.Service<EventSystem>();
  Selectable* foco = events.focusVisible() ? events.focused() : nullptr;
  // Said when the focus reaches a control, and again when what a control says changes under
  // the focus (the statistics' arrows after Enter changed the mode).
  const std::string label = foco ? LabelOf(e, *foco) : std::string();
  if (foco != foco_.get() || (foco && label != dichoFoco_)) {
    foco_ = foco;
    dichoFoco_ = label;
    if (foco) Decir(label, true);
  }
  const BoardFocus* marca = e.FindObjectOfType<BoardFocus>();
  MemoryCard* carta = marca ? marca->enfocada() : nullptr;
  if (carta != carta_.get()) {
    carta_ = carta;
    if (const TableroFichas* board = tablero_.get(); carta && board) {
      std::string text = DondeEsta(e, *board, carta->fila, carta->columna);
      if (carta->isTurned) text += ", " + Imagen(carta->codigo);
      Decir(text, true);
    }
  }
}

void InstallAnnouncer(Engine& engine) {
  if (engine.FindObjectOfType<Announcer>()) return;
  engine.CreateObject(Announcer::kObjectName)->AddComponent<Announcer>();
}

}  // namespace memoria
