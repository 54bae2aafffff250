#pragma once
// A headless world with the game's scenes registered over a small resource folder of our own:
// level lists with known numbers, a fallback deck and the few sounds the tests listen for.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Camera.h"
#include "modes/LevelManager.h"
#include "modes/LevelManagerVs.h"
#include "online/DatabaseAPI.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "services/FirebaseManager.h"
#include "support/RecordingServices.h"
#include "support/World.h"

namespace memoria::testing {

inline void WriteFile(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

inline void WritePng(const std::filesystem::path& file, int size = 64) {
  std::string bytes = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 2; ++i) bytes += std::string{0, 0, 0, static_cast<char>(size)};
  WriteFile(file, bytes);
}

// A silent mono 8 kHz 16-bit WAV of the given length.
inline void WriteWav(const std::filesystem::path& file, float seconds) {
  const std::uint32_t samples = static_cast<std::uint32_t>(8000 * seconds);
  const std::uint32_t dataBytes = samples * 2;
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  std::string w = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16);
  w += std::string{1, 0, 1, 0} + le32(8000) + le32(16000) + std::string{2, 0, 16, 0};
  w += "data" + le32(dataBytes) + std::string(dataBytes, '\0');
  WriteFile(file, w);
}

// Ladder: 1 = a 2 x 2 board with the time window 30..90 s worth 1000 and thresholds that the
// tests hit exactly; 2 = the last level, 3 x 2. Quick game: 1 = 2 x 2, 2 = 4 x 3.
inline constexpr const char* kLadder = R"({"levelList": [
  {"levelName": "uno", "filas": 2, "columnas": 2, "tema": "c_animales", "puntos1Estrella": 300,
   "puntos2Estrella": 1100, "puntos3Estrella": 1300, "MinTiempo": 30, "MaxTiempo": 90, "puntosTiempo": 1000},
  {"levelName": "dos", "filas": 2, "columnas": 3, "tema": "c_animales", "puntos1Estrella": 100,
   "puntos2Estrella": 200, "puntos3Estrella": 300}
]})";
inline constexpr const char* kQuick = R"({"levelList": [
  {"levelName": "2x2", "filas": 2, "columnas": 2, "MinTiempo": 30, "MaxTiempo": 90, "puntosTiempo": 1000,
   "puntos1Estrella": 300, "puntos2Estrella": 1100, "puntos3Estrella": 1300},
  {"levelName": "4x3", "filas": 4, "columnas": 3}
]})";

struct GameSceneTest : ::testing::Test {
  std::filesystem::path assets = MakeTempDir() / "assets";
  std::unique_ptr<World> world;

  void SetUp() override {
    WriteFile(assets / "Niveles/LevelList.json", kLadder);
    WriteFile(assets / "Niveles/JuegoRapidoList.json", kQuick);
    for (int i = 0; i < 36; ++i) WritePng(assets / "Temas/Animales" / (std::to_string(i) + ".png"));
    for (const char* clip : {"Gana", "HighScore", "CambioTurno", "BotonBeep"}) WriteWav(assets / "Sounds" / (std::string(clip) + ".wav"), 0.3f);
    world = std::make_unique<World>(Vec2{1080, 1920}, std::vector<std::filesystem::path>{assets});
    InstallRecordingServices(world->engine);
    scenes::RegisterAll(world->engine);
  }

  Engine& engine() { return world->engine; }
  void Open(const std::string& scene, SceneParam::Map params) {
    SceneParam::LoadScene(engine(), scene, std::move(params));
    world->run.Frame();  // the switch
  }
  void Frames(int n) { world->run.Frames(n); }

  LevelManager* Single() { return engine().FindObjectOfType<LevelManager>(); }
  LevelManagerVs* Versus() { return engine().FindObjectOfType<LevelManagerVs>(); }
  // A two-player game on the fruit deck once its countdown has ended; null when it never did.
  LevelManagerVs* StartTwoPlayers() {
    Open("JuegoMultijugador", {{"nivel", "2"}, {"t_juego", "vs"}, {"tema", "c_frutas"}});
    LevelManagerVs* lm = Versus();
    if (!lm || !world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5)) return nullptr;
    return lm;
  }
  template <class C>
  TableroFichas* Board(C* controller) { return controller ? controller->tablero.get() : nullptr; }

  // Where a card is on the screen, as a finger would find it.
  Vec2 ScreenOf(const MemoryCard& card) {
    return Camera::Main(engine())->WorldToScreenPoint(card.transform().position()).xy();
  }
  void TapCard(TableroFichas& board, int fila, int columna) {
    MemoryCard* card = board.Carta(fila, columna);
    ASSERT_NE(card, nullptr);
    world->backend.InjectTap(ScreenOf(*card));
    Frames(2);
  }
  // A touch on a card and the one frame in which it lands.
  void TouchCardOneFrame(TableroFichas& board, int fila, int columna) {
    MemoryCard* card = board.Carta(fila, columna);
    ASSERT_NE(card, nullptr);
    world->backend.InjectTap(ScreenOf(*card));
    world->run.Frame();
  }
  // Cells of every pair, in grid order.
  std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> Pairs(const TableroFichas& board) {
    std::map<int, std::vector<std::pair<int, int>>> byCode;
    for (int c = 0; c < board.CantidadColumnas(); ++c)
      for (int f = 0; f < board.CantidadFilas(); ++f)
        if (board.board().Get(c, f) >= 0) byCode[board.board().Get(c, f)].push_back({f, c});
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> out;
    for (auto& [code, cells] : byCode)
      for (std::size_t i = 0; i + 1 < cells.size(); i += 2) out.push_back({cells[i], cells[i + 1]});
    return out;
  }
  int PlayedSounds(const std::string& clip) {
    int n = 0;
    for (const auto& r : engine().mixer().history()) n += r.clip == clip;
    return n;
  }
  bool Active(const char* name) {
    GameObject* o = engine().Find(name);
    return o && o->activeInHierarchy();
  }
  // The main menu with the first start's questions (the language, the age) closed by the back key.
  void OpenMenuPastFirstStart() {
    Open("Menu", {});
    Frames(3);
    for (const char* question : {"MainCanvas/PanelIdioma", "MainCanvas/PanelEdad"})
      if (Active(question)) {
        world->backend.InjectBack();
        Frames(2);
      }
  }
};

// A scene test whose online scenes use an embedded document store of their own; its frames
// deliver the store's answers first, so no frame races the store's thread.
template <class Base>
struct WithOnlineStore : Base {
  std::shared_ptr<EmbeddedDocumentStore> store = std::make_shared<EmbeddedDocumentStore>();
  void SetUp() override {
    Base::SetUp();
    DatabaseAPI::SetDefaultInstance(store, &this->engine().mainThread());
  }
  void TearDown() override {
    DatabaseAPI::SetDefaultInstance(nullptr, nullptr);
    Base::TearDown();
  }
  bool StepUntil(const std::function<bool()>& condition, int frames) {
    for (int i = 0; i < frames && !condition(); ++i) {
      store->Drain();
      this->world->run.Frame();
    }
    return condition();
  }
};

}  // namespace memoria::testing
