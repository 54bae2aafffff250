// Boards stay on the screen: every ladder level that turns, in every orientation it comes to
// rest at and all through each turn, and after the window changes size.
#include "scenes/GameSceneFixture.h"

#include <fstream>
#include <set>
#include <sstream>

#include "engine/ui/RectTransform.h"
#include "modes/AjusteTablero.h"

namespace memoria {
namespace {

using testing::GameSceneTest;

struct Caja {
  float x0, y0, x1, y1;
};

Caja CajaDe(const DrawQuad& q) {
  Caja c{q.corners[0].x, q.corners[0].y, q.corners[0].x, q.corners[0].y};
  for (const Vec2& p : q.corners) c = {std::min(c.x0, p.x), std::min(c.y0, p.y), std::max(c.x1, p.x), std::max(c.y1, p.y)};
  return c;
}

bool Dentro(const Caja& c, const Rect& r) {
  constexpr float e = 0.5f;  // pixels of rounding
  return c.x0 >= r.x - e && c.y0 >= r.y - e && c.x1 <= r.xMax() + e && c.y1 <= r.yMax() + e;
}

bool EsCarta(const DrawQuad& q) { return q.debugName.rfind("Carta_", 0) == 0; }

struct BoardFittingTest : GameSceneTest {
  void SetUp() override {
    GameSceneTest::SetUp();
    // The real ladder: its levels are the ones that must fit.
    std::ifstream in(std::string(MEMORIA_SOURCE_DIR) + "/assets/Niveles/LevelList.json");
    std::stringstream text;
    text << in.rdbuf();
    testing::WriteFile(assets / "Niveles/LevelList.json", text.str());
    testing::WritePng(assets / "Cartas/Back0.png");  // face-down cards are drawn only with a back
  }

  LevelManager* Start(int nivel, Vec2 pantalla) {
    world->backend.SetScreenSize(pantalla);
    Open("Progresivo", {{"nivel", std::to_string(nivel)}, {"t_juego", "normal"}});
    LevelManager* lm = Single();
    if (lm) world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
    return lm && lm->EstadoJuego == enmEstadoJuego::Activo ? lm : nullptr;
  }

  Rect AreaEnPantalla() {
    GameObject* area = engine().Find("MainCanvas/AreaTablero");
    return area ? area->GetComponent<RectTransform>()->ScreenRect() : Rect{};
  }

