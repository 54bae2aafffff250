/*
 * Checks the scoring arithmetic of a level: the time bonus, the star count, the total and the
 * clock text. Each scoring test builds its own level description with Ventana and passes it to the
 * functions under test, so no state carries over between tests.
 */
#include <gtest/gtest.h>

#include "modes/Puntuacion.h"

namespace memoria {
namespace {

LevelItem Ventana(int min, int max, int puntos) {
  LevelItem l;
  l.MinTiempo = min;
  l.MaxTiempo = max;
  l.puntosTiempo = puntos;
  l.puntos1Estrella = 500;
  l.puntos2Estrella = 1000;
  l.puntos3Estrella = 1500;
  return l;
}

TEST(Puntuacion, TimeBonusFallsByWholePointsPerSecond) {
  const LevelItem l = Ventana(30, 90, 1000);
  // The loss per second is the integer quotient 1000 / (90 - 30) = 16, so 31 s gives 984 and 89 s
  // gives 1000 - 59 * 16 = 56. At 90 s that formula would still leave 40, yet the bonus must be 0.
  struct Case {
    float seconds;
    int bonus;
  } cases[] = {{0, 1000}, {30, 1000}, {30.9f, 1000}, {31, 984}, {31.99f, 984}, {89, 56}, {90, 0}, {400, 0}};
  for (const auto& c : cases) EXPECT_EQ(CalcularResultado(l, c.seconds, 0).bonusTiempo, c.bonus) << c.seconds;
  EXPECT_EQ(CalcularResultado(l, 30.9f, 0).segundos, 30) << "truncated, not rounded";
  // A window with no width never divides by zero.
  EXPECT_EQ(BonusTiempo(Ventana(40, 40, 700), 40), 700);
  EXPECT_EQ(BonusTiempo(Ventana(40, 40, 700), 41), 0);
}

TEST(Puntuacion, StarsAtExactThresholds) {
  const LevelItem l = Ventana(0, 0, 0);
  struct Case {
    int points;
    int stars;
  } cases[] = {{0, 0}, {499, 0}, {500, 1}, {999, 1}, {1000, 2}, {1499, 2}, {1500, 3}, {9000, 3}};
  for (const auto& c : cases) {
    const auto r = CalcularResultado(l, 5, c.points);
    EXPECT_EQ(r.estrellas, c.stars) << c.points;
    EXPECT_EQ(r.total, c.points);
  }
  EXPECT_EQ(CalcularResultado(Ventana(30, 90, 1000), 31, 600).total, 1584) << "the total includes the time bonus";
}

TEST(Puntuacion, ClockTextRoundsSecondsHalfToEven) {
  // 58.5 goes down to the even 58, while 59.5 goes up to 60 and carries into the minutes.
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{0, "00:00"},     {59.4f, "00:59"},  {59.5f, "01:00"}, {59.6f, "01:00"},
               {58.5f, "00:58"}, {61.2f, "01:01"},  {119.6f, "02:00"}, {600, "10:00"}};
  for (const auto& c : cases) EXPECT_EQ(TextoTiempo(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace memoria
