/*
 * Screens the boards, moves and characters received from the opponent, and converts boards between
 * the payload's flat list and a grid. Each check stops at the first fault and returns its text;
 * nullopt means accepted. CheckGameData has to pass before GridOf, which indexes the list
 * unchecked. CheckPeerMove reads the board but does not play the move.
 */
#include "online/PeerChecks.h"

#include <array>
#include <cstring>

namespace memoria {

std::optional<std::string> CheckGameData(const protocol::datDatosJuego& datos) {
  // Bounding each side before multiplying keeps the product at 72 x 72 at most, so it cannot
  // overflow.
  if (datos.F <= 0 || datos.C <= 0 || datos.F > MAX_CARTAS_ONLINE || datos.C > MAX_CARTAS_ONLINE)
    return "tablero de " + std::to_string(datos.F) + "x" + std::to_string(datos.C);
  const int celdas = datos.F * datos.C;
  if (celdas > MAX_CARTAS_ONLINE || celdas % 2 != 0) return "tablero de " + std::to_string(celdas) + " cartas";
  if (datos.T.size() != static_cast<std::size_t>(celdas))
    return std::to_string(datos.T.size()) + " codigos para " + std::to_string(celdas) + " cartas";
  std::array<int, CANT_MOTIVOS_CARTA> usos{};
  for (auto codigo : datos.T) {
    if (codigo < 0 || codigo >= CANT_MOTIVOS_CARTA) return "codigo " + std::to_string(codigo) + " fuera de rango";
    ++usos[static_cast<std::size_t>(codigo)];
  }
  // A 4 x 3 board needs six codes used twice each; unused codes pass.
  for (int codigo = 0; codigo < CANT_MOTIVOS_CARTA; ++codigo)
    if (usos[static_cast<std::size_t>(codigo)] != 0 && usos[static_cast<std::size_t>(codigo)] != 2)
      return "codigo " + std::to_string(codigo) + " aparece " + std::to_string(usos[static_cast<std::size_t>(codigo)]) +
             " veces";
  bool conocido = false;
  for (const char* tema : protocol::kOnlineDecks) conocido = conocido || datos.Tem == tema;
  if (!conocido) return "tema desconocido";
  return std::nullopt;
}

CodeGrid GridOf(const protocol::datDatosJuego& datos) {
  CodeGrid grilla(datos.C, datos.F, -1);
  // Codes run column by column: with F = 4, column 2, row 1 is index 2 * 4 + 1 = 9. GameDataOf
  // writes the same order, so both loops must change together.
  for (int c = 0; c < datos.C; ++c)
    for (int f = 0; f < datos.F; ++f) grilla(c, f) = datos.T[static_cast<std::size_t>(c * datos.F + f)];
  return grilla;
}

protocol::datDatosJuego GameDataOf(const CodeGrid& grilla, const std::string& tema) {
  protocol::datDatosJuego datos;
  datos.F = grilla.filas();
  datos.C = grilla.columnas();
  for (int c = 0; c < grilla.columnas(); ++c)
    for (int f = 0; f < grilla.filas(); ++f) datos.T.push_back(grilla(c, f));
  datos.Tem = tema;
  return datos;
}

std::optional<std::string> CheckPeerMove(const protocol::datJugada& jugada, const ModeloTablero& tablero,
                                         int jugadorRival) {
  if (jugada.Jugador != jugadorRival) return "jugada del jugador " + std::to_string(jugada.Jugador);
  if (tablero.jugadorActual() != jugadorRival) return "jugada fuera de turno";
  if (tablero.isTurning() || tablero.primera() || tablero.Completo()) return "jugada con el tablero ocupado";
  const auto celda = [&](int f, int c) -> std::optional<std::string> {
    // Bounds come first, so HayCarta and then Carta are asked only about cells on the board.
    if (f < 0 || c < 0 || f >= tablero.filas() || c >= tablero.columnas() || !tablero.HayCarta(f, c))
      return "casilla " + std::to_string(f) + "," + std::to_string(c) + " fuera del tablero";
    const auto carta = tablero.Carta(f, c);
    if (carta.isTurned || carta.matchFound)
      return "casilla " + std::to_string(f) + "," + std::to_string(c) + " ya vuelta";
    return std::nullopt;
  };
  if (auto r = celda(jugada.F1, jugada.C1)) return r;
  if (auto r = celda(jugada.F2, jugada.C2)) return r;
  // A card always matches itself, so one cell named twice could otherwise pass as a pair.
  if (jugada.F1 == jugada.F2 && jugada.C1 == jugada.C2) return "la misma casilla dos veces";
  const bool par = tablero.Carta(jugada.F1, jugada.C1).codigo == tablero.Carta(jugada.F2, jugada.C2).codigo;
  // Codes 7 and 7 require Par 1, 7 and 9 require 0; other values fail.
  if (jugada.Par != (par ? 1 : 0)) return "Par " + std::to_string(jugada.Par) + " no corresponde";
  return std::nullopt;
}

std::optional<std::string> CheckCharacter(std::int64_t codigo) {
  // Compared at 64 bits, so a huge value cannot wrap into 0..7 by narrowing.
  if (codigo < 0 || codigo >= CANT_PERSONAJES) return "personaje " + std::to_string(codigo);
  return std::nullopt;
}

}  // namespace memoria
