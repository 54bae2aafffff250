// The deck screen's no-connection panel with the real deck catalog: its retry downloads the
// decks the start-up left pending and rebuilds the screen, and joins a run still under way
// instead of starting a second one beside it.
#include <gtest/gtest.h>

#include "data/PrefKeys.h"
#include "menus/Prompts.h"
#include "platform/services/DeckCache.h"
#include "services/BotonDeck.h"
#include "services/ContentManager.h"
#include "support/PublishedDecks.h"
#include "GameSceneFixture.h"

namespace memoria {
namespace {

struct NoConnectionRetryTest : testing::GameSceneTest {
  std::shared_ptr<SwitchNetwork> network = std::make_shared<SwitchNetwork>(false);
  std::shared_ptr<DeckCache> cache;

  void SetUp() override {
    GameSceneTest::SetUp();
    const auto hosted = testing::PublishDecks(testing::MakeTempDir() / "content");
    cache = std::make_shared<DeckCache>(engine(), hosted, engine().dataFolder() / "decks", network);
    cache->SetHostedServicesReady();
    ServicesOf(engine()).content = cache;
    ServicesOf(engine()).network = network;
    GlobalDataManager::Instance(engine()).TipoJuegoSeleccionado = enmTipoJuego::JuegoRapido;
    Open("M_Deck", {});
    Frames(2);
  }
  ContentManager& Catalog() { return ContentManager::Instance(engine()); }
  // Downloaded (the rebuilt screen may have loaded its pictures since).
  bool OnDevice(const std::string& key) {
    const enmDeckStatus s = Catalog().Deck(key)->Estado;
    return s == enmDeckStatus::Disponible || s == enmDeckStatus::EnCache;
  }
  BotonDeck* Button(const std::string& key) {
    for (BotonDeck* b : engine().FindObjectsOfType<BotonDeck>(true))
      if (b->DeckKey == key) return b;
    return nullptr;
  }
  // Presses the panel's retry; true once the screen was built again.
  bool Retry() {
    MenuNoInternet* panel = engine().FindObjectOfType<MenuNoInternet>(true);
    if (!panel) return false;
    panel->gameObject().SetActive(true);
    Frames(1);
    panel->Reintentar();
    return world->run.Until([&] { return engine().FindObjectOfType<MenuNoInternet>(true) != panel; }, 30);
  }
};

TEST_F(NoConnectionRetryTest, TheRetryDownloadsWhatTheStartUpLeftAndRebuildsTheScreen) {
  Catalog().InitContent();
  ASSERT_TRUE(world->run.Until([&] { return !Catalog().Descargando(); }, 30));
  ASSERT_EQ(Catalog().Deck("c_ropa")->Estado, enmDeckStatus::DescargaPendiente) << "offline at start-up";

  network->SetReachable(true);
  engine().prefs().SetFloat(PrefKeys::LastScrollPos, 900);  // the rebuilt list shows c_ropa's row
  ASSERT_TRUE(Retry());
  Frames(2);
  EXPECT_EQ(cache->downloads(), 10);
  for (const auto& key : testing::DownloadableDecks()) EXPECT_TRUE(OnDevice(key)) << key;
  ASSERT_NE(Button("c_ropa"), nullptr);
  ASSERT_TRUE(Button("c_ropa")->gameObject().activeInHierarchy());
  EXPECT_TRUE(Button("c_ropa")->LevelDownloaded) << "the rebuilt screen shows the deck downloaded";
  EXPECT_FALSE(Button("c_ropa")->Download->activeSelf());
}

TEST_F(NoConnectionRetryTest, ARetryDuringTheStartUpRunJoinsIt) {
  network->SetReachable(true);
  Catalog().InitContent();
  Frames(1);
  ASSERT_TRUE(Catalog().Descargando());
  ASSERT_TRUE(Retry());
  EXPECT_FALSE(Catalog().Descargando()) << "the screen is rebuilt once the run has ended";
  EXPECT_EQ(cache->downloads(), 10) << "each deck downloaded once: no second run";
  for (const auto& key : testing::DownloadableDecks()) EXPECT_TRUE(OnDevice(key)) << key;
}

}  // namespace
}  // namespace memoria
