#pragma once
// The rules of a board without its drawing: which cards are face up, matched and how often seen,
// the move in progress, each player's counters, whose turn it is, the single-player bonuses and
// the end. TableroFichas drives it and draws what it reports; the calibration tool, the computer
// opponent, online replay and the server follow whole games on it alone, so it sees nothing of
// the engine: the standard library and the board's plain headers only.
//
// A card is named by its cell (fila, columna), which never changes. Rotations and swaps change
// only its place, where it is drawn, kept here in cell units so a player model can follow it.
// Delays are the caller's: a miss stays shown until TerminarFallo, and with two players the turn
// passes when the caller calls PasarTurno (the component does both on its game clock).
#include <optional>
#include <vector>

#include "board/Bonus.h"
#include "board/DatosJugadorTablero.h"
#include "board/Grid.h"
#include "board/RandomSource.h"

namespace memoria {

struct Casilla {
  int fila = -1;
  int columna = -1;
  bool operator==(const Casilla&) const = default;
};

// One card as the rules see it.
struct EstadoCarta {
  int codigo = -1;        // negative: the cell holds no card
  bool isTurned = false;  // face up as part of a move
  bool matchFound = false;
  int vueltas = 0;  // times seen: turned face up, or revealed unmatched by a hint
};

// Where a card is drawn, in cells: (columna, fila) until a rotation or a swap moves it.
struct Lugar {
  float x = 0;
  float y = 0;
  bool operator==(const Lugar&) const = default;
};

enum class TipoSeleccion {
  Ignorada,  // no card there, face up, matched, or a second card is already waiting or shown
  Primera,   // the first card of a move is face up
  Segunda,   // the second card is face up; Resolver decides the move
};

struct Seleccion {
  TipoSeleccion tipo = TipoSeleccion::Ignorada;
  Casilla casilla;
  int codigo = -1;   // the card's code, also when ignored (-1 without a card)
  int nroCarta = 0;  // 1 or 2 when accepted
  int jugador = 0;
};

enum class TipoJugada { Ninguna, Par, Fallo };

// What a second card decided.
struct Jugada {
  TipoJugada tipo = TipoJugada::Ninguna;
  Casilla primera;
  Casilla segunda;
  int jugador = 0;        // who made the move
  int puntos = 0;         // base points of a pair (bonus apart)
  bool completa = false;  // the pair completed the board: no bonus, the first-card record stays
  Bonus bonus;            // single player only; already added to the counters
};

// Cards put back face down by the end of a miss or a time-out.
struct VueltaAtras {
  bool ignorada = false;         // a time-out while a miss is shown: that miss is already undone
  std::vector<Casilla> giradas;  // cards that went face down
  bool sinPrimera = false;       // no first card was recorded
  bool sinSegunda = false;       // no second card was recorded
  bool turnoPasado = false;      // a time-out with two players passed the turn
};

class ModeloTablero {
 public:
  static constexpr int PUNTOS_PAR = 100;   // one player
  static constexpr int PUNTOS_PAR_VS = 1;  // two players or more: points count pairs

  ModeloTablero() = default;
  ModeloTablero(const CodeGrid& codigos, int jugadores) { Iniciar(codigos, jugadores); }

  // A new board from a dealt grid [columna, fila]: every card face down, never seen, one fresh
  // counter per player (at least one), the first player's turn.
  void Iniciar(const CodeGrid& codigos, int jugadores);

  // --- the moves ---

