/*
 * Chooses the bot's cards from a grid of remembered cells, which Observar fills with sightings and
 * found pairs. A turn asks GetJugada for card 1 and then card 2, because the second answer relies
 * on the cell and partner stored by the first. SetTurnoBot has to be right before events are fed
 * in, since it decides whether a sighting can be overlooked and whether a pair adds to the streak.
 */
#include "board/JugadorBot.h"

#include <cmath>
#include <map>
#include <vector>

#include "board/EngineRandomSource.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "platform/services/Services.h"

namespace memoria {

JugadorBot::JugadorBot(int cant_filas, int cant_columnas, std::shared_ptr<IRandomSource> random, Logger& log,
                       std::shared_ptr<ICrashReports> crashReports)
    : filas(cant_filas),
      columnas(cant_columnas),
      Cartas(cant_columnas, cant_filas),
      random_(std::move(random)),
      log_(log),
      crash_(std::move(crashReports)) {}

JugadorBot::JugadorBot(Engine& engine, int cant_filas, int cant_columnas)
    : JugadorBot(cant_filas, cant_columnas, std::make_shared<EngineRandomSource>(engine.random()), engine.log(),
                 ServicesOf(engine).crashReports) {}

void JugadorBot::SetTurnoBot(bool value) {
  // Only a real change of turn clears the streak; setting the same value again keeps it.
  if (value != turnoBot_) parSeguido = 0;
  turnoBot_ = value;
}

void JugadorBot::Recordar(int fila, int columna, int codigo) {
  if (Cartas.Contains(columna, fila)) Cartas(columna, fila) = CartaMemoria{fila, columna, codigo, false};
}

void JugadorBot::GuardarCarta(int fila, int columna, int codigo) {
  // On the bot's own turn the test stops before the draw, so its own cards are always remembered
  // and no random number is used.
  if (!turnoBot_ && random_->Value() > PROB_RECORDAR) return;  // overlooked; an older memory stays
  Recordar(fila, columna, codigo);
}

void JugadorBot::ParEncontrado(int fila1, int columna1, int fila2, int columna2) {
  for (const auto& [f, c] : {std::pair{fila1, columna1}, std::pair{fila2, columna2}}) {
    if (!Cartas.Contains(c, f)) continue;
    auto& entry = Cartas(c, f);
    // A card overlooked earlier still needs an entry, or ElegirNoVista would offer it as unseen;
    // its code 0 is harmless because matched entries are skipped in every search.
    if (!entry) entry = CartaMemoria{f, c, 0, false};
    entry->matchFound = true;
  }
  if (turnoBot_) ++parSeguido;
}

void JugadorBot::Observar(const Seleccion& seleccion) {
  if (seleccion.tipo != TipoSeleccion::Ignorada) GuardarCarta(seleccion.casilla.fila, seleccion.casilla.columna, seleccion.codigo);
}

void JugadorBot::Observar(const Jugada& jugada) {
  if (jugada.tipo == TipoJugada::Par)
    ParEncontrado(jugada.primera.fila, jugada.primera.columna, jugada.segunda.fila, jugada.segunda.columna);
}

JugadaBot JugadorBot::GetJugada(int nroCarta) {
  const float r = random_->Value();
  // Trust is 0.7 with no pairs yet this turn, 0.49 after one and about 0.34 after two.
  const bool confia = r < std::pow(CONFIANZA, parSeguido + 1);

  if (nroCarta == 1) {
    // Drops the previous turn's plan; parFila left at -1 tells the second call that no partner is
    // known.
    primeraCartaF = primeraCartaC = parFila = parColumna = -1;
    if (confia) {
      std::map<int, JugadaBot> vistos;  // code -> cell where it was first met
      for (int x = 0; x < Cartas.columnas(); ++x)
        for (int y = 0; y < Cartas.filas(); ++y) {
          const auto& e = Cartas(x, y);
          if (!e || e->matchFound) continue;
          // The later cell of a known pair is turned first, and the earlier one is kept as its
          // partner.
          if (auto it = vistos.find(e->codigo); it != vistos.end()) {
            primeraCartaF = y;
            primeraCartaC = x;
            parFila = it->second.fila;
            parColumna = it->second.columna;
            return {y, x};
          }
          vistos.emplace(e->codigo, JugadaBot{y, x});
        }
    }
    return ElegirNoVista(1);
  }

  // A pair planned with the first card is finished whatever this call's trust draw says.
  if (parFila != -1) return {parFila, parColumna};
  if (confia) {
    // A first card the memory lost (never the case when the caller follows the protocol) is
    // treated as unknown rather than read.
    if (const auto primera = Cartas.Get(primeraCartaC, primeraCartaF)) {
      // The first card may have just revealed the match of an older memory; this works only if it
      // was reported through Observar before this call.
      for (int x = 0; x < Cartas.columnas(); ++x)
        for (int y = 0; y < Cartas.filas(); ++y) {
          const auto& e = Cartas(x, y);
          if (!e || e->matchFound || (y == primeraCartaF && x == primeraCartaC)) continue;
          if (e->codigo == primera->codigo) return {y, x};
        }
    }
  }
  return ElegirNoVista(2);
}

JugadaBot JugadorBot::ElegirNoVista(int nroCarta) {
  // A first card is recorded so that the second choice can avoid it.
  auto elegir = [&](JugadaBot j) {
    if (nroCarta == 1) {
      primeraCartaF = j.fila;
      primeraCartaC = j.columna;
    }
    return j;
  };
  std::vector<JugadaBot> noVistas;
  for (int x = 0; x < Cartas.columnas(); ++x)
    for (int y = 0; y < Cartas.filas(); ++y)
      if (!Cartas(x, y)) noVistas.push_back({y, x});
  if (!noVistas.empty())
    return elegir(noVistas[static_cast<std::size_t>(random_->Range(0, static_cast<int>(noVistas.size())))]);

  // Every cell has an entry by now, so reading e without a test is valid. The first unmatched cell
  // in scan order is taken, leaving out the first card when choosing the second.
  for (int x = 0; x < Cartas.columnas(); ++x)
    for (int y = 0; y < Cartas.filas(); ++y) {
      const auto& e = Cartas(x, y);
      if (e->matchFound) continue;
      if (nroCarta != 1 && y == primeraCartaF && x == primeraCartaC) continue;
      return elegir({y, x});
    }

  log_.Warning("BOT - error en seleccion de carta");
  if (crash_) crash_->LogNonFatal("Error en jugada bot");
  return {-1, -1};
}

}  // namespace memoria