  // Names of the cards drawn outside `r` in the last frame, and how many cards were drawn.
  std::string CartasFuera(const Rect& r, int& dibujadas) {
    std::string fuera;
    dibujadas = 0;
    for (const DrawItem& item : engine().lastFrame().items) {
      if (item.kind != DrawItem::Kind::Quad || !EsCarta(item.quad)) continue;
      ++dibujadas;
      if (!Dentro(CajaDe(item.quad), r)) fuera += " " + item.quad.debugName;
    }
    return fuera;
  }
};

TEST(BoardFitting, RestingOrientationsAndTheSizeThatFitsThemAll) {
  EXPECT_EQ(Orientaciones(0), std::vector<float>{0});
  EXPECT_EQ(Orientaciones(180), (std::vector<float>{0, 180}));
  EXPECT_EQ(Orientaciones(90), (std::vector<float>{0, 90, 180, 270}));
  EXPECT_EQ(Orientaciones(72).size(), 5u);
  // A 2:1 board in a square room: wide when it never turns, half as large when it stands up.
  const Vec2 llano = TamanioQueCabe({2, 1}, {100, 100}, 0);
  EXPECT_FLOAT_EQ(llano.x, 100);
  EXPECT_FLOAT_EQ(llano.y, 50);
  const Vec2 ancho = TamanioQueCabe({2, 1}, {100, 60}, 0);
  EXPECT_FLOAT_EQ(ancho.x, 100);
  const Vec2 girado = TamanioQueCabe({2, 1}, {100, 60}, 90);
  EXPECT_FLOAT_EQ(girado.x, 60);
  EXPECT_FLOAT_EQ(girado.y, 30);
  const Vec2 caja = CajaGirada({2, 1}, 45);
  EXPECT_NEAR(caja.x, 3 / std::sqrt(2.0f), 1e-5);
  EXPECT_NEAR(caja.y, 3 / std::sqrt(2.0f), 1e-5);
}

// Every ladder level that turns, at both window shapes: after each of its turns, and in every
// frame of the turns, each card is drawn inside the board's area (below the header, inside the
// window).
TEST_F(BoardFittingTest, EveryTurningLadderLevelStaysInsideItsAreaThroughEachTurn) {
  const auto niveles = LevelItemList::Load(engine(), LevelItemList::kLadder);
  ASSERT_TRUE(niveles);
  int probados = 0;
  for (Vec2 pantalla : {Vec2{540, 960}, Vec2{1600, 900}}) {
    for (std::size_t i = 0; i < niveles->levelList.size(); ++i) {
      const LevelItem& item = niveles->levelList[i];
      if (!(item.RotGrados > 0)) continue;
      const int nivel = static_cast<int>(i) + 1;
      SCOPED_TRACE(::testing::Message() << "level " << nivel << " at " << pantalla.x << "x" << pantalla.y);
      LevelManager* lm = Start(nivel, pantalla);
      ASSERT_TRUE(lm);
      TableroFichas* board = Board(lm);
      ASSERT_TRUE(board);
      const Rect area = AreaEnPantalla();
      const Rect ventana{0, 0, pantalla.x, pantalla.y};
      ASSERT_TRUE(Dentro({area.x, area.y, area.xMax(), area.yMax()}, ventana));
      int cartas = 0;
      EXPECT_EQ(CartasFuera(area, cartas), "") << "before any turn";
      int dadas = 0;
      for (int c = 0; c < board->CantidadColumnas(); ++c)
        for (int f = 0; f < board->CantidadFilas(); ++f) dadas += board->board().Get(c, f) >= 0;
      EXPECT_EQ(cartas, dadas);
      const auto angulos = Orientaciones(item.RotGrados);
      for (std::size_t giro = 1; giro <= angulos.size(); ++giro) {
        lm->modificadores._rotarTiempo = 0.01f;  // the next turn now rather than in half a minute
        std::string fueraDuranteElGiro;
        int frames = 0;
        do {
          Frames(1);
          int n = 0;
          fueraDuranteElGiro += CartasFuera(area, n);
        } while ((lm->modificadores._isMoving || board->isMoving) && ++frames < 100);
        EXPECT_EQ(fueraDuranteElGiro, "") << "turn " << giro;
        const float angulo = std::fmod(board->transform().localRotation(), 360.0f);
        EXPECT_NEAR(angulo, std::fmod(item.RotGrados * static_cast<float>(giro), 360.0f), 0.01f);
        EXPECT_EQ(CartasFuera(area, cartas), "") << "at rest after turn " << giro;
      }
      ++probados;
    }
  }
  EXPECT_GE(probados, 2 * 40) << "the ladder's turning levels";
}

// A window that changes shape mid-game: the board, turned and all, is fitted again at once;
// the header's buttons stay inside; a tap lands on the card drawn under the finger.
TEST_F(BoardFittingTest, ResizeRefitsTheBoardAndTapsFindTheDrawnCard) {
  LevelManager* lm = Start(36, {540, 960});  // 8 x 7, turns by 90 degrees
  ASSERT_TRUE(lm);
  TableroFichas* board = Board(lm);
  ASSERT_TRUE(board);
  lm->modificadores._rotarTiempo = 0.01f;
  world->run.Until([&] { return board->isMoving; }, 5);
  world->run.Until([&] { return !board->isMoving; }, 5);
  ASSERT_NEAR(board->transform().localRotation(), 90, 0.01f);

  for (Vec2 pantalla : {Vec2{1600, 900}, Vec2{1080, 1920}, Vec2{700, 700}, Vec2{540, 960}}) {
    SCOPED_TRACE(::testing::Message() << pantalla.x << "x" << pantalla.y);
    world->backend.SetScreenSize(pantalla);
    Frames(1);
    int cartas = 0;
    EXPECT_EQ(CartasFuera(AreaEnPantalla(), cartas), "");
    EXPECT_EQ(cartas, 56);
    const Rect ventana{0, 0, pantalla.x, pantalla.y};
    for (const char* boton : {"MainCanvas/Header/btnPausa", "MainCanvas/Header/HintButton"}) {
      GameObject* b = engine().Find(boton);
      ASSERT_TRUE(b) << boton;
      const Rect r = b->GetComponent<RectTransform>()->ScreenRect();
      EXPECT_TRUE(Dentro({r.x, r.y, r.xMax(), r.yMax()}, ventana)) << boton;
    }
  }

  // Two cards of different motifs, tapped where they are drawn: exactly those two turn.
  world->backend.SetScreenSize({1600, 900});
  Frames(1);
  std::vector<std::pair<int, int>> tocadas;
  const SubscriptionId sub = board->CartaSeleccionada.Subscribe([&](int f, int c, int, int) { tocadas.push_back({f, c}); });
  const auto pares = Pairs(*board);
  const std::pair<int, int> a = pares[0].first, b = pares[1].second;
  for (auto [f, c] : {a, b}) {
    const std::string nombre = "Carta_" + std::to_string(c) + "_" + std::to_string(f);
    Vec2 centro;
    bool visto = false;
    for (const DrawItem& item : engine().lastFrame().items)
      if (item.kind == DrawItem::Kind::Quad && item.quad.debugName == nombre) {
        const Caja k = CajaDe(item.quad);
        centro = {(k.x0 + k.x1) / 2, (k.y0 + k.y1) / 2};
        visto = true;
      }
    ASSERT_TRUE(visto) << nombre;
    world->backend.InjectTap(centro);
    Frames(2);
  }
  board->CartaSeleccionada.Unsubscribe(sub);
  EXPECT_EQ(tocadas, (std::vector<std::pair<int, int>>{a, b}));
}

// A tall board in a wide window lies down (6 rows by 5 columns drawn as 6 across and 5 up) and
// fills the room between the side columns; in a tall window it stands as dealt. Only the drawing
// turns: the model keeps its rows and columns. Every card is inside the window and its area, and
// at the common laptop and desktop sizes the cards reach their aimed size.
TEST_F(BoardFittingTest, ATallBoardLiesDownInAWideWindowOnlyInItsDrawing) {
  struct Caso {
    Vec2 pantalla;
    bool tumbado;
    float lado;  // px, the smallest card's smaller side at least
  };
  for (const Caso& caso : {Caso{{800, 600}, true, 89}, Caso{{1366, 768}, true, 105}, Caso{{1920, 1080}, true, 150},
                           Caso{{2560, 1440}, true, 200}, Caso{{540, 960}, false, 84.8f}, Caso{{1080, 1920}, false, 169}}) {
    SCOPED_TRACE(::testing::Message() << caso.pantalla.x << "x" << caso.pantalla.y);
    LevelManager* lm = Start(15, caso.pantalla);
    ASSERT_TRUE(lm);
    TableroFichas* board = Board(lm);
    ASSERT_TRUE(board);
    Frames(1);
    EXPECT_EQ(board->CantidadFilas(), 6);
    EXPECT_EQ(board->CantidadColumnas(), 5);
    EXPECT_EQ(board->drawnTurned, caso.tumbado);
    EXPECT_EQ(board->DrawnColumns(), caso.tumbado ? 6 : 5);
    int cartas = 0;
    EXPECT_EQ(CartasFuera(AreaEnPantalla(), cartas), "");
    EXPECT_EQ(CartasFuera({0, 0, caso.pantalla.x, caso.pantalla.y}, cartas), "");
    EXPECT_EQ(cartas, 30);
    float menor = 1e9f;
    Caja tablero{1e9f, 1e9f, -1e9f, -1e9f};
    for (const DrawItem& item : engine().lastFrame().items)
      if (item.kind == DrawItem::Kind::Quad && EsCarta(item.quad)) {
        const Caja k = CajaDe(item.quad);
        menor = std::min({menor, k.x1 - k.x0, k.y1 - k.y0});
        tablero = {std::min(tablero.x0, k.x0), std::min(tablero.y0, k.y0), std::max(tablero.x1, k.x1), std::max(tablero.y1, k.y1)};
      }
    EXPECT_GE(menor, caso.lado - 0.1f);
    // In a wide window the figures stand in a column at the left: the board is centred in the
    // room beside it, not in the window, so the gaps at its two sides match.
    if (caso.pantalla.x > caso.pantalla.y) {
      float columna = 0;
      for (Transform* pieza : engine().Find("MainCanvas/Header")->transform().children())
        if (auto* r = pieza->gameObject().GetComponent<RectTransform>()) columna = std::max(columna, r->ScreenRect().xMax());
      ASSERT_GT(columna, 0);
      EXPECT_LT(columna, tablero.x0);
      EXPECT_NEAR(tablero.x0 - columna, caso.pantalla.x - tablero.x1, 0.03f * caso.pantalla.x)
          << "column's edge " << columna << ", board " << tablero.x0 << " to " << tablero.x1;
    }
    // Lying down, the model's top row runs up the left edge and its first column along the foot.
    const Vec2 arribaIzq = ScreenOf(*board->Carta(5, 0)), abajoIzq = ScreenOf(*board->Carta(0, 0)),
               abajoDer = ScreenOf(*board->Carta(0, 4));
    if (caso.tumbado) {
      EXPECT_LT(arribaIzq.x, abajoIzq.x);
      EXPECT_NEAR(arribaIzq.y, abajoIzq.y, 0.5f);
      EXPECT_GT(abajoDer.y, abajoIzq.y);
    } else {
      EXPECT_GT(arribaIzq.y, abajoIzq.y);
      EXPECT_GT(abajoDer.x, abajoIzq.x);
    }
  }
}

// The window changes shape while cards trade places: the drawing turns at once, the swap ends on
// the turned grid's places, and taps still name the cards by the model's rows and columns.
TEST_F(BoardFittingTest, TheDrawingTurnsWithTheWindowMidSwapAndTapsStillNameTheSameCards) {
  LevelManager* lm = Start(28, {540, 960});  // 8 rows by 6 columns, swaps three cards
  ASSERT_TRUE(lm);
  TableroFichas* board = Board(lm);
  ASSERT_TRUE(board);
  lm->modificadores._swapTiempo = 1e9f;  // only the swap started here
  const CodeGrid dealt = board->board();
  board->CambiarCartas(3);
  world->run.Until([&] { return board->swapTime > 0.3f; }, 5);  // a third of the way
  ASSERT_GT(board->swapCantidadCartas, 0);
  for (Vec2 pantalla : {Vec2{1600, 900}, Vec2{540, 960}, Vec2{1366, 768}}) {
    SCOPED_TRACE(::testing::Message() << pantalla.x << "x" << pantalla.y);
    world->backend.SetScreenSize(pantalla);
    Frames(1);
    if (pantalla.x == 1600) {
      EXPECT_GT(board->swapCantidadCartas, 0) << "the drawing turned while the cards moved";
      world->run.Until([&] { return board->swapCantidadCartas == 0; }, 5);
      Frames(1);
    }
    EXPECT_EQ(board->drawnTurned, pantalla.x > pantalla.y);
    int cartas = 0;
    EXPECT_EQ(CartasFuera({0, 0, pantalla.x, pantalla.y}, cartas), "");
    EXPECT_EQ(CartasFuera(AreaEnPantalla(), cartas), "");
    EXPECT_EQ(cartas, 48);
    // Every card on a place of the drawn grid, no two on one place.
    const float paso = board->tamanioFicha + board->EspacioCartas;
    std::set<std::pair<int, int>> lugares;
    for (int f = 0; f < 8; ++f)
      for (int c = 0; c < 6; ++c) {
        const Vec3 p = board->Carta(f, c)->transform().localPosition();
        const int x = static_cast<int>(std::lround(p.x / paso)), y = static_cast<int>(std::lround(p.y / paso));
        EXPECT_NEAR(p.x, static_cast<float>(x) * paso, 1e-3f);
        EXPECT_NEAR(p.y, static_cast<float>(y) * paso, 1e-3f);
        EXPECT_TRUE(x >= 0 && x < board->DrawnColumns() && y >= 0 && y < board->DrawnRows());
        lugares.insert({x, y});
      }
    EXPECT_EQ(lugares.size(), 48u);
  }
  EXPECT_EQ(board->board(), dealt);
  EXPECT_EQ(board->CantidadFilas(), 8);
  // Two cards tapped where they are drawn report their own row and column.
  std::vector<std::pair<int, int>> tocadas;
  const SubscriptionId sub = board->CartaSeleccionada.Subscribe([&](int f, int c, int, int) { tocadas.push_back({f, c}); });
  TapCard(*board, 7, 0);
  TapCard(*board, 2, 5);
  board->CartaSeleccionada.Unsubscribe(sub);
  EXPECT_EQ(tocadas, (std::vector<std::pair<int, int>>{{7, 0}, {2, 5}}));
}

}  // namespace
}  // namespace memoria
