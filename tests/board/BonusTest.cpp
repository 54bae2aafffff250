/*
 * Checks what a matched pair earns beyond its base points: bonus points, a popup, a sound and an
 * achievement report. Each test deals a small board in a headless world, plays cells by row and
 * column, then compares the player's totals with what the world recorded. Events, sounds and
 * service calls pile up in that world, so a test either expects the whole history or clears or
 * slices it before the move it is about. Whether the second card was seen before decides between
 * the lucky bonus and a combo, so the order of the two cells in a move matters.
 */
#include <gtest/gtest.h>

#include "BoardWorld.h"
#include "board/AchievementRecord.h"
#include "board/Bonus.h"
#include "board/PopupCombo.h"
#include "engine/ui/Graphic.h"

namespace memoria {
namespace {

using Strings = std::vector<std::string>;

struct BonusTest : ::testing::Test {
  BoardWorld w{0.05};

  // Reads the popups alive at this moment, so the list shrinks again once a popup's time is up.
  // The tests rely on oldest first.
  std::vector<std::string> Popups() {
    std::vector<std::string> out;
    for (PopupCombo* p : w.world.engine.FindObjectsOfType<PopupCombo>()) out.push_back(p->popupText->text);
    return out;
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const auto& c : w.gameServices().calls) out.push_back(c.what + " " + c.id);
    return out;
  }
};

TEST_F(BonusTest, TheFirstPairTriedEarnsTheFirstMoveBonusOnly) {
  w.localization().texts["Combo.First"] = "¡A la primera!";
  w.camera->transform().SetPosition({1.5f, -2, -10});  // the world origin off the screen centre
  TableroFichas* t = w.Build(ParesPorColumna(3));
  w.Tap(0, 1);
  w.Tap(1, 1);
  // Puntos includes the bonus: 100 for the pair + 200 for the first move = 300. The second card
  // was unseen too, yet no lucky 100 is added on top.
  EXPECT_EQ(t->Jugador()[0].Puntos, 300);
  EXPECT_EQ(t->Jugador()[0].Bonus, 200);
  EXPECT_EQ(Popups(), Strings{"¡A la primera!"});
  EXPECT_EQ(w.Sonidos(), (Strings{"Carta", "Carta", "Pareja", "Lucky"}));
  EXPECT_EQ(Reports(), Strings{"increment achievement_lucky_guy"});
  EXPECT_EQ(t->paresSeguidos(), 1);
  EXPECT_FALSE(t->primerMovimiento());
  EXPECT_EQ(w.eventos.back(), "Par 0");

  // The popup stands over the middle of the board as drawn (not at the world origin, which the
  // camera has moved away from it) and lives for its clip.
  auto* rect = w.world.engine.FindObjectOfType<PopupCombo>()->gameObject().GetComponent<RectTransform>();
  // Starts inverted, so the first card found sets both corners.
  Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
  for (int f = 0; f < t->CantidadFilas(); ++f)
    for (int c = 0; c < t->CantidadColumnas(); ++c) {
      const MemoryCard* card = w.Card(f, c);
      if (!card) continue;
      const Vec2 p = w.ScreenOf(card);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
  const Vec2 middle = (lo + hi) * 0.5f, origin = w.ScreenOf(Vec3{0, 0, 0});
  // Guards the two checks below: if the board's middle fell near the world origin, a popup wrongly
  // placed at the origin would pass them as well.
  ASSERT_GT(std::abs(middle.x - origin.x) + std::abs(middle.y - origin.y), 50);
  EXPECT_NEAR(rect->ScreenRect().Center().x, middle.x, 0.5);
  EXPECT_NEAR(rect->ScreenRect().Center().y, middle.y, 0.5);
  w.Seconds(0.7);
  EXPECT_EQ(Popups().size(), 1u);
  w.Seconds(0.2);
  EXPECT_TRUE(Popups().empty());
}

TEST_F(BonusTest, ANeverSeenSecondCardIsLuckyAndAStreakShowsItsCountIncludingIt) {
  TableroFichas* t = w.Build(ParesPorColumna(4));
  w.Jugada(0, 0, 1, 0);  // first move: +200
  w.Jugada(0, 1, 1, 1);  // (1, 1) never seen: lucky +100, no combo although the streak is 2
  EXPECT_EQ(t->paresSeguidos(), 2);
  EXPECT_EQ(t->Jugador()[0].Bonus, 300);
  // No texts are set in this test, so the popups show their keys.
  EXPECT_EQ(Popups(), (Strings{"Combo.First", "Combo.Lucky"}));
  t->MostrarCartasHint();
  t->OcultarCartasHint();
  w.Jugada(0, 2, 1, 2);  // seen by the hint only: no lucky, combo of three
  EXPECT_EQ(t->Jugador()[0].Bonus, 450);
  EXPECT_EQ(Popups().back(), "Combo.Combo X3");
  EXPECT_EQ(Reports(), (Strings{"increment achievement_lucky_guy", "increment achievement_lucky_guy"}));
}

TEST_F(BonusTest, AMissEndsTheStreakAndASeenCardEarnsNoLuckyBonus) {
  TableroFichas* t = w.Build(ParesPorColumna(4));
  w.Jugada(0, 0, 0, 1);  // miss: the first pair tried did not match, so no first-move bonus later
  w.Seconds(1.1);
  // The unseen (1, 1) goes first on purpose: luck is judged on the second card, so the reverse
  // order would have earned the lucky bonus.
  w.Jugada(1, 1, 0, 1);  // (0, 1) seen before: base points only
  EXPECT_EQ(t->Jugador()[0].Puntos, 100);
  EXPECT_EQ(t->Jugador()[0].Bonus, 0);
  EXPECT_TRUE(Popups().empty());
  w.Jugada(1, 0, 0, 0);  // streak 2, second card seen: combo X2
  EXPECT_EQ(t->Jugador()[0].Bonus, 100);
  EXPECT_EQ(Popups(), Strings{"Combo.Combo X2"});
  // Codes 2 and 3 differ; the streak drops to 0 at once, before the cards are turned back.
  w.Jugada(0, 2, 0, 3);
  EXPECT_EQ(t->paresSeguidos(), 0);
}

// Ten pairs, all seen through a hint first: the streak table, the alternating combo sounds and
// the achievement reports, with the game services answering success or failure.
TEST_F(BonusTest, ComboTableSoundsAndAchievementsAlongAStreak) {
  for (const bool serviceFails : {false, true}) {
    SCOPED_TRACE(serviceFails ? "reports fail" : "reports succeed");
    // A fresh world for each pass, so no points or recorded achievements carry over. The fixture's
    // Popups() and Reports() read w, not b, hence the local loops below.
    BoardWorld b{0.05};
    b.gameServices().fail = serviceFails;
    auto record = std::make_shared<MemoryAchievementRecord>();
    // Strike gets a mapped id and is reported under it; the other achievements have no entry and
    // go out under their own names.
    record->ids[LOGRO_COMBO_STRIKE] = "CgkStrike";
    SetAchievementRecord(b.world.engine, record);
    TableroFichas* t = b.Build(ParesPorColumna(10));
    // Counts as a look at all the cards, so no second card is lucky and the combo bonuses show in
    // each later move.
    t->MostrarCartasHint();
    t->OcultarCartasHint();

    // By streak length: 200 for the first move, 100 at two, 150 from three to nine, 0 for the
    // completing pair. The total ends at 10 * 100 + 1350 = 2350.
    const int expectedBonus[] = {200, 100, 150, 150, 150, 150, 150, 150, 150, 0};
    int puntos = 0;
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(k + 1);
      const std::size_t sounds = b.Sonidos().size();
      b.gameServices().calls.clear();
      b.Jugada(0, k, 1, k);
      puntos += 100 + expectedBonus[k];
      EXPECT_EQ(t->Jugador()[0].Puntos, puntos);
      EXPECT_EQ(t->paresSeguidos(), k + 1);
      const Strings all = b.Sonidos();
      const Strings played(all.begin() + static_cast<long>(sounds), all.end());
      Strings reports;
      for (const auto& c : b.gameServices().calls) {
        reports.push_back(c.what + " " + c.id);
        if (c.what == "progress") {
          EXPECT_DOUBLE_EQ(c.value, 100.0);
        }
      }
      Strings expectedReports;
      if (k == 0) {
        EXPECT_EQ(played, (Strings{"Carta", "Carta", "Pareja", "Lucky"}));
        expectedReports.push_back("increment achievement_lucky_guy");
      } else if (k < 9) {
        // Even streaks play "Combo", odd ones "Combo2": k = 1 is a streak of 2.
        const std::string combo = k % 2 == 1 ? "Combo" : "Combo2";
        EXPECT_EQ(played, (Strings{"Carta", "Carta", "Pareja", combo}));
        // Strike is due from the fourth pair (k = 3) and killer from the eighth (k = 7). A
        // successful report is recorded and not repeated; a failed one is sent again with each
        // later combo, so at k = 7 the failing pass expects both, strike first.
        const bool strikeRecorded = !serviceFails && k > 3;
        if (k >= 3 && !strikeRecorded) expectedReports.push_back("progress CgkStrike");
        const bool killerRecorded = !serviceFails && k > 7;
        if (k >= 7 && !killerRecorded) expectedReports.push_back("progress achievement_killer_combo");
      } else {
        EXPECT_EQ(played, (Strings{"Carta", "Carta"}));  // the completing pair: no pair sound
      }
      EXPECT_EQ(reports, expectedReports);
    }
    EXPECT_EQ(record->LogroDesbloqueado("CgkStrike"), !serviceFails);
    EXPECT_EQ(record->LogroDesbloqueado("achievement_killer_combo"), !serviceFails);
    std::vector<std::string> popups;
    for (PopupCombo* p : b.world.engine.FindObjectsOfType<PopupCombo>()) popups.push_back(p->popupText->text);
    // Ten pairs but nine popups: the completing pair shows none.
    ASSERT_EQ(popups.size(), 9u);
    EXPECT_EQ(popups[1], "Combo.Combo X2");
    EXPECT_EQ(popups[8], "Combo.Combo X9");
  }
}

TEST_F(BonusTest, TheCompletingPairEarnsBasePointsAndEndsTheBoardBeforeItsPairEvent) {
  TableroFichas* t = w.Build(ParesPorColumna(2));
  bool inactiveAtEnd = false;
  // Reads the state inside the handler, which proves the board is already inactive when FinTablero
  // is raised, not merely afterwards.
  t->FinTablero.Subscribe([&] { inactiveAtEnd = t->Estado == enmEstadoTablero::Inactivo; });
  w.Jugada(0, 0, 1, 0);
  w.eventos.clear();
  w.Jugada(0, 1, 1, 1);  // never seen: would be lucky, but it completes the board
  EXPECT_EQ(w.eventos, (Strings{"Carta 0,1 #1 =1", "Carta 1,1 #2 =1", "FinTablero", "Par 0"}));
  EXPECT_TRUE(inactiveAtEnd);
  EXPECT_EQ(t->Jugador()[0].Puntos, 300 + 100);
  EXPECT_EQ(t->Jugador()[0].Bonus, 200);
  EXPECT_EQ(Popups().size(), 1u);
  EXPECT_EQ(w.Sonidos(), (Strings{"Carta", "Carta", "Pareja", "Lucky", "Carta", "Carta"}));
}

// Completing the board takes precedence over the first-move bonus: the pair is worth its base 100,
// though the move is still counted.
TEST_F(BonusTest, ASinglePairBoardCompletesOnItsFirstMoveForOneHundred) {
  TableroFichas* t = w.Build(FilasArribaAbajo({{4, 4}}));
  w.Tap(0, 0);
  w.Tap(0, 1);
  EXPECT_EQ(t->Jugador()[0].Puntos, 100);
  EXPECT_EQ(t->Jugador()[0].Bonus, 0);
  EXPECT_EQ(t->Jugador()[0].Movimientos, 1);
  EXPECT_TRUE(Popups().empty());
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(w.eventos.back(), "Par 0");
  EXPECT_EQ(t->Estado, enmEstadoTablero::Inactivo);
}

TEST_F(BonusTest, TwoPlayerGamesHaveNoBonuses) {
  // Three pairs, so that two can be matched without completing the board, which would drop the
  // pair sound.
  TableroFichas* t = w.Build(ParesPorColumna(3), 2);
  w.Jugada(0, 0, 1, 0);
  w.Jugada(0, 1, 1, 1);
  // With two players a pair is worth 1 point instead of 100. Both pairs go to player 0, who keeps
  // the turn after a match.
  EXPECT_EQ(t->Jugador()[0].Puntos, 2);
  EXPECT_EQ(t->Jugador()[0].Bonus, 0);
  EXPECT_TRUE(Popups().empty());
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(w.Sonidos(), (Strings{"Carta", "Carta", "Pareja", "Carta", "Carta", "Pareja"}));
}

}  // namespace
}  // namespace memoria
