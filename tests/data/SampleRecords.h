#pragma once
// Small records used across the data tests.
#include "data/DatosAGuardar.h"
#include "data/DatosConfig.h"

namespace memoria::testing {

// The game data record of the reference file: levels 3 and 12, two achievements, one event,
// six skin entries.
inline DatosAGuardar ReferenceDatos() {
  DatosAGuardar d;
  d.datosNiveles[3] = {1200, 900, 3, 42, *DateTime::FromBits(0x88dc767791daf700ULL), 7};
  d.datosNiveles[12] = {50, 0, 1, 0, *DateTime::FromBits(0x08dc0a5c98682980ULL), 0};
  d.LogrosDesbloqueados = std::vector<std::string>{"primer_nivel", "ñandú \"quoted\""};
  d.EventosEnviados = std::vector<std::string>{"evt_a"};
  d.dontUpdateVersion = 1.25f;
  d.dontUpdVerString = "1.2.5";
  d.playerSkins = std::vector<std::int32_t>{0, 1, 0, 0, 0, 1};
  return d;
}

// Every member away from its new-record value.
inline DatosAGuardar BusyDatos() {
  DatosAGuardar d;
  d.partidasHastaRate = -3;
  d.muestraRate = false;
  for (int code : {1, 2, 3, 10001, 10004}) {
    DatosNiveles n;
    n.puntuacionMaxima = code * 10;
    n.puntuacionUltima = code;
    n.estrellas = code % 4;
    n.ultimaJugada = *DateTime::FromCivil(2025, 2, 28, 23, 59, 58, 1234567, DateTimeKind::Local);
    n.cantJugadasHistoricas = code % 7;
    d.datosNiveles[code] = n;
  }
  d.LogrosDesbloqueados = std::vector<std::string>{"a", "", "logro con espacios", "ü"};
  d.VERSION = 9;
  d.EventosEnviados = std::vector<std::string>(9, "evt");
  d.dontUpdateVersion = -0.5f;
  d.dontUpdVerString = std::nullopt;
  d.cantJugadasTot = 2147483647;
  d.cantOnlineWin = 4;
  d.rewardIndex = 2;
  d.rewardCount = 1;
  d.playerSkins = std::vector<std::int32_t>(50, 7);
  return d;
}

}  // namespace memoria::testing
