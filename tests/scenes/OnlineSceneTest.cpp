// The online scenes as the player meets them: the menu's online button, the lobby with its
// characters and tickets, and the match scene's search screen giving way to the computer.
#include "scenes/GameSceneFixture.h"

#include "menus/MenuManager.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "online/PantallasOnline.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "scenes/EnfoqueTablero.h"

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

TEST_F(OnlineSceneTest, TheMatchIsPlayedFromTheKeyboardOnThePlayersTurn) {
  GlobalDataManager::Instance(engine()).SetTickets(5);
  Open("JuegoOnline", {});
  auto* lm = engine().FindObjectOfType<LevelManagerVsOnline>();
  ASSERT_NE(lm, nullptr);
  ASSERT_TRUE(StepUntil([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 300));
  auto* board = engine().FindObjectOfType<TableroFichas>();
  ASSERT_NE(board, nullptr);
  // The computer may begin: the keyboard waits for the player's turn like a finger.
  ASSERT_TRUE(StepUntil([&] { return board->Estado == enmEstadoTablero::Activo; }, 2000));
  auto turned = [&] {
    int n = 0;
    for (int f = 0; f < board->CantidadFilas(); ++f)
      for (int c = 0; c < board->CantidadColumnas(); ++c)
        if (MemoryCard* card = board->Carta(f, c); card && card->isTurned) ++n;
    return n;
  };
  const int before = turned();
  auto press = [&](Key k) {
    engine().input().FeedKey(k);
    StepUntil([] { return false; }, 1);
  };
  press(Key::Right);  // the first key shows the mark
  auto* mark = engine().FindObjectOfType<EnfoqueTablero>();
  ASSERT_NE(mark, nullptr);
  // Along the rows to a card still face down (the computer may have found pairs).
  for (int i = 0; i < 200 && mark->enfocada() && mark->enfocada()->isTurned; ++i) {
    MemoryCard* was = mark->enfocada();
    press((i / 20) % 2 ? Key::Left : Key::Right);
    if (mark->enfocada() == was) press(Key::Down);
  }
  ASSERT_TRUE(mark->enfocada() && !mark->enfocada()->isTurned);
  engine().input().FeedKey(Key::Enter);
  StepUntil([] { return false; }, 2);
  EXPECT_EQ(turned(), before + 1) << "Enter turns the marked card";
}

}  // namespace
}  // namespace memoria
