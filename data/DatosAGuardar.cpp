/*
 * Derives totals and progress from the per-level records of a save. The records share one ordered
 * map, and PRIMER_CODIGO_RAPIDO splits ladder levels from quick games; a record keyed exactly at
 * that value counts for neither side's stars.
 */
#include "data/DatosAGuardar.h"

#include <iterator>

namespace memoria {
namespace {

// Sums wrap around like the 32-bit counters they add up, whatever a file holds.
struct WrappingSum {
  // Unsigned because its overflow is defined to wrap, while signed overflow is not.
  std::uint32_t total = 0;
  void Add(std::int32_t v) { total += static_cast<std::uint32_t>(v); }
  std::int32_t Value() const { return static_cast<std::int32_t>(total); }
};

}  // namespace

std::vector<std::int32_t> DatosAGuardar::SkinsIniciales() {
  std::vector<std::int32_t> skins(CANT_SKINS, 0);
  skins[1] = 1;
  skins[5] = 1;
  return skins;
}

std::int32_t DatosAGuardar::UltimoNivel() const {
  // Keys are sorted, so the entry just before the first code at or above 10000 is the highest
  // ladder level: keys 3, 7 and 10002 give 7.
  const auto firstQuick = datosNiveles.lower_bound(PRIMER_CODIGO_RAPIDO);
  return firstQuick == datosNiveles.begin() ? 0 : std::prev(firstQuick)->first;
}

std::int32_t DatosAGuardar::CantEstrellasNormal() const {
  WrappingSum sum;
  for (const auto& [code, nivel] : datosNiveles)
    if (code < PRIMER_CODIGO_RAPIDO) sum.Add(nivel.estrellas);
  return sum.Value();
}

std::int32_t DatosAGuardar::CantEstrellasRapido() const {
  WrappingSum sum;
  for (const auto& [code, nivel] : datosNiveles)
    if (code > PRIMER_CODIGO_RAPIDO) sum.Add(nivel.estrellas);
  return sum.Value();
}

bool DatosAGuardar::completaTodosJuegosRapido() const {
  std::size_t quick = 0;
  for (const auto& [code, nivel] : datosNiveles)
    if (code > PRIMER_CODIGO_RAPIDO) ++quick;
  // Only the number of records matters, not their stars.
  return quick == CANT_JUEGOS_RAPIDOS;
}

std::int32_t DatosAGuardar::GetJugadasHistoricasUpdate() const {
  WrappingSum sum;
  for (const auto& [code, nivel] : datosNiveles) sum.Add(nivel.cantJugadasHistoricas);
  return sum.Value();
}

}  // namespace memoria
