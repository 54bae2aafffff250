#include "board/ProgramaModificadores.h"

#include "board/TableroFichas.h"
#include "engine/Transform.h"

namespace memoria {

void ProgramaModificadores::Iniciar(const ValoresModificadores& nivel) {
  valores = nivel;
  _rotarTiempo = nivel.RotSegundos > 0 ? nivel.RotSegundos : 0;
  _swapTiempo = nivel.SwapTiempo > 0 ? nivel.SwapTiempo : 0;
  _rotarGrados = 0;
  _rotarGradosPendientes = 0;
  _isMoving = false;
}

void ProgramaModificadores::Avanzar(float dt, TableroFichas& tablero) {
  if (valores.RotGrados > 0) {
    // The countdown keeps running while something moves; a due rotation waits for both to stop.
    _rotarTiempo -= dt;
    if (_rotarTiempo <= 0 && !_isMoving && !tablero.isMoving) {
      _rotarGrados = _rotarGradosPendientes = valores.RotGrados;
      _isMoving = true;
      _rotarTiempo = valores.RotSegundos;
    }
  }
  if (valores.SwapCantidad > 0 && !_isMoving && !tablero.isMoving) {
    _swapTiempo -= dt;
    if (_swapTiempo <= 0) {
      tablero.CambiarCartas(valores.SwapCantidad);
      _swapTiempo = valores.SwapTiempo;
    }
  }
  if (_rotarGrados > 0) {
    const float step = dt * VELOCIDAD_GIRO;
    const Vec3 eje{tablero.centro.x, tablero.centro.y, 0};
    if (_rotarGradosPendientes - step > 0) {
      tablero.transform().RotateAround(eje, step);
      _rotarGradosPendientes -= step;
    } else {
      tablero.transform().RotateAround(eje, _rotarGradosPendientes);
      tablero.RotarFichas(_rotarGrados);
      _rotarGrados = 0;
      _rotarGradosPendientes = 0;
      _isMoving = false;
    }
  }
}

}  // namespace memoria
