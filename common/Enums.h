#pragma once
// Enumerations shared by every subsystem; their numeric values are stored and exchanged.

namespace memoria {

enum class enmTipoJuego { JuegoRapido = 0, Normal = 1, Multiplayer = 2, Online = 3 };
enum class enmEstadoJuego { Activo = 0, Pausado = 1, PreActivo = 2, Terminado = 3 };
enum class enmEstadoTablero { Activo = 0, Inactivo = 1 };
enum class enmDeckStatus { NoDisponible = 0, DescargaPendiente = 1, Disponible = 2, EnCache = 3 };
enum class enmEstadoFirebase { NoInicializado = 0, Disponible = 1, NoDisponible = 2 };
enum class enmRewardedAdsType { Hint = 0, OnlineTicket = 1 };
enum class enmRewardType { Deck = 0, Skin = 1 };

}  // namespace memoria
