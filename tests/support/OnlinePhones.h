#pragma once
// Phones for online tests: each a headless world with its own "JuegoOnline" scene, all on one
// embedded store. The database layer's main-thread answers go through one queue the test
// drains between frames, on the test's thread. A phone may instead have a store of its own (a
// link to a real server): it is the database layer's instance while that phone runs, and its
// answers have their own queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "board/BoardPrefabs.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "data/GlobalDataManager.h"
#include "engine/MainThreadQueue.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/services/Services.h"
#include "stats/Statistics.h"
#include "support/RecordingServices.h"
#include "support/World.h"

namespace memoria::testing {

inline void WriteAsset(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

inline std::filesystem::path OnlineAssets() {
  auto dir = MakeTempDir() / "assets";
  WriteAsset(dir / "Niveles/JuegoRapidoList.json",
             R"({"levelList": [{"levelName": "2x2", "filas": 2, "columnas": 2}, {"levelName": "4x3", "filas": 4, "columnas": 3}]})");
  std::string png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 64};
  for (int i = 0; i < 36; ++i) WriteAsset(dir / "Temas/Animales" / (std::to_string(i) + ".png"), png);
  return dir;
}

struct Phone {
  Phone(const std::filesystem::path& assets, std::string user) : userId(std::move(user)) {
    world = std::make_unique<World>(Vec2{1080, 1920}, std::vector<std::filesystem::path>{assets});
    Engine& e = world->engine;
    InstallRecordingServices(e);
    network = std::make_shared<SwitchNetwork>(true);
    ServicesOf(e).network = network;
    RegisterBoardPrefabs(e.resources());
    const std::string id = userId;
    e.scenes().Register(LevelManagerVsOnline::kEscena, {[id](Engine& en) {
                          auto* lm = en.CreateObject("LevelManagerVsOnline")->AddComponent<LevelManagerVsOnline>();
                          lm->SetUserId(id);
                          // The two overlays of play, hidden, so a test sees which one shows.
                          for (auto [name, overlay] : {std::pair{"WaitOpponentTurnMenu", &lm->screens.WaitOpponentTurnMenu},
                                                       std::pair{"ConnectionError", &lm->screens.ConnectionError}}) {
                            GameObject* o = en.CreateObject(name);
                            o->SetActive(false);
                            *overlay = o;
                          }
                        },
                                                        {}});
    for (const char* name : {LevelManagerVsOnline::kEscenaLobby, "Menu"}) e.scenes().Register(name, {nullptr, {}});
    // Above the daily refill's threshold, so only the match changes the count.
    GlobalDataManager::Instance(e).SetTickets(5);
  }
  void Open() {
    Run([&] {
      world->engine.scenes().LoadScene(LevelManagerVsOnline::kEscena);
      world->run.Frame();
    });
  }
  Engine& engine() { return world->engine; }
  LevelManagerVsOnline* lm() { return engine().FindObjectOfType<LevelManagerVsOnline>(); }
  TableroFichas* board() { return lm() ? lm()->tablero.get() : nullptr; }
  std::string scene() { return engine().scenes().activeSceneName(); }
  int tickets() { return GlobalDataManager::Instance(engine()).Tickets(); }
  int played() { return GlobalDataManager::Instance(engine()).datos().cantJugadasTot; }
  int wins() { return GlobalDataManager::Instance(engine()).datos().cantOnlineWin; }
  // The statistics of matches against people (not the computer).
  const stats::ModeFigures& onlineStats() { return stats::Statistics::Instance(engine()).record().Of(stats::Mode::Online); }
  // The local player may touch a card now.
  bool CanMove() {
    TableroFichas* t = board();
    return t && lm()->EstadoJuego == enmEstadoJuego::Activo && t->Estado == enmEstadoTablero::Activo &&
           lm()->TurnoLocal() && !t->isTurning() && !t->modelo().primera() && !t->IsInvoking(&TableroFichas::NextPlayer);
  }
  // A finger on the card: refused, like a touch, while the board takes none.
  void Touch(int fila, int columna) {
    TableroFichas* t = board();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Estado, enmEstadoTablero::Activo);
    Run([&] { t->TouchCard(t->Carta(fila, columna)); });
  }
  // Runs `work` as this phone: with its own store, if it has one, as the database layer's.
  template <class Work>
  void Run(Work&& work) {
    if (!ownStore) return work();
    DatabaseAPI::SetDefaultInstance(ownStore, &ownMain);
    ownMain.Drain();
    work();
    ownMain.Drain();
    DatabaseAPI::SetDefaultInstance(sharedStore, sharedMain);
  }

  bool Showing(const Ref<GameObject>& overlay) { return overlay.get() && overlay->activeSelf(); }

