#pragma once
// The playing field of every mode: deals and lays out the cards, reads touches, and drives the
// board's rules (ModeloTablero) with them: it turns, shakes and moves the cards the rules name,
// times the turn-back of a miss and the turn change, plays the sounds, shows the bonus popups,
// reports achievements and tells its owner what happened through five events. The rules' state
// is read through the accessors; levels, clocks and the network belong to the owner.
#include <memory>
#include <string>
#include <vector>

#include "board/CardTemplate.h"
#include "board/DatosJugadorTablero.h"
#include "board/EngineRandomSource.h"
#include "board/Grid.h"
#include "board/ModeloTablero.h"
#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Resources.h"

namespace memoria {

class AudioSource;
class Camera;
class GameObject;
class MemoryCard;
class RectTransform;

class TableroFichas : public Component {
 public:
  static constexpr float TIEMPO_SWAP = 1.0f;    // seconds a swap takes
  static constexpr float TIEMPO_QUITAR = 0.3f;  // seconds before matched cards are removed
  static constexpr float TIEMPO_CAMBIO_TURNO = 1.1f;
  static constexpr float TIEMPO_GIRO_CARTAS = 1.0f;  // board counts as moving after a rotation

  // --- set by the owner before initTablero ---
  int Jugadores = 1;
  std::vector<SpritePtr> CardImages;
  // Motifs the deck has pictures for (a player's own deck may have fewer than 36).
  int MotivosDisponibles = 36;  // a full deck (CANT_MOTIVOS_CARTA)
  bool QuitaParesEncontrados = false;
  bool MostrarCartaNoGirada = false;
  Ref<RectTransform> ContenedorTablero;
  // The grid drawn a quarter turn round (counter-clockwise), its columns laid out as rows: a tall
  // board in a wide window. Only the drawing turns; rows, columns and moves stay the model's.
  bool drawnTurned = false;

  // --- set by the board template ---
  CardTemplate cardTemplate;
  float EspacioCartas = 0.2f;
  float tiempoError = 1.0f;
  std::vector<SpritePtr> BackImage;
  AudioClipPtr AudioCarta, AudioEncuentraPareja, AudioLucky, AudioCombo, AudioCombo2;
  std::string popupTemplatePath = "Prefabs/PopupCombo";
  std::shared_ptr<IRandomSource> random;  // the world's source unless replaced

  // --- drawing state ---
  Grid<Ref<MemoryCard>> cardBoard;  // the card objects [columna, fila]; empty where no card
  float tamanioFicha = 0;
  Vec2 centro;
  enmEstadoTablero Estado = enmEstadoTablero::Activo;  // switched by the owner; Inactivo at the end
  int audioCombo = 1;
  std::vector<Ref<MemoryCard>> paresEncontrados;  // used as a stack
  // Modifiers: the running swap as it is drawn.
  bool isMoving = false;
  std::vector<Ref<MemoryCard>> swapCard;
  std::vector<Vec3> swapPosOriginal;
  int swapCantidadCartas = 0;
  float swapTime = 0;

  // --- the rules' state, read only ---
  const ModeloTablero& modelo() const { return modelo_; }
  int CantidadFilas() const { return modelo_.filas(); }
  int CantidadColumnas() const { return modelo_.columnas(); }
  const CodeGrid& board() const { return modelo_.codigos(); }
  MemoryCard* primeraCarta() const { return CartaEn(modelo_.primera()); }
  MemoryCard* segundaCarta() const { return CartaEn(modelo_.segunda()); }
  bool isTurning() const { return modelo_.isTurning(); }
  const std::vector<DatosJugadorTablero>& Jugador() const { return modelo_.Jugador(); }
  int jugadorActual() const { return modelo_.jugadorActual(); }
  bool primerMovimiento() const { return modelo_.primerMovimiento(); }
  int paresSeguidos() const { return modelo_.paresSeguidos(); }

  // --- events, in subscription order ---
  Event<int, int, int, int> CartaSeleccionada;  // fila, columna, nroCarta (1 or 2), codigo
  Event<int> ParEncontrado;                     // jugador
  Event<int> FinJugada;                         // jugador who missed
  Event<int> InicioTurno;                       // jugador who now has the turn
  Event<> FinTablero;

  // --- operations ---
  void initTablero(int filas, int columnas, const CodeGrid& tablero);
  void initTablero(int filas, int columnas);
  CodeGrid GenerarTablero(int filas, int columnas);
  CodeGrid CargaFichasRandom(const std::vector<int>& plantilla, int filas, int columnas);
  int SeleccionarCarta(int fila, int columna, int nroCarta);
  void TouchCard(MemoryCard* card);
  void FinTiempoTurno();
  void NextPlayer();
  bool ControlaEstadoTablero();
  void DarVueltaCartasError();
  void SetText(const std::string& texto);
  // Modifiers.
  void GirarTablero(float grados);  // the board object turns about `centro` (the controller's rotation)
  void RotarFichas(float grados);
  void CambiarCartas(int CantCartas);
  void MostrarCartasHint();
  void OcultarCartasHint();

  MemoryCard* Carta(int fila, int columna) const { return cardBoard.Get(columna, fila).get(); }
  // The grid as it is drawn: columns and rows across and up the screen, before any turn.
  int DrawnColumns() const { return drawnTurned ? CantidadFilas() : CantidadColumnas(); }
  int DrawnRows() const { return drawnTurned ? CantidadColumnas() : CantidadFilas(); }
  // Where the card of [columna, fila] is laid, in the board's own space.
  Vec3 DrawnPosition(int columna, int fila) const;
  // Lays the drawn grid out the other way round in the middle of a game: every card (swapped,
  // moving or not) goes to the matching place of the turned grid, the board keeps its centre.
  void TurnDrawing(bool girado);
  const DatosJugadorTablero& JugadorActual() const { return modelo_.JugadorActual(); }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SetTiles();
  MemoryCard* CreaCarta(int x, int y, int codigo, const SpritePtr& back);
  void setEscalaPos();
  void checkTouch();
  void AnimarSwap(float dt);
  void AplicarBonus(const Bonus& bonus);
  void GirarCartas(const std::vector<Casilla>& casillas);
  MemoryCard* CartaEn(const std::optional<Casilla>& c) const { return c ? Carta(c->fila, c->columna) : nullptr; }
  void ReportarLogroCompleto(const char* clave);
  void RemoveCards();
  void setIsMovingOff();
  void Sonar(const AudioClipPtr& clip);
  void TerminarSwap();
  void BuscarEscena();
  Camera* camara();
  IRandomSource& azar();

  ModeloTablero modelo_;
  Ref<Camera> camera_;
  Ref<GameObject> canvas_;
  Prefab popupTemplate_;
  Ref<AudioSource> audio_;
};

}  // namespace memoria
