#pragma once
// The computer opponent of an online game without a human rival: an imperfect memory of the
// cards it has seen, trusted less the more pairs it finds in one turn. It never touches the
// board; the match controller feeds it what happens and asks it which card to turn.
#include <memory>
#include <optional>

#include "board/Grid.h"
#include "board/ModeloTablero.h"
#include "board/RandomSource.h"

namespace memoria {

class Engine;
class ICrashReports;
class Logger;

struct CartaMemoria {
  int fila = 0;
  int columna = 0;
  int codigo = 0;  // 0 when remembered only because its pair was found
  bool matchFound = false;
};

struct JugadaBot {
  int fila = -1;
  int columna = -1;
  bool operator==(const JugadaBot&) const = default;
};

class JugadorBot {
 public:
  static constexpr float PROB_RECORDAR = 0.8f;  // a sighting on the player's turn is kept unless the draw exceeds it
  static constexpr double CONFIANZA = 0.7;      // trust in memory: CONFIANZA^(parSeguido + 1)

  JugadorBot(int cant_filas, int cant_columnas, std::shared_ptr<IRandomSource> random, Logger& log,
             std::shared_ptr<ICrashReports> crashReports);
  // Draws from the world's random source and reports to the world's log and crash reports.
  JugadorBot(Engine& engine, int cant_filas, int cant_columnas);

  bool TurnoBot() const { return turnoBot_; }
  void SetTurnoBot(bool value);

  void GuardarCarta(int fila, int columna, int codigo);
  void ParEncontrado(int fila1, int columna1, int fila2, int columna2);
  // Row and column of the card to turn; (-1, -1) when no unmatched card is left.
  JugadaBot GetJugada(int nroCarta);

  // What the board's rules report, fed in as it happens: an accepted card is a sighting
  // (GuardarCarta), a pair marks the cells of its two cards (ParEncontrado).
  void Observar(const Seleccion& seleccion);
  void Observar(const Jugada& jugada);

  int filas = 0;
  int columnas = 0;
  Grid<std::optional<CartaMemoria>> Cartas;
  int primeraCartaF = -1, primeraCartaC = -1;
  int parFila = -1, parColumna = -1;
  int parSeguido = 0;

 private:
  JugadaBot ElegirNoVista(int nroCarta);
  void Recordar(int fila, int columna, int codigo);

  bool turnoBot_ = false;
  std::shared_ptr<IRandomSource> random_;
  Logger& log_;
  std::shared_ptr<ICrashReports> crash_;
};

}  // namespace memoria
