/*
 * Builds the scene that board tests share and records what the board does in it. The constructor
 * prepares services, camera and container; Build must follow before Card, Tap, Jugada or
 * FaceUpUnmatched, which all use the board it stores. Moves can enter as screen taps or straight
 * through the board, and their results are read back as event strings, sound names and recorded
 * service calls.
 */
#pragma once
// A headless world with a camera (100 px per world unit), the main canvas, a container for the
// board, and a board built from a given grid with named sounds and pictures.
#include <memory>
#include <string>
#include <vector>

#include "board/BoardPrefabs.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "engine/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "platform/services/Services.h"
#include "support/RecordingServices.h"
#include "support/World.h"

namespace memoria {

// A grid written as a level is, top row first.
inline CodeGrid FilasArribaAbajo(const std::vector<std::vector<int>>& rows) {
  const int filas = static_cast<int>(rows.size());
  // The first row sets the width, so the other rows need at least as many codes. No rows give a 0
  // x 0 grid.
  const int columnas = filas ? static_cast<int>(rows[0].size()) : 0;
  CodeGrid grid(columnas, filas);
  // Level text starts at the top while grid row 0 is the bottom, so rows are flipped: of three
  // rows, the first goes to y = 2 and the last to y = 0.
  for (int r = 0; r < filas; ++r)
    for (int c = 0; c < columnas; ++c) grid(c, filas - 1 - r) = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  return grid;
}

// Two rows, column k holding pair k: the partner of (0, k) is (1, k).
inline CodeGrid ParesPorColumna(int columnas) {
  // CodeGrid takes the column first, both here and when indexed; the board's Card and Carta take
  // the row first.
  CodeGrid grid(columnas, 2);
  for (int x = 0; x < columnas; ++x) grid(x, 0) = grid(x, 1) = x;
  return grid;
}

struct BoardWorld {
  testing::World world;
  Camera* camera = nullptr;
  GameObject* canvas = nullptr;
  RectTransform* contenedor = nullptr;
  TableroFichas* tablero = nullptr;
  std::vector<std::string> eventos;  // every board event, in order

  explicit BoardWorld(double dt = 0.1) {
    InstallRecordingServices(world.engine);
    world.run.SetDt(dt);
    world.OpenEmptyScene();
    RegisterBoardPrefabs(world.engine.resources());
    GameObject* cam = world.engine.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition({0, 0, -10});
    camera = cam->AddComponent<Camera>();
    // As half the height of the view this gives 19.2 units, which at 100 px each span 1920 px.
    camera->orthographicSize = 9.6f;
    canvas = world.engine.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* area = world.engine.CreateObject("Contenedor", &canvas->transform());
    contenedor = area->AddComponent<RectTransform>();
    contenedor->Place({0.5f, 0.5f}, {880, 880});
  }

  static AudioClipPtr Clip(const std::string& name) { return std::make_shared<AudioClip>(AudioClip{name, 0, 0.1f}); }

  // Options, pictures, sounds and listeners are all set before initTablero, so the board starts
  // complete and nothing it raises from then on is missed.
  TableroFichas* Build(const CodeGrid& grid, int jugadores = 1, bool marcador = false) {
    tablero = CrearTablero(world.engine);
    tablero->Jugadores = jugadores;
    tablero->MostrarCartaNoGirada = marcador;
    // Pictures m0 to m35 are in code order, so a test can tell the card shown by name: code 0
    // draws "m0".
    for (int i = 0; i < 36; ++i)
      tablero->CardImages.push_back(std::make_shared<Sprite>(Sprite{"m" + std::to_string(i), 0, 200, 200, 100}));
    tablero->BackImage = {std::make_shared<Sprite>(Sprite{"dorso", 0, 200, 200, 100})};
    tablero->AudioCarta = Clip("Carta");
    tablero->AudioEncuentraPareja = Clip("Pareja");
    tablero->AudioLucky = Clip("Lucky");
    tablero->AudioCombo = Clip("Combo");
    tablero->AudioCombo2 = Clip("Combo2");
    tablero->ContenedorTablero = contenedor;
    // The listeners keep a reference to eventos, so a BoardWorld must stay at its address once
    // Build has run.
    auto& ev = eventos;
    tablero->CartaSeleccionada.Subscribe([&ev](int f, int c, int n, int code) {
      // Selecting row 1, column 2 as the first card of a move, with code 2, reads "Carta 1,2 #1
      // =2".
      ev.push_back("Carta " + std::to_string(f) + "," + std::to_string(c) + " #" + std::to_string(n) + " =" +
                   std::to_string(code));
    });
    tablero->ParEncontrado.Subscribe([&ev](int j) { ev.push_back("Par " + std::to_string(j)); });
    tablero->FinJugada.Subscribe([&ev](int j) { ev.push_back("FinJugada " + std::to_string(j)); });
    tablero->InicioTurno.Subscribe([&ev](int j) { ev.push_back("InicioTurno " + std::to_string(j)); });
    tablero->FinTablero.Subscribe([&ev] { ev.push_back("FinTablero"); });
    tablero->initTablero(grid.filas(), grid.columnas(), grid);
    world.run.Frame();
    return tablero;
  }

  // Null for a hole or a removed card, so Tap needs a cell that still holds one.
  MemoryCard* Card(int fila, int columna) const { return tablero->Carta(fila, columna); }
  Vec2 ScreenOf(Vec3 worldPoint) const { return camera->WorldToScreenPoint(worldPoint).xy(); }
  Vec2 ScreenOf(const MemoryCard* card) const { return ScreenOf(card->transform().position()); }

  // A tap on the card where it stands now, and the frame that reads it.
  void Tap(int fila, int columna) { TapAt(ScreenOf(Card(fila, columna))); }
  void TapAt(Vec2 screen) {
    world.backend.InjectTap(screen);
    world.run.Frame();
  }
  void Seconds(double s) { world.run.Seconds(s); }

  // Selects both cards of a move through the board's replay entry.
  void Jugada(int f1, int c1, int f2, int c2) {
    // No frame runs between the two selections or after them. A miss therefore stays face up until
    // the test lets time pass.
    tablero->SeleccionarCarta(f1, c1, 1);
    tablero->SeleccionarCarta(f2, c2, 2);
  }

  std::vector<std::string> Sonidos() {
    std::vector<std::string> out;
    // Covers everything played since the world was made; compare sizes before and after to isolate
    // one action.
    for (const auto& r : world.engine.mixer().history()) out.push_back(r.clip);
    return out;
  }
  int FaceUpUnmatched() const {
    // Matched cards stay face up and are left out, so half a move gives 1 and a miss on show gives
    // 2.
    int n = 0;
    for (int x = 0; x < tablero->cardBoard.columnas(); ++x)
      for (int y = 0; y < tablero->cardBoard.filas(); ++y)
        if (const MemoryCard* c = tablero->cardBoard(x, y).get(); c && c->isTurned && !c->matchFound) ++n;
    return n;
  }
  RecordingGameServices& gameServices() {
    // The cast is unchecked and relies on the recording services the constructor installed;
    // replacing one with another type would break it.
    return *std::static_pointer_cast<RecordingGameServices>(ServicesOf(world.engine).gameServices);
  }
  RecordingAnalytics& crashReports() {
    return *std::static_pointer_cast<RecordingAnalytics>(ServicesOf(world.engine).crashReports);
  }
  TableLocalization& localization() {
    return *std::static_pointer_cast<TableLocalization>(ServicesOf(world.engine).localization);
  }
};

}  // namespace memoria
