// What the other phone sends in a match, on arbitrary bytes, through the same path the game
// takes before it uses any of it: the first line a dealt board (`datDatosJuego`), each further
// line a move (`datJugada`), every one decoded, checked (online/PeerChecks) and, once
// accepted, replayed on the board's rules. Besides no crash: a board that passes the checks
// deals every motif exactly twice, a move that passes them is always one the rules accept and
// its `Par` is what the rules decide, and whatever decodes encodes and decodes to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "board/ModeloTablero.h"
#include "online/PeerChecks.h"
#include "protocol/Payloads.h"

namespace {

std::string_view NextLine(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto datos = protocol::DecodeDatosJuego(NextLine(text));
  if (!datos) return 0;
  if (protocol::DecodeDatosJuego(protocol::Encode(*datos)) != datos) std::abort();
  if (CheckGameData(*datos)) return 0;  // refused: a technical end, nothing is played

  const CodeGrid grilla = GridOf(*datos);
  std::map<int, int> usos;
  for (int c = 0; c < grilla.columnas(); ++c)
    for (int f = 0; f < grilla.filas(); ++f) ++usos[grilla(c, f)];
  for (const auto& [codigo, veces] : usos)
    if (codigo < 0 || veces != 2) std::abort();
  if (GameDataOf(grilla, datos->Tem) != *datos) std::abort();

  ModeloTablero tablero(grilla, 2);
  while (!text.empty() && !tablero.Completo()) {
    const auto jugada = protocol::DecodeJugada(NextLine(text));
    if (!jugada) continue;
    if (protocol::DecodeJugada(protocol::Encode(*jugada)) != jugada) std::abort();
    const int rival = tablero.jugadorActual();
    if (CheckPeerMove(*jugada, tablero, rival)) continue;  // refused
    const Jugada hecha = tablero.Jugar(jugada->F1, jugada->C1, jugada->F2, jugada->C2);
    if (hecha.tipo == TipoJugada::Ninguna) std::abort();  // checked, yet the rules refuse it
    if ((hecha.tipo == TipoJugada::Par) != (jugada->Par == 1)) std::abort();
    if (hecha.tipo == TipoJugada::Fallo) {
      tablero.TerminarFallo();
      tablero.PasarTurno();
    }
  }
  return 0;
}
