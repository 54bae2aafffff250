#pragma once
// The playing field of every mode: deals and lays out the cards, reads touches, applies the
// rules of a move and a turn, keeps each player's counters, grants the single-player bonuses
// and reports through five events. Levels, clocks and the network belong to its owner.
#include <memory>
#include <string>
#include <vector>

#include "board/CardTemplate.h"
#include "board/DatosJugadorTablero.h"
#include "board/Grid.h"
#include "board/EngineRandomSource.h"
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
  static constexpr float TIEMPO_SWAP = 1.0f;     // seconds a swap takes
  static constexpr float TIEMPO_QUITAR = 0.3f;   // seconds before matched cards are removed
  static constexpr float TIEMPO_CAMBIO_TURNO = 1.1f;
  static constexpr float TIEMPO_GIRO_CARTAS = 1.0f;  // board counts as moving after a rotation

  // --- set by the owner before initTablero ---
  int Jugadores = 1;
  std::vector<SpritePtr> CardImages;
  bool QuitaParesEncontrados = false;
  bool MostrarCartaNoGirada = false;
  Ref<RectTransform> ContenedorTablero;

  // --- set by the board template ---
  CardTemplate cardTemplate;
  float EspacioCartas = 0.2f;
  float tiempoError = 1.0f;
  std::vector<SpritePtr> BackImage;
  AudioClipPtr AudioCarta, AudioEncuentraPareja, AudioLucky, AudioCombo, AudioCombo2;
  std::string popupTemplatePath = "Prefabs/PopupCombo";
  std::shared_ptr<IRandomSource> random;  // the world's source unless replaced

  // --- state ---
  int CantidadFilas = 0;
  int CantidadColumnas = 0;
  CodeGrid board;
  Grid<Ref<MemoryCard>> cardBoard;
  float tamanioFicha = 0;
  Vec2 centro;
  Ref<MemoryCard> primeraCarta;
  Ref<MemoryCard> segundaCarta;
  bool isTurning = false;
  std::vector<DatosJugadorTablero> Jugador;
  int jugadorActual = 0;
  bool primerMovimiento = true;
  int paresSeguidos = 0;
  int audioCombo = 1;
  enmEstadoTablero Estado = enmEstadoTablero::Activo;
  std::vector<Ref<MemoryCard>> paresEncontrados;  // used as a stack
  // Modifiers.
  bool isMoving = false;
  std::vector<Ref<MemoryCard>> swapCard;
  std::vector<Vec3> swapPosOriginal;
  int swapCantidadCartas = 0;
  float swapTime = 0;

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
  void RotarFichas(float grados);
  void CambiarCartas(int CantCartas);
  void MostrarCartasHint();
  void OcultarCartasHint();

  MemoryCard* Carta(int fila, int columna) const { return cardBoard.Get(columna, fila).get(); }
  const DatosJugadorTablero& JugadorActual() const { return Jugador.at(static_cast<std::size_t>(jugadorActual)); }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void SetTiles();
  MemoryCard* CreaCarta(int x, int y, int codigo, const SpritePtr& back);
  void setEscalaPos();
  void checkTouch();
  void AnimarSwap(float dt);
  void AplicarBonus(MemoryCard& segunda);
  void ReportarLogroCompleto(const char* clave);
  void RemoveCards();
  void setIsMovingOff();
  void Sonar(const AudioClipPtr& clip);
  void TerminarSwap();
  void BuscarEscena();
  Camera* camara();
  DatosJugadorTablero* jugador();
  IRandomSource& azar();

  Ref<Camera> camera_;
  Ref<GameObject> canvas_;
  Prefab popupTemplate_;
  Ref<AudioSource> audio_;
};

}  // namespace memoria
