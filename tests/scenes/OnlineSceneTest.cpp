// The online scenes as the player meets them: the menu's online button, the lobby with its
// characters and tickets, and the match scene's search screen giving way to the computer.
#include "scenes/GameSceneFixture.h"

#include "menus/MenuManager.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "online/PantallasOnline.h"
#include "platform/services/EmbeddedDocumentStore.h"

namespace memoria {
namespace {

struct OnlineSceneTest : testing::GameSceneTest {
  void SetUp() override {
    GameSceneTest::SetUp();
    DatabaseAPI::SetDefaultInstance(store, &engine().mainThread());
  }
  void TearDown() override { DatabaseAPI::SetDefaultInstance(nullptr, nullptr); }
  // Frames with the store's answers delivered before each, so no frame races its thread.
  bool StepUntil(const std::function<bool()>& condition, int frames) {
    for (int i = 0; i < frames && !condition(); ++i) {
      store->Drain();
      world->run.Frame();
    }
    return condition();
  }
  std::shared_ptr<EmbeddedDocumentStore> store = std::make_shared<EmbeddedDocumentStore>();
};

TEST_F(OnlineSceneTest, TheMenuButtonOpensTheLobbyWhosePlaySpendsATicketOrOffersTickets) {
  Open("Menu", {});
  auto* menu = engine().FindObjectOfType<MenuManager>();
  ASSERT_NE(menu, nullptr);
  menu->LoadSceneGameOnline();
  ASSERT_TRUE(world->run.Until([&] { return engine().scenes().activeSceneName() == "JuegoOnline_Menu"; }, 3));
  Frames(1);
  auto* lobby = engine().FindObjectOfType<MenuOnlineManager>();
  ASSERT_NE(lobby, nullptr);
  auto& datos = GlobalDataManager::Instance(engine());

  // A locked character does nothing; the first one is always there.
  datos.CodPersonajeOnline = 0;
  int locked = -1;
  for (int i = 7; i > 0 && locked < 0; --i)
    if (!datos.isCharacterUnlock(i)) locked = i;
  ASSERT_GT(locked, 0) << "a new player has characters still to win";
  lobby->personajes[static_cast<std::size_t>(locked)]->Elegir();
  EXPECT_EQ(datos.CodPersonajeOnline, 0);
  EXPECT_TRUE(lobby->personajes[static_cast<std::size_t>(locked)]->candado->activeSelf());
  lobby->personajes[0]->Elegir();
  EXPECT_EQ(datos.CodPersonaje(), 0);

  datos.SetTickets(0);
  lobby->Jugar();
  Frames(1);
  EXPECT_TRUE(lobby->MenuTickets->activeSelf());
  EXPECT_EQ(engine().scenes().activeSceneName(), "JuegoOnline_Menu");
  lobby->CerrarTickets();
  datos.SetTickets(4);
  lobby->Jugar();
  Frames(1);
  EXPECT_EQ(datos.Tickets(), 3);
  ASSERT_EQ(engine().scenes().activeSceneName(), "JuegoOnline");
}

TEST_F(OnlineSceneTest, TheSearchScreenShowsUntilTheComputerStandsInAndTheResultsComeUp) {
  GlobalDataManager::Instance(engine()).SetTickets(5);
  Open("JuegoOnline", {});
  auto* lm = engine().FindObjectOfType<LevelManagerVsOnline>();
  ASSERT_NE(lm, nullptr);
  ASSERT_TRUE(StepUntil([&] { return lm->Estado == enmEstadoMultijugador::EnCola; }, 5));
  EXPECT_TRUE(Active("MenuSearchGame"));
  ASSERT_TRUE(StepUntil([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 200));
  EXPECT_TRUE(lm->EsJugadaBot);
  EXPECT_FALSE(Active("MenuSearchGame"));
  EXPECT_FALSE(Active("GameOverUI_Online"));
  // The player leaves a match against the computer: nothing written, straight to the lobby.
  lm->LeaveMatch();
  EXPECT_TRUE(Active("LeaveMatchMenu"));
  lm->LeaveOK();
  ASSERT_TRUE(StepUntil([&] { return engine().scenes().activeSceneName() == "JuegoOnline_Menu"; }, 30));
  EXPECT_EQ(GlobalDataManager::Instance(engine()).datos().cantJugadasTot, 0);
}

}  // namespace
}  // namespace memoria
