/*
 * Turns a game document into the rematch state to show and the number this phone plays as.
 */
#include "online/Rematch.h"

namespace memoria::rematch {

namespace {
std::int64_t Respuesta(const DocSnapshot& juego, int jugador) {
  // Fields count from 1: player 0 reads Rematch1. A missing answer becomes 0, neither asked nor
  // declined.
  return juego.Int("Rematch" + std::to_string(jugador + 1)).value_or(0);
}
}  // namespace

Estado Leer(const DocSnapshot& juego, int jugador) {
  if (!juego.exists || (jugador != 0 && jugador != 1)) return {};
  // Checked before the answers: with both at kPide they would read as Esperando.
  if (auto clave = juego.String("RematchID"); clave && !clave->empty()) return {Vista::Empieza, *clave};
  const auto mia = Respuesta(juego, jugador), suya = Respuesta(juego, 1 - jugador);
  if (mia == kDeja) return {};
  if (suya == kDeja) return {Vista::RivalSeFue, ""};
  if (mia == kPide) return {Vista::Esperando, ""};
  if (suya == kPide) return {Vista::RivalPide, ""};
  return {Vista::Ofrece, ""};
}

std::optional<int> NumeroEn(const DocSnapshot& juego, const std::string& yo, const std::string& rival) {
  if (!juego.exists || yo.empty() || rival.empty() || yo == rival) return std::nullopt;
  const auto uno = juego.String("Player1ID"), dos = juego.String("Player2ID");
  // 0 is a valid result here, so callers must test the optional, not its value.
  if (uno == yo && dos == rival) return 0;
  if (uno == rival && dos == yo) return 1;
  return std::nullopt;
}

}  // namespace memoria::rematch