  // A touch or a replayed move on a cell: the card turns face up and is recorded as the first or
  // second card of the move. A second card waits for Resolver before anything else is accepted.
  Seleccion Seleccionar(int fila, int columna);
  // Decides the move of a waiting second card: one move more for the player and one more pair in
  // a row; then a pair (points, bonus, end check; the same player goes on) or a miss (the pair
  // stays shown, the streak ends). Ninguna when no second card is waiting.
  Jugada Resolver();
  // Seleccionar, and Resolver when that was a second card.
  Jugada Jugar(int fila, int columna);
  // A whole move: both cards, then Resolver. Ninguna when either selection was not accepted.
  Jugada Jugar(int fila1, int columna1, int fila2, int columna2);
  // The shown miss goes back face down and input resumes. A card already face down (a hint ended
  // the move) or matched is left alone.
  VueltaAtras TerminarFallo();
  // The turn passes to the next player, after the last back to the first; returns who has it.
  int PasarTurno();
  // The turn's time ran out: the cards of the move go back and, with two players or more, the
  // turn passes at once. Ignored while a miss is shown.
  VueltaAtras FinTiempoTurno();
  // Seconds of play for the player who has the turn.
  void SumarTiempo(float segundos);
  // The end check: true, and the board ended, when every card present is matched (an empty
  // board too). Resolver runs it on every pair.
  bool ControlarFin();

  // --- modifiers ---

  // The board turned by `grados` counter-clockwise about its centre: every place turns with it.
  void Rotar(float grados);
  // Draws up to `cantidad` unmatched cards (face-up cards of a move included) in a shuffled order;
  // each takes the place of the next one, the last the first's. Fewer than 3 unmatched cards: no
  // swap and no draw. Returns the cycle in drawn order (empty when none).
  std::vector<Casilla> CambiarCartas(int cantidad, IRandomSource& random);
  // Hint reveal: every unmatched card counts as seen once more.
  void MostrarHint();
  // End of the reveal: the first-card record is cleared and every unmatched card is face down
  // for the rules (a move in progress starts over).
  void OcultarHint();

  // --- reading ---

  int filas() const { return cartas_.filas(); }
  int columnas() const { return cartas_.columnas(); }
  const CodeGrid& codigos() const { return codigos_; }
  bool HayCarta(int fila, int columna) const { return Carta(fila, columna).codigo >= 0; }
  // The card of a cell; a default (codigo -1) outside the grid or where there is none.
  EstadoCarta Carta(int fila, int columna) const { return cartas_.Get(columna, fila); }
  // Whether a selection there now would be accepted.
  bool Seleccionable(int fila, int columna) const;
  std::optional<Casilla> primera() const { return primera_; }
  std::optional<Casilla> segunda() const { return segunda_; }
  bool isTurning() const { return isTurning_; }  // a miss is shown; input waits
  bool primerMovimiento() const { return primerMovimiento_; }
  int paresSeguidos() const { return paresSeguidos_; }
  int jugadores() const { return static_cast<int>(jugador_.size()); }
  int jugadorActual() const { return jugadorActual_; }
  const std::vector<DatosJugadorTablero>& Jugador() const { return jugador_; }
  const DatosJugadorTablero& JugadorActual() const { return jugador_.at(static_cast<std::size_t>(jugadorActual_)); }
  // The board has ended: its last pair was found (or ControlarFin found nothing left to play).
  bool Completo() const { return completo_; }
  int ParesRestantes() const;
  // The last move Resolver decided (Ninguna before the first): who made it, with both cells.
  const Jugada& ultimaJugada() const { return ultimaJugada_; }
  Lugar LugarDe(int fila, int columna) const { return lugares_.Get(columna, fila); }
  float giro() const { return giro_; }  // degrees the board has turned in all

 private:
  EstadoCarta* carta(const std::optional<Casilla>& c);
  bool VolverBocaAbajo(const std::optional<Casilla>& c);  // true when it turned

  CodeGrid codigos_;
  Grid<EstadoCarta> cartas_;
  Grid<Lugar> lugares_;
  float giro_ = 0;
  std::optional<Casilla> primera_;
  std::optional<Casilla> segunda_;    // the second card of a shown miss
  std::optional<Casilla> pendiente_;  // a second card waiting for Resolver
  bool isTurning_ = false;
  std::vector<DatosJugadorTablero> jugador_{1};
  int jugadorActual_ = 0;
  bool primerMovimiento_ = true;
  int paresSeguidos_ = 0;
  bool completo_ = false;
  Jugada ultimaJugada_;
};

}  // namespace memoria
