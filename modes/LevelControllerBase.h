#pragma once
// What the single-player and two-player controllers share: reading the level from the scene
// parameters, loading the deck's pictures, creating the board, the modifier schedule, pause and
// resume, and leaving the scene.
#include <string>
#include <vector>

#include "board/Grid.h"
#include "board/ProgramaModificadores.h"
#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Resources.h"
#include "modes/ILevelManager.h"
#include "modes/LevelItem.h"

namespace memoria {

class AjusteTablero;
class RectTransform;
class TableroFichas;

class LevelControllerBase : public Component, public ILevelManager {
 public:
  static constexpr const char* kMenuScene = "Menu";
  // Decks of built-in pictures used when a deck cannot be loaded, in order.
  static constexpr const char* kFallbackDecks[] = {"Temas/Animales", "Temas/Frutas"};

  // --- provided by the scene ---
  Ref<GameObject> PausaUI;     // holds the pause screen
  Ref<GameObject> GameOverUI;  // holds the end screen
  Ref<RectTransform> ContenedorTablero;
  // The space the board may use. When set, the board's rectangle is fitted inside it to the
  // grid's own proportions, so cards keep their shape on every screen.
  Ref<RectTransform> AreaTablero;
  Ref<Transform> BoardParent;  // where the board is created; the controller's object when empty
  AudioClipPtr AudioGana;
  float TiempoLimite = -1;  // seconds; not above 0 means no limit

  // --- state ---
  enmEstadoJuego EstadoJuego = enmEstadoJuego::PreActivo;
  enmTipoJuego _tipoJuego = enmTipoJuego::Normal;
  int _codNivel = 0;
  int _codNivelLog = 0;
  LevelItem _nivelItem;
  int _maxNiveles = 0;
  int filas = 3;
  int columnas = 2;
  std::string tema = "Animales";
  std::vector<SpritePtr> cartasTema;
  int motivosTema = 36;  // pictures the deck really has, at most 36
  int _cantJugadores = 1;
  float TiempoSegundos = 0;
  int turnoJugador = 0;
  std::string _nombreNivel;
  ProgramaModificadores modificadores;
  Ref<TableroFichas> tablero;

  // ILevelManager
  void Reintentar(bool levelEnded = true) override;
  void MenuPrincipal(bool levelEnded = true) override;
  void Continuar() override;
  virtual void Pausa();

  virtual void finTablero() = 0;
  virtual void InicioTurnoJugador(int jugadorActual) = 0;

  // Raised once the board exists and play may begin (tests and scenes hook in here).
  Event<> JuegoIniciado;

  void OnDisable() override;

 protected:
  // Reads "nivel" (and "tema" when `temaDeParametro`) and the entry of the list. On any
  // problem it logs why and heads back to the menu; returns false then.
  bool LeerNivel(const char* lista, bool temaDeParametro, int codigoBase);
  // The deck's pictures: the catalog's cache, else the content system, else the built-in decks.
  Routine CargarMazo();
  // `grilla`, when given, is the dealt board (online: the joiner deals for both phones).
  void CrearNuevoTablero(int jugadores, bool marcarNoGiradas, const CodeGrid* grilla = nullptr);
  // Sizes the board's container for its area; true when the grid is drawn turned.
  bool AjustarContenedor(AjusteTablero& ajuste, float anchoCarta, float espacio);
  // The clock with its optional limit; false when the limit ended the game.
  bool AvanzarReloj(float dt);
  // What the clock of an active game has due: the time limit, the modifiers' next step and the
  // next second the header's clock shows.
  void RelojDue(Due& due) const;
  void PausarJuego();
  bool PausaVisible() const;
  void LogScreenView(const std::string& screenName, const std::string& screenClass);
  void LogLevelEvent(const char* evento);
  void CambiarNivel();
  void VolverAlMenuPorError(const std::string& why);
  virtual void TiempoAgotado();
  // The longest run of pairs in a row so far in this game, for the statistics.
  int SeguirCombo();

 private:
  int comboMaximo_ = 0;
  void Desuscribir();
  SubscriptionId finSub_ = 0, turnoSub_ = 0;
  Ref<GameObject> marco_;  // the board's frame
  Ref<TableroFichas> suscrito_;
};

}  // namespace memoria
