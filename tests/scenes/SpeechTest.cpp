// Speech with a recording stand-in for the service: a quick game played from the keyboard
// alone is announced step by step, in order; the menus say what the focus reaches.
#include "scenes/GameSceneFixture.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "scenes/EnfoqueTablero.h"
#include "scenes/Locutor.h"
#include "support/RecordingSpeech.h"

namespace memoria {
namespace {

struct SpeechTest : testing::GameSceneTest {
  std::shared_ptr<testing::RecordingSpeech> voz = std::make_shared<testing::RecordingSpeech>();
  void SetUp() override {
    GameSceneTest::SetUp();
    ServicesOf(engine()).speech = voz;
    engine().prefs().SetInt(Locutor::kPrefVoz, 1);
    InstallLocutor(engine());
  }
  void Press(Key k) {
    engine().input().FeedKey(k);
    Frames(1);
  }
  // Moves the board's mark onto a card with the arrow keys, as a player listening would.
  void MoveTo(int fila, int columna) {
    auto* marca = engine().FindObjectOfType<EnfoqueTablero>();
    ASSERT_NE(marca, nullptr);
    for (int i = 0; i < 20; ++i) {
      MemoryCard* at = marca->enfocada();
      ASSERT_NE(at, nullptr);
      if (at->fila == fila && at->columna == columna) return;
      bool moved = false;
      for (Key k : {Key::Right, Key::Left, Key::Up, Key::Down}) {
        const int before = std::abs(at->fila - fila) + std::abs(at->columna - columna);
        Press(k);
        MemoryCard* now = marca->enfocada();
        if (std::abs(now->fila - fila) + std::abs(now->columna - columna) < before) {
          moved = true;
          break;
        }
        // Back where it was, when it moved the wrong way.
        if (now != at) Press(k == Key::Right ? Key::Left : k == Key::Left ? Key::Right : k == Key::Up ? Key::Down : Key::Up);
      }
      ASSERT_TRUE(moved) << "the arrows cannot reach " << fila << "," << columna;
    }
  }
};

TEST_F(SpeechTest, AKeyboardOnlyQuickGameIsAnnouncedStepByStepInOrder) {
  Open("Progresivo", {{SceneParam::kNivel, "1"}, {SceneParam::kTipoJuego, SceneParam::kRapido}, {SceneParam::kTema, "c_animales"}});
  LevelManager* lm = Single();
  ASSERT_NE(lm, nullptr);
  world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
  TableroFichas* board = Board(lm);
  ASSERT_NE(board, nullptr);
  world->run.Until([&] { return board->Estado == enmEstadoTablero::Activo; }, 5);
  Frames(2);  // the board has taken the arrows
  voz->said.clear();
  Press(Key::Right);  // the first key shows the mark
  Frames(1);
  EXPECT_EQ(voz->said, std::vector<std::string>{"! Voz.Fila 1, Voz.Columna 1"}) << "the mark's place is said";

  std::vector<std::string> expected;
  for (const auto& [a, b] : Pairs(*board)) {
    for (const auto& [f, c] : {a, b}) {
      MoveTo(f, c);
      Frames(1);  // the mark's new place is said
      voz->said.clear();
      Press(Key::Enter);
      Frames(2);
      ASSERT_FALSE(voz->said.empty()) << f << "," << c;
      EXPECT_EQ(voz->said.front(), fmt::format("! Voz.Fila {}, Voz.Columna {}: Voz.Imagen {}", board->CantidadFilas() - f, c + 1,
                                              board->board().Get(c, f) + 1));
      expected.push_back(voz->said.front());
    }
    EXPECT_NE(std::find(voz->said.begin(), voz->said.end(), "Voz.Pareja"), voz->said.end()) << "the pair is said";
  }
  world->run.Until([&] { return lm->EstadoJuego != enmEstadoJuego::Activo; }, 10);
  Frames(5);
  EXPECT_NE(std::find(voz->said.begin(), voz->said.end(), "Voz.Fin"), voz->said.end()) << "the end of the board is said";
  EXPECT_EQ(expected.size(), 4u);
}

TEST_F(SpeechTest, ARoundMenuButtonIsSaidByTheCaptionUnderIt) {
  Open("Menu", {});
  Frames(3);
  // A first start's prompt may cover the menu: close what is open.
  for (int i = 0; i < 3 && !engine().Find("MainCanvas/btnAjustes"); ++i) Frames(1);
  for (const char* panel : {"MainCanvas/PanelIdioma", "MainCanvas/PanelRate", "MainCanvas/MasJuegos", "MainCanvas/PanelEdad"})
    if (GameObject* o = engine().Find(panel)) o->SetActive(false);
  Frames(1);
  for (int i = 0; i < 30; ++i) {
    Press(Key::Tab);
    const Selectable* f = engine().Service<EventSystem>().focused();
    if (f && f->gameObject().name() == "btnAjustes") break;
  }
  ASSERT_FALSE(voz->said.empty());
  EXPECT_EQ(voz->said.back(), "! Menu.Ajustes");
}

TEST_F(SpeechTest, TheMenusSayWhatTheFocusReachesAndNothingIsSaidWithTheSettingOff) {
  Open("M_Deck", {});
  Frames(2);
  Press(Key::Tab);
  ASSERT_FALSE(voz->said.empty());
  const std::string first = voz->said.back();
  EXPECT_EQ(first.rfind("! ", 0), 0u);
  Press(Key::Tab);
  EXPECT_NE(voz->said.back(), first) << "the next control is said";

  engine().prefs().SetInt(Locutor::kPrefVoz, 0);
  const std::size_t before = voz->said.size();
  Press(Key::Tab);
  EXPECT_EQ(voz->said.size(), before);
  // No service: nothing is said even with the setting on.
  engine().prefs().SetInt(Locutor::kPrefVoz, 1);
  voz->unavailable = "no service";
  Press(Key::Tab);
  EXPECT_EQ(voz->said.size(), before);
}

}  // namespace
}  // namespace memoria
