// The last pair is seen: the tap that completes the board ends the game in that frame (state and
// events as ever), while the end panel waits for the pair's flip and pop before it comes in,
// and its stars pop one after another once it is in place.
#include "scenes/GameSceneFixture.h"

#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "modes/UIGameOver.h"
#include "ui/Palette.h"

namespace memoria {
namespace {

using testing::GameSceneTest;

TEST_F(GameSceneTest, TheCompletingPairIsSeenBeforeTheEndPanelComesIn) {
  Open("Progresivo", {{"nivel", "1"}, {"t_juego", "normal"}});
  LevelManager* lm = Single();
  ASSERT_TRUE(lm);
  world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
  TableroFichas* board = Board(lm);
  ASSERT_TRUE(board);
  const auto pairs = Pairs(*board);
  ASSERT_EQ(pairs.size(), 2u);
  TapCard(*board, pairs[0].first.first, pairs[0].first.second);
  TapCard(*board, pairs[0].second.first, pairs[0].second.second);
  TapCard(*board, pairs[1].first.first, pairs[1].first.second);

  world->run.SetDt(0.05);
  MemoryCard* last = board->Carta(pairs[1].second.first, pairs[1].second.second);
  ASSERT_TRUE(last);
  world->backend.InjectTap(ScreenOf(*last));
  Frames(1);
  // The rules' side is unchanged: the game is over and its screen is up in the tap's frame.
  ASSERT_EQ(lm->EstadoJuego, enmEstadoJuego::Terminado);
  UIGameOver* screen = lm->GameOver.get();
  ASSERT_TRUE(screen && screen->gameObject().activeInHierarchy());

  GameObject* panel = engine().Find("MainCanvas/GameOverUI/Panel");
  GameObject* backdrop = engine().Find("MainCanvas/GameOverUI/Fondo");
  ASSERT_TRUE(panel && backdrop);
  auto panelTop = [&] { return panel->GetComponent<RectTransform>()->ScreenRect().yMax(); };
  auto dim = [&] { return backdrop->GetComponent<Image>()->color.a; };
  // While the pair flips and pops, the panel is out of sight and the board is not dimmed.
  double t = 0.05;
  for (; t < ui::kEndPanelDelay - 0.01; t += 0.05) {
    EXPECT_LT(panelTop(), 0) << "panel in sight at " << t << " s";
    EXPECT_EQ(dim(), 0) << t;
    Frames(1);
  }
  EXPECT_FLOAT_EQ(last->render->visualScale.x, last->render->visualScale.y) << "the flip has ended";
  EXPECT_TRUE(last->isTurned);
  // Then it comes in: the backdrop darkens and the panel rises into place within 0.2 s.
  Frames(static_cast<int>(ui::kPanelEntrance / 0.05) + 1);
  EXPECT_GT(panelTop(), 0);
  EXPECT_GT(dim(), 0.3f);
  const float rest = panelTop();
  Frames(2);
  EXPECT_FLOAT_EQ(panelTop(), rest) << "at rest";

  // Three stars, each out at its own moment.
  ASSERT_EQ(lm->resultado.estrellas, 3);
  std::vector<double> outAt(3, -1);
  for (int frame = 0; frame < 40; ++frame) {
    GameObject* stars[3] = {screen->Estrella1.get(), screen->Estrella2.get(), screen->Estrella3.get()};
    for (int i = 0; i < 3; ++i)
      if (outAt[static_cast<std::size_t>(i)] < 0 && stars[i]->activeSelf() && stars[i]->transform().localScale().x > 0)
        outAt[static_cast<std::size_t>(i)] = frame;
    Frames(1);
  }
  EXPECT_GE(outAt[0], 0);
  EXPECT_GT(outAt[1], outAt[0]);
  EXPECT_GT(outAt[2], outAt[1]);
}

}  // namespace
}  // namespace memoria