  std::string userId;
  // Before the world, so the world (and its listeners) goes first, then the store's thread,
  // then the queue that thread fills.
  MainThreadQueue ownMain;
  std::shared_ptr<IDocumentStore> ownStore;  // none: the test's shared store
  std::shared_ptr<IDocumentStore> sharedStore;
  MainThreadQueue* sharedMain = nullptr;
  std::unique_ptr<World> world;
  std::shared_ptr<SwitchNetwork> network;
};

// Cells (fila, columna) of the unmatched pairs of a board, in grid order.
inline std::vector<std::pair<Casilla, Casilla>> OpenPairs(const ModeloTablero& m) {
  std::map<int, std::vector<Casilla>> byCode;
  for (int c = 0; c < m.columnas(); ++c)
    for (int f = 0; f < m.filas(); ++f)
      if (m.HayCarta(f, c) && !m.Carta(f, c).matchFound) byCode[m.Carta(f, c).codigo].push_back({f, c});
  std::vector<std::pair<Casilla, Casilla>> out;
  for (auto& [code, cells] : byCode)
    if (cells.size() == 2) out.push_back({cells[0], cells[1]});
  return out;
}

struct OnlineTest : ::testing::Test {
  void SetUp() override { DatabaseAPI::SetDefaultInstance(store, &dbMain); }
  void TearDown() override {
    phones.clear();
    DatabaseAPI::SetDefaultInstance(nullptr, nullptr);
  }
  Phone& AddPhone(const std::string& user) {
    phones.push_back(std::make_unique<Phone>(assets, user));
    phones.back()->sharedStore = store;
    phones.back()->sharedMain = &dbMain;
    return *phones.back();
  }
  // One frame on every phone that is not `held`, with the store's answers in between. With
  // `framePace`, frames keep step with the wall clock: a link to a real server runs on it.
  void Step(int frames = 1, const Phone* held = nullptr) {
    for (int i = 0; i < frames; ++i) {
      store->Drain();
      dbMain.Drain();
      for (auto& p : phones)
        p->Run([&] {
          if (p.get() != held) p->world->run.Frame();
        });
      if (framePace.count() > 0) {
        paced = std::max(paced + framePace, std::chrono::steady_clock::now());
        std::this_thread::sleep_until(paced);
      }
    }
    store->Drain();
    dbMain.Drain();
  }
  bool StepUntil(const std::function<bool()>& condition, int maxFrames, const Phone* held = nullptr) {
    for (int i = 0; i < maxFrames; ++i) {
      if (condition()) return true;
      Step(1, held);
    }
    return condition();
  }
  DocSnapshot Read(const std::string& path) {
    DocSnapshot out;
    store->Get(path, [&](DocResult, DocSnapshot s) { out = std::move(s); });
    store->Drain();
    return out;
  }
  void Write(const std::string& path, DocFields fields, bool update = true) {
    if (update)
      store->Update(path, std::move(fields), nullptr);
    else
      store->Set(path, std::move(fields), nullptr);
    store->Drain();
  }
  // A fresh store and no phones: each case of a table starts from nothing.
  void Afresh() {
    phones.clear();
    store = std::make_shared<EmbeddedDocumentStore>();
    DatabaseAPI::SetDefaultInstance(store, &dbMain);
  }
  struct Match {
    Phone& owner;   // waited in the queue: player 0
    Phone& joiner;  // claimed the entry and dealt: player 1
  };
  // Afresh, then "owner" and "joiner" with their match started (the caller checks
  // HasFatalFailure before playing).
  Match NewMatch() {
    Afresh();
    Phone& owner = AddPhone("owner");
    Phone& joiner = AddPhone("joiner");
    StartMatch(owner, joiner);
    return {owner, joiner};
  }
  // A queue owner and a joiner with their match loaded and the first turn about to be played.
  void StartMatch(Phone& owner, Phone& joiner) {
    owner.Open();
    Step(2);
    ASSERT_EQ(owner.lm()->stage(), enmEstadoMultijugador::EnCola);
    joiner.Open();
    ASSERT_TRUE(StepUntil([&] {
      return owner.lm()->EstadoJuego == enmEstadoJuego::Activo && joiner.lm()->EstadoJuego == enmEstadoJuego::Activo;
    }, 100));
  }

  // Wall time per frame; zero: as fast as the machine goes.
  void PaceFrames(std::chrono::microseconds pace) {
    framePace = pace;
    paced = std::chrono::steady_clock::now();
  }

  std::filesystem::path assets = OnlineAssets();
  std::chrono::microseconds framePace{0};
  std::chrono::steady_clock::time_point paced;
  std::shared_ptr<EmbeddedDocumentStore> store = std::make_shared<EmbeddedDocumentStore>();
  MainThreadQueue dbMain;
  std::vector<std::unique_ptr<Phone>> phones;
};

}  // namespace memoria::testing
