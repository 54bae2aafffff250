/*
 * Counts down to the next board rotation and the next card swap, and turns elapsed time into what
 * the board must do in a frame. Iniciar loads both countdowns; Paso then runs them down, starts
 * what is due and advances a turn in progress. While _isMoving is set, the swap countdown stands
 * still.
 */
#include "board/ProgramaModificadores.h"

#include <algorithm>
#include <limits>

namespace memoria {

void ProgramaModificadores::Iniciar(const ValoresModificadores& nivel) {
  valores = nivel;
  _rotarTiempo = nivel.RotSegundos > 0 ? nivel.RotSegundos : 0;
  _swapTiempo = nivel.SwapTiempo > 0 ? nivel.SwapTiempo : 0;
  _rotarGrados = 0;
  _rotarGradosPendientes = 0;
  _isMoving = false;
}

PasoModificadores ProgramaModificadores::Paso(float dt, bool tableroMoviendose) {
  PasoModificadores paso;
  if (valores.RotGrados > 0) {
    // The countdown keeps running while something moves; a due rotation waits for both to stop.
    _rotarTiempo -= dt;
    if (_rotarTiempo <= 0 && !_isMoving && !tableroMoviendose) {
      _rotarGrados = _rotarGradosPendientes = valores.RotGrados;
      _isMoving = true;
      _rotarTiempo = valores.RotSegundos;
    }
  }
  // Checked after the rotation, so when both fall due in one frame the rotation wins and the swap
  // waits.
  if (valores.SwapCantidad > 0 && !_isMoving && !tableroMoviendose) {
    _swapTiempo -= dt;
    if (_swapTiempo <= 0) {
      paso.swap = valores.SwapCantidad;
      _swapTiempo = valores.SwapTiempo;
    }
  }
  if (_rotarGrados > 0) {
    const float step = dt * VELOCIDAD_GIRO;
    if (_rotarGradosPendientes - step > 0) {
      paso.giro = step;
      _rotarGradosPendientes -= step;
    } else {
      // Only the remainder is handed out, so 90 degrees at dt 0.4 go as 36, 36 and 18.
      paso.giro = _rotarGradosPendientes;
      paso.cartas = _rotarGrados;
      _rotarGrados = 0;
      _rotarGradosPendientes = 0;
      _isMoving = false;
    }
  }
  return paso;
}

double ProgramaModificadores::SegundosHastaPaso(bool tableroMoviendose) const {
  if (_rotarGrados > 0 || _isMoving || tableroMoviendose) return 0;
  double hasta = std::numeric_limits<double>::infinity();
  if (valores.RotGrados > 0) hasta = std::min(hasta, static_cast<double>(std::max(_rotarTiempo, 0.0f)));
  if (valores.SwapCantidad > 0) hasta = std::min(hasta, static_cast<double>(std::max(_swapTiempo, 0.0f)));
  return hasta;
}

}  // namespace memoria
