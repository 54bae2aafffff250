// The high-contrast look: black behind the menus and the board, one black-and-white card back.
#include "scenes/GameSceneFixture.h"

#include "engine/ui/Selectable.h"
#include "menus/MenuManager.h"

#include "common/Accessibility.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"

#include <set>

namespace memoria {
namespace {

struct HighContrastTest : testing::GameSceneTest {
  void SetUp() override {
    GameSceneTest::SetUp();
    for (const char* back : {"Back0", "Back1", "Back2", "Back3", "BackContraste", "MarcoPareja", "PistaContraste"})
      testing::WritePng(assets / "Cartas" / (std::string(back) + ".png"));
    for (const char* mark : {"FocoCarta", "FocoCartaContraste"})
      testing::WritePng(assets / "Sprites" / (std::string(mark) + ".png"));
  }
  // A ladder level's board, a pair found, then the hint shown: for each card, whether it shows
  // the hint's mark, and whether it is a found one.
  struct Marcas {
    int conPista = 0, encontradasConPista = 0, sinPista = 0, despues = 0;
    std::string foco;
  };
  Marcas DuringAHint() {
    Marcas m;
    Open("Progresivo", {{SceneParam::kNivel, "2"}, {SceneParam::kTipoJuego, SceneParam::kNormal}});
    LevelManager* lm = Single();
    if (!lm || !world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5)) return m;
    TableroFichas& board = *Board(lm);
    const auto pair = Pairs(board).front();
    TapCard(board, pair.first.first, pair.first.second);
    TapCard(board, pair.second.first, pair.second.second);
    engine().input().FeedKey(Key::Right);  // the keyboard's mark shows
    Frames(2);
    if (const auto* foco = engine().Find("FocoCarta"))
      if (const auto* r = foco->GetComponent<SpriteRenderer>(); r && r->enabled() && r->sprite) m.foco = r->sprite->name;
    board.MostrarCartasHint();
    Frames(1);
    for (int f = 0; f < board.CantidadFilas(); ++f)
      for (int c = 0; c < board.CantidadColumnas(); ++c) {
        const MemoryCard* card = board.Carta(f, c);
        if (!card) continue;
        const bool shown = card->Pista && card->Pista->activeInHierarchy();
        (shown ? (card->matchFound ? m.encontradasConPista : m.conPista) : m.sinPista)++;
      }
    board.OcultarCartasHint();
    Frames(1);
    for (int f = 0; f < board.CantidadFilas(); ++f)
      for (int c = 0; c < board.CantidadColumnas(); ++c)
        if (const MemoryCard* card = board.Carta(f, c); card && card->Pista && card->Pista->activeInHierarchy()) ++m.despues;
    return m;
  }
  // The backs the board deals, by picture name.
  std::set<std::string> Backs() {
    Open("Progresivo",
         {{SceneParam::kNivel, "1"}, {SceneParam::kTipoJuego, SceneParam::kRapido}, {SceneParam::kTema, "c_animales"}});
    world->run.Until([&] { return Single() && Board(Single()); }, 5);
    std::set<std::string> names;
    TableroFichas* board = Board(Single());
    if (!board) return names;
    for (const auto& b : board->BackImage) names.insert(b->name);
    return names;
  }
};

TEST_F(HighContrastTest, TheBoardAndTheMenusGoBlackAndTheCardsTakeTheContrastBack) {
  const std::set<std::string> usual = Backs();
  EXPECT_EQ(usual.size(), 4u);
  EXPECT_FALSE(usual.contains("BackContraste"));
  EXPECT_NE(Camera::Main(engine())->backgroundColor, Color::Hex(0x000000));

  engine().prefs().SetInt(Accessibility::kAltoContraste, 1);
  EXPECT_EQ(Backs(), (std::set<std::string>{"BackContraste"}));
  EXPECT_EQ(Camera::Main(engine())->backgroundColor, Color::Hex(0x000000));
  GameObject* fondo = engine().Find("Fondo");
  ASSERT_NE(fondo, nullptr);
  EXPECT_EQ(fondo->GetComponent<SpriteRenderer>()->sprite, nullptr) << "no gradient behind the board";

  Open("M_Deck", {});
  GameObject* menuFondo = engine().Find("MainCanvas/Fondo");
  ASSERT_NE(menuFondo, nullptr);
  EXPECT_EQ(menuFondo->GetComponent<Image>()->sprite, nullptr);
  EXPECT_EQ(menuFondo->GetComponent<Image>()->color, Color::Hex(0x000000));
}

// Hinted and focused cards are told by an outline and a symbol, not by colour alone: the hint's
// mark is on every card it shows that is not found yet (a found card has its tick), and goes
// with the hint; the keyboard's mark takes its black-edged ring with a pointer.
TEST_F(HighContrastTest, HintedAndFocusedCardsCarryAnOutlineAndASymbol) {
  const Marcas usual = DuringAHint();
  EXPECT_EQ(usual.conPista + usual.encontradasConPista, 0) << "the usual look keeps its cards as they were";
  EXPECT_EQ(usual.foco, "FocoCarta");

  engine().prefs().SetInt(Accessibility::kAltoContraste, 1);
  const Marcas contraste = DuringAHint();
  EXPECT_EQ(contraste.conPista, 4) << "the 3 x 2 board's four cards still to find";
  EXPECT_EQ(contraste.encontradasConPista, 0);
  EXPECT_EQ(contraste.sinPista, 2) << "the found pair";
  EXPECT_EQ(contraste.despues, 0) << "the marks go with the hint";
  EXPECT_EQ(contraste.foco, "FocoCartaContraste");
}

// Switching the look builds the menu again; the settings the player was in stay open in it.
TEST_F(HighContrastTest, SwitchingTheLookKeepsTheSettingsOpen) {
  auto Ajustes = [&]() -> GameObject* {
    MenuManager* m = engine().FindObjectOfType<MenuManager>();
    return m ? m->menuConfiguracion.get() : nullptr;
  };
  Open("Menu", {});
  Frames(3);
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez == 0 ? "on" : "off");
    GameObject* ajustes = Ajustes();
    ASSERT_TRUE(ajustes);
    ajustes->SetActive(true);
    Frames(2);
    GameObject* interruptor = engine().Find("MainCanvas/MenuConfiguracion/Panel/AltoContraste/Interruptor");
    ASSERT_TRUE(interruptor);
    interruptor->GetComponent<Button>()->OnClick();
    Frames(3);
    EXPECT_EQ(engine().prefs().GetInt(Accessibility::kAltoContraste, 0), vez == 0 ? 1 : 0);
    GameObject* otra = Ajustes();
    ASSERT_TRUE(otra);
    EXPECT_NE(otra, ajustes) << "the menu was built again";
    EXPECT_TRUE(otra->activeSelf()) << "the settings closed";
  }
  // The next visit to the menu opens it plain.
  Open("Menu", {});
  Frames(3);
  GameObject* ajustes = Ajustes();
  ASSERT_TRUE(ajustes);
  EXPECT_FALSE(ajustes->activeSelf());
}

}  // namespace
}  // namespace memoria
