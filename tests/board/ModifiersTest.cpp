#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BoardWorld.h"
#include "board/ProgramaModificadores.h"

namespace memoria {
namespace {

// A stand-in for a mode controller: runs the schedule on every frame while it is active.
class ControladorPrueba : public Component {
 public:
  ProgramaModificadores programa;
  Ref<TableroFichas> tablero;
  bool activo = true;
  void Update() override {
    if (activo && tablero) programa.Avanzar(engine().time().deltaTime(), *tablero);
  }
};

struct ModifiersTest : ::testing::Test {
  BoardWorld w{0.05};
  ControladorPrueba* control = nullptr;
  TableroFichas* Start(const ValoresModificadores& valores, const CodeGrid& grid = ParesPorColumna(4)) {
    control = w.world.engine.CreateObject("Control")->AddComponent<ControladorPrueba>();
    TableroFichas* t = w.Build(grid);
    control->tablero = t;
    control->programa.Iniciar(valores);
    return t;
  }
  std::vector<Vec3> Positions() {
    std::vector<Vec3> out;
    for (int x = 0; x < w.tablero->cardBoard.columnas(); ++x)
      for (int y = 0; y < w.tablero->cardBoard.filas(); ++y)
        if (MemoryCard* c = w.tablero->cardBoard(x, y).get()) out.push_back(c->transform().position());
    return out;
  }
};

void ExpectNear(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST_F(ModifiersTest, NoRotationOrSwapWithoutPositiveLevelValues) {
  const ValoresModificadores cases[] = {{0, 1, 1, 0}, {-90, 1, 1, -2}, {0, 0, 0, 0}};
  for (const auto& v : cases) {
    BoardWorld b{0.05};
    auto* c = b.world.engine.CreateObject("Control")->AddComponent<ControladorPrueba>();
    TableroFichas* t = b.Build(ParesPorColumna(4));
    c->tablero = t;
    c->programa.Iniciar(v);
    bool everMoved = false;
    for (int i = 0; i < 100; ++i) {
      b.world.run.Frame();
      everMoved = everMoved || t->isMoving || c->programa._isMoving;
    }
    EXPECT_FALSE(everMoved) << v.RotGrados << " " << v.SwapCantidad;
    EXPECT_FLOAT_EQ(t->transform().rotation(), 0);
  }
}

TEST_F(ModifiersTest, A180RotationMirrorsTheLayoutThroughTheCentreWithPicturesUpright) {
  TableroFichas* t = Start({180, 4, 0, 0});  // the next rotation falls due at 4 s, after the checks
  const Vec3 firstBefore = w.Card(0, 0)->transform().position();
  const Vec3 lastBefore = w.Card(1, 3)->transform().position();
  w.Seconds(3.9);
  EXPECT_FALSE(control->programa._isMoving);
  w.Seconds(0.2);
  EXPECT_TRUE(control->programa._isMoving);
  w.Seconds(1.0);  // 90 degrees per second: about halfway
  EXPECT_NEAR(std::fmod(t->transform().rotation() + 360, 360), 95, 10);
  w.Seconds(1.1);
  EXPECT_FALSE(control->programa._isMoving);
  EXPECT_TRUE(t->isMoving);  // the cards spin now
  w.Seconds(1.0);
  EXPECT_FALSE(t->isMoving);
  ExpectNear(w.Card(0, 0)->transform().position(), lastBefore);
  ExpectNear(w.Card(1, 3)->transform().position(), firstBefore);
  EXPECT_NEAR(std::fmod(w.Card(0, 0)->transform().rotation() + 720, 360), 0, 1e-2);
  // A card keeps its row and column: a move by cell addresses the same card object.
  EXPECT_EQ(w.Card(0, 0)->fila, 0);
  EXPECT_EQ(t->SeleccionarCarta(0, 0, 1), 0);
  EXPECT_EQ(w.eventos.back(), "Carta 0,0 #1 =0");
}

TEST_F(ModifiersTest, ANinetyDegreeRotationTurnsAboutTheBoardCentre) {
  TableroFichas* t = Start({90, 0.05f, 0, 0});
  const Vec2 c = t->centro;
  const Vec3 p = w.Card(0, 0)->transform().position();
  w.world.run.Until([&] { return t->isMoving; }, 5);
  const Vec3 expected{c.x - (p.y - c.y), c.y + (p.x - c.x), 0};  // p turned 90 degrees CCW about c
  ExpectNear(w.Card(0, 0)->transform().position(), expected);
}

TEST_F(ModifiersTest, WithNoIntervalTheNextRotationStartsRightAfterTheCardSpin) {
  TableroFichas* t = Start({90, 0, 0, 0});
  int started = 0, spinEndFrame = -10;
  bool prevRotating = false, prevSpinning = false;
  for (int i = 0; i < 100; ++i) {  // 5 s: a rotation takes 1 s of turn and 1 s of spin
    w.world.run.Frame();
    if (prevSpinning && !t->isMoving) spinEndFrame = i;
    if (control->programa._isMoving && !prevRotating) {
      ++started;
      if (started > 1) {
        EXPECT_EQ(i, spinEndFrame + 1);
      }
    }
    prevRotating = control->programa._isMoving;
    prevSpinning = t->isMoving;
  }
  EXPECT_EQ(started, 3);
}

TEST_F(ModifiersTest, ASwapMovesTheDrawnSetOnePlaceAlongACycle) {
  TableroFichas* t = Start({0, 0, 0, 0});
  t->CambiarCartas(3);
  ASSERT_EQ(t->swapCantidadCartas, 3);
  EXPECT_TRUE(t->isMoving);
  std::vector<MemoryCard*> set;
  for (auto& r : t->swapCard) set.push_back(r.get());
  const auto original = t->swapPosOriginal;
  std::vector<std::pair<int, int>> cells;
  for (MemoryCard* c : set) cells.emplace_back(c->fila, c->columna);
  w.Seconds(0.5);
  EXPECT_TRUE(t->isMoving);
  w.Seconds(0.6);
  EXPECT_FALSE(t->isMoving);
  EXPECT_EQ(t->swapCantidadCartas, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    ExpectNear(set[i]->transform().position(), original[(i + 1) % 3]);
    EXPECT_EQ(std::make_pair(set[i]->fila, set[i]->columna), cells[i]);
    EXPECT_EQ(t->Carta(cells[i].first, cells[i].second), set[i]);
  }
}

TEST_F(ModifiersTest, SwapSetSizeFollowsTheUnmatchedCards) {
  TableroFichas* t = Start({0, 0, 0, 0});
  t->CambiarCartas(100);
  EXPECT_EQ(t->swapCantidadCartas, 8);  // every unmatched card
  w.Seconds(1.1);
  w.Jugada(0, 0, 1, 0);
  w.Jugada(0, 1, 1, 1);
  w.Jugada(0, 2, 1, 2);
  t->Estado = enmEstadoTablero::Activo;
  t->CambiarCartas(5);
  EXPECT_EQ(t->swapCantidadCartas, 0);  // two left: no swap
  EXPECT_FALSE(t->isMoving);

  // A single card goes to its own place, but the board counts as moving for the second.
  BoardWorld b{0.05};
  TableroFichas* u = b.Build(ParesPorColumna(4));
  u->CambiarCartas(1);
  ASSERT_EQ(u->swapCantidadCartas, 1);
  const Vec3 at = u->swapCard[0]->transform().position();
  b.Seconds(0.5);
  EXPECT_TRUE(u->isMoving);
  ExpectNear(u->swapCard[0]->transform().position(), at);
  b.Seconds(0.6);
  EXPECT_FALSE(u->isMoving);
}

TEST_F(ModifiersTest, FewerThanThreeUnmatchedCardsRestartTheSwapCountdown) {
  TableroFichas* t = Start({0, 0, 1.0f, 4}, ParesPorColumna(2));
  w.Jugada(0, 0, 1, 0);
  w.Seconds(1.1);
  EXPECT_EQ(t->swapCantidadCartas, 0);
  EXPECT_NEAR(control->programa._swapTiempo, 0.9, 0.06);  // restarted about 0.1 s ago
}

TEST_F(ModifiersTest, AnInactiveBoardHoldsARunningSwapWhereItStands) {
  TableroFichas* t = Start({0, 0, 0, 0});
  t->CambiarCartas(8);
  w.Seconds(0.3);
  t->Estado = enmEstadoTablero::Inactivo;
  const auto held = Positions();
  w.Seconds(2);
  const auto still = Positions();
  for (std::size_t i = 0; i < held.size(); ++i) ExpectNear(still[i], held[i], 0);
  EXPECT_TRUE(t->isMoving);
  t->Estado = enmEstadoTablero::Activo;
  w.Seconds(0.8);
  EXPECT_FALSE(t->isMoving);
}

TEST_F(ModifiersTest, ASwapFallingDueDuringARotationWaitsUntilEverythingStops) {
  // Rotation due at 2 s: the board turns 45 degrees in 0.5 s and the cards spin for 1 s, so
  // things move from 2.0 to 3.5 s. The swap, due at 2.2 s, has 0.2 s left when the rotation
  // starts and must fire about 0.2 s after everything stopped; the next rotation (due at 4 s)
  // then waits for the swap.
  TableroFichas* t = Start({45, 2, 2.2f, 3});
  const double t0 = w.world.engine.time().time();
  double rotationStart = -1, stopped = -1, swapStart = -1, secondRotation = -1;
  for (int i = 0; i < 120 && secondRotation < 0; ++i) {
    w.world.run.Frame();
    const double now = w.world.engine.time().time() - t0;
    const bool rotating = control->programa._isMoving;
    if (rotating && rotationStart < 0) rotationStart = now;
    if (rotationStart >= 0 && stopped < 0 && !rotating && !t->isMoving) stopped = now;
    if (t->swapCantidadCartas > 0 && swapStart < 0) {
      swapStart = now;
      EXPECT_FALSE(rotating);
    }
    if (swapStart >= 0 && rotating && now > rotationStart + 1) secondRotation = now;
  }
  EXPECT_NEAR(rotationStart, 2.0, 0.11);
  EXPECT_NEAR(stopped, 3.5, 0.11);
  EXPECT_NEAR(swapStart, stopped + 0.2, 0.11);
  EXPECT_NEAR(secondRotation, swapStart + 1.05, 0.11);
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// A loop that rests on a still board wakes when the schedule says: nothing happens before that
// moment, the step happens at it, and while anything turns the schedule wants every frame.
TEST(ModifierScheduleTest, TheNextStepFallsWhenTheScheduleSays) {
  struct Case {
    const char* what;
    ValoresModificadores valores;
    double firstStep;  // seconds of play; infinity: never
  };
  const double never = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"no modifiers", {0, 0, 0, 0}, never},
      {"a rotation every 7 s", {90, 7, 0, 0}, 7},
      {"a swap every 4.5 s", {0, 0, 4.5f, 3}, 4.5},
      {"both: the swap first", {180, 9, 2.5f, 3}, 2.5},
      {"both: the rotation first", {90, 3, 6, 3}, 3},
  };
  for (const Case& c : cases) {
    ProgramaModificadores p;
    p.Iniciar(c.valores);
    const double hasta = p.SegundosHastaPaso(false);
    EXPECT_DOUBLE_EQ(hasta, c.firstStep) << c.what;
    if (std::isinf(hasta)) continue;
    const PasoModificadores antes = p.Paso(static_cast<float>(hasta) - 0.05f, false);
    EXPECT_TRUE(antes.swap == 0 && antes.giro == 0) << c.what << ": nothing before the moment";
    EXPECT_NEAR(p.SegundosHastaPaso(false), 0.05, 1e-4) << c.what;
    const PasoModificadores paso = p.Paso(0.06f, false);
    EXPECT_TRUE(paso.swap > 0 || paso.giro > 0) << c.what << ": the step at the moment";
    if (paso.giro > 0) {
      EXPECT_EQ(p.SegundosHastaPaso(false), 0) << c.what << ": the board turns frame by frame";
    }
  }
  ProgramaModificadores p;
  p.Iniciar({0, 0, 2, 3});
  EXPECT_EQ(p.SegundosHastaPaso(true), 0) << "cards moving: every frame";
}

}  // namespace
}  // namespace memoria
