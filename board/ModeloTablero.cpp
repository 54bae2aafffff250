/*
 * Keeps the rules state of a board: the cards, the current selection, the turn, the scores and the
 * place where each cell's card is shown. Seleccionar turns a card up, and after the second one
 * Resolver decides between pair and mismatch. A mismatch blocks further selection until
 * TerminarFallo turns its cards back. Resolver leaves the turn alone; it passes through PasarTurno
 * or when the turn's time runs out. Rotations and swaps change only the places, so a cell keeps
 * its code for the whole game.
 */
#include "board/ModeloTablero.h"

#include <cmath>
#include <numbers>
#include <numeric>

#include "board/Shuffle.h"

namespace memoria {

void ModeloTablero::Iniciar(const CodeGrid& codigos, int jugadores) {
  codigos_ = codigos;
  cartas_ = Grid<EstadoCarta>(codigos.columnas(), codigos.filas());
  lugares_ = Grid<Lugar>(codigos.columnas(), codigos.filas());
  for (int x = 0; x < codigos.columnas(); ++x)
    for (int y = 0; y < codigos.filas(); ++y) {
      // Any negative code is stored as -1, the mark of a cell without a card.
      cartas_(x, y).codigo = codigos(x, y) >= 0 ? codigos(x, y) : -1;
      lugares_(x, y) = {static_cast<float>(x), static_cast<float>(y)};
    }
  giro_ = 0;
  primera_.reset();
  segunda_.reset();
  pendiente_.reset();
  isTurning_ = false;
  // At least one player exists, so indexing by jugadorActual_ is valid from the start.
  jugador_.assign(static_cast<std::size_t>(std::max(jugadores, 1)), DatosJugadorTablero{});
  jugadorActual_ = 0;
  primerMovimiento_ = true;
  paresSeguidos_ = 0;
  completo_ = false;
  ultimaJugada_ = {};
}

// Gives nullptr for no selection, a cell outside the grid or a cell without a card, so callers
// need a single test.
EstadoCarta* ModeloTablero::carta(const std::optional<Casilla>& c) {
  if (!c || !cartas_.Contains(c->columna, c->fila)) return nullptr;
  EstadoCarta& e = cartas_(c->columna, c->fila);
  return e.codigo >= 0 ? &e : nullptr;
}

bool ModeloTablero::Seleccionable(int fila, int columna) const {
  const EstadoCarta e = Carta(fila, columna);
  // segunda_ is set while a mismatch is on show and pendiente_ while a second card waits for
  // Resolver; either one blocks new selections.
  return e.codigo >= 0 && !e.isTurned && !e.matchFound && !segunda_ && !pendiente_;
}

Seleccion ModeloTablero::Seleccionar(int fila, int columna) {
  Seleccion s;
  s.casilla = {fila, columna};
  s.codigo = Carta(fila, columna).codigo;
  s.jugador = jugadorActual_;
  if (!Seleccionable(fila, columna)) return s;
  EstadoCarta& e = cartas_(columna, fila);
  e.isTurned = true;
  // Counted before Resolver runs, so a second card never seen before arrives there with 1, the
  // value DecidirBonus rewards as lucky.
  ++e.vueltas;
  if (!primera_) {
    primera_ = s.casilla;
    s.tipo = TipoSeleccion::Primera;
    s.nroCarta = 1;
  } else {
    // The second card waits here; segunda_ is filled only if Resolver finds a mismatch.
    pendiente_ = s.casilla;
    s.tipo = TipoSeleccion::Segunda;
    s.nroCarta = 2;
  }
  return s;
}

Jugada ModeloTablero::Resolver() {
  Jugada j;
  EstadoCarta* primera = carta(primera_);
  EstadoCarta* segunda = carta(pendiente_);
  if (!primera || !segunda) {
    pendiente_.reset();
    return j;
  }
  j.primera = *primera_;
  j.segunda = *pendiente_;
  j.jugador = jugadorActual_;
  pendiente_.reset();
  DatosJugadorTablero& jugador = jugador_[static_cast<std::size_t>(jugadorActual_)];
  ++jugador.Movimientos;
  // Raised before the comparison so that the bonus sees a streak including this pair; a mismatch
  // sets it back to 0.
  ++paresSeguidos_;

  if (segunda->codigo == primera->codigo) {
    j.tipo = TipoJugada::Par;
    primera->matchFound = true;
    segunda->matchFound = true;
    j.puntos = jugadores() < 2 ? PUNTOS_PAR : PUNTOS_PAR_VS;
    jugador.Puntos += j.puntos;
    // The completing pair earns only its base points and keeps its first-card record.
    j.completa = ControlarFin();
    if (!j.completa) {
      if (jugadores() == 1) {
        // Needs primerMovimiento_ as it was before this move, which is why that flag is cleared
        // only at the end.
        j.bonus = DecidirBonus(primerMovimiento_, segunda->vueltas, paresSeguidos_);
        jugador.Puntos += j.bonus.puntos;
        jugador.Bonus += j.bonus.puntos;
      }
      primera_.reset();
    }
  } else {
    j.tipo = TipoJugada::Fallo;
    // primera_ is kept as well, because TerminarFallo needs both cells to turn them back.
    segunda_ = j.segunda;
    isTurning_ = true;
    paresSeguidos_ = 0;
  }
  primerMovimiento_ = false;
  ultimaJugada_ = j;
  return j;
}

Jugada ModeloTablero::Jugar(int fila, int columna) {
  if (Seleccionar(fila, columna).tipo != TipoSeleccion::Segunda) return {};
  return Resolver();
}

// Expects no card to be selected yet: unless the first cell becomes the first card, the second is
// not tried.
Jugada ModeloTablero::Jugar(int fila1, int columna1, int fila2, int columna2) {
  if (Seleccionar(fila1, columna1).tipo != TipoSeleccion::Primera) return {};
  return Jugar(fila2, columna2);
}

// Returns true only if the card really turned, so found pairs stay up and are not listed as turned
// back.
bool ModeloTablero::VolverBocaAbajo(const std::optional<Casilla>& c) {
  EstadoCarta* e = carta(c);
  if (!e || !e->isTurned || e->matchFound) return false;
  e->isTurned = false;
  return true;
}

VueltaAtras ModeloTablero::TerminarFallo() {
  VueltaAtras v;
  // Noted before the resets below, which would make both look absent.
  v.sinPrimera = !primera_;
  v.sinSegunda = !segunda_;
  for (const auto& c : {primera_, segunda_})
    if (VolverBocaAbajo(c)) v.giradas.push_back(*c);
  primera_.reset();
  segunda_.reset();
  isTurning_ = false;
  return v;
}

int ModeloTablero::PasarTurno() {
  jugadorActual_ = jugadorActual_ + 1 >= jugadores() ? 0 : jugadorActual_ + 1;
  return jugadorActual_;
}

VueltaAtras ModeloTablero::FinTiempoTurno() {
  VueltaAtras v;
  // A mismatch on show is left for TerminarFallo, so its cards are not turned back here too.
  if (isTurning_) {
    v.ignorada = true;
    return v;
  }
  v.sinPrimera = !primera_;
  v.sinSegunda = !segunda_;
  // pendiente_ is included because time can run out with a second card up but not yet resolved.
  for (const auto& c : {primera_, segunda_, pendiente_})
    if (VolverBocaAbajo(c)) v.giradas.push_back(*c);
  primera_.reset();
  segunda_.reset();
  pendiente_.reset();
  if (jugadores() > 1) {
    PasarTurno();
    v.turnoPasado = true;
  }
  return v;
}

void ModeloTablero::SumarTiempo(float segundos) {
  if (jugadorActual_ >= 0 && jugadorActual_ < jugadores()) jugador_[static_cast<std::size_t>(jugadorActual_)].Tiempo += segundos;
}

// Cells without a card are skipped, so a board with none at all counts as complete.
bool ModeloTablero::ControlarFin() {
  for (int x = 0; x < cartas_.columnas(); ++x)
    for (int y = 0; y < cartas_.filas(); ++y)
      if (const EstadoCarta& e = cartas_(x, y); e.codigo >= 0 && !e.matchFound) return false;
  completo_ = true;
  return true;
}

int ModeloTablero::ParesRestantes() const {
  int n = 0;
  for (int x = 0; x < cartas_.columnas(); ++x)
    for (int y = 0; y < cartas_.filas(); ++y)
      if (const EstadoCarta& e = cartas_(x, y); e.codigo >= 0 && !e.matchFound) ++n;
  return n / 2;
}

// Turns each place about the board's centre, anticlockwise for positive degrees. On a 4 by 4 board
// the centre is (1.5, 1.5), so 90 degrees takes (0, 0) to (3, 0), within float rounding. It starts
// from the current places, so successive turns and swaps add up.
void ModeloTablero::Rotar(float grados) {
  const float rad = grados * std::numbers::pi_v<float> / 180;
  const float c = std::cos(rad), s = std::sin(rad);
  const float cx = static_cast<float>(columnas() - 1) / 2, cy = static_cast<float>(filas() - 1) / 2;
  for (int x = 0; x < lugares_.columnas(); ++x)
    for (int y = 0; y < lugares_.filas(); ++y) {
      Lugar& l = lugares_(x, y);
      const float dx = l.x - cx, dy = l.y - cy;
      l = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
  giro_ += grados;
}

std::vector<Casilla> ModeloTablero::CambiarCartas(int cantidad, IRandomSource& random) {
  std::vector<Casilla> libres;
  for (int x = 0; x < cartas_.columnas(); ++x)
    for (int y = 0; y < cartas_.filas(); ++y)
      if (const EstadoCarta& e = cartas_(x, y); e.codigo >= 0 && !e.matchFound) libres.push_back({y, x});
  // With fewer than three unmatched cards nothing moves and no random number is drawn.
  if (libres.size() < 3) return {};
  std::vector<int> orden(libres.size());
  std::iota(orden.begin(), orden.end(), 0);
  randomizeVector(orden, random);
  // Caps the request at the cards available; zero or less moves nothing, though the shuffle has
  // already used its draws.
  const int m = std::min(static_cast<int>(libres.size()), cantidad);
  if (m <= 0) return {};
  std::vector<Casilla> ciclo;
  std::vector<Lugar> antes;
  for (int k = 0; k < m; ++k) {
    const Casilla c = libres[static_cast<std::size_t>(orden[static_cast<std::size_t>(k)])];
    ciclo.push_back(c);
    antes.push_back(lugares_(c.columna, c.fila));
  }
  // Each card takes the next one's place and the last takes the first's: with three, A goes to B,
  // B to C and C to A. The copy in antes is needed because places are overwritten along the way.
  for (std::size_t i = 0; i < ciclo.size(); ++i) lugares_(ciclo[i].columna, ciclo[i].fila) = antes[(i + 1) % ciclo.size()];
  return ciclo;
}

void ModeloTablero::MostrarHint() {
  // Being shown by the hint counts as a sighting, so these cards can no longer earn the lucky
  // bonus.
  for (int x = 0; x < cartas_.columnas(); ++x)
    for (int y = 0; y < cartas_.filas(); ++y)
      if (EstadoCarta& e = cartas_(x, y); e.codigo >= 0 && !e.matchFound) ++e.vueltas;
}

void ModeloTablero::OcultarHint() {
  // The first card is turned down below with the others, so its selection has to be forgotten too.
  primera_.reset();
  for (int x = 0; x < cartas_.columnas(); ++x)
    for (int y = 0; y < cartas_.filas(); ++y)
      if (EstadoCarta& e = cartas_(x, y); e.codigo >= 0 && !e.matchFound) e.isTurned = false;
}

}  // namespace memoria
