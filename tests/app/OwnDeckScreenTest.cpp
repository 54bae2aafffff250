// The deck screen's own decks, headless: "New deck" lists the pictures folder's folders, makes a
// deck of the one picked, and the deck's tile plays it, renames it (typed) and deletes it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/GameApp.h"
#include "app/ImportDeck.h"
#include "common/SceneParam.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "mydecks/DeckPanels.h"
#include "mydecks/OwnDeckContent.h"
#include "support/World.h"

namespace memoria {
namespace {
namespace fs = std::filesystem;

// Gives each test a world folder of its own with a Pictures folder inside it. The member order
// matters: pictures is built from world.folder, so world must be declared first.
struct DeckScreen : ::testing::Test {
  testing::World world;
  fs::path pictures = world.folder / "Pictures";

  // The folders, their files and the variable are in place before the content is installed and the
  // scene opened, so whichever of these looks for pictures finds the test's own.
  void SetUp() override {
    const fs::path fixtures = fs::path(MEMORIA_SOURCE_DIR) / "tests/mydecks/fixtures";
    fs::create_directories(pictures / "Playa");
    fs::create_directories(pictures / "Vacio");
    // Three of these count as pictures. notes.png is the one expected to be refused despite its
    // extension, and Vacio stays empty on purpose.
    for (const char* f : {"red.png", "blue.jpg", "star.svg", "notes.png"}) fs::copy_file(fixtures / f, pictures / "Playa" / f);
    ::setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    RegisterScenes(world.engine);
    mydecks::InstallOwnDeckContent(world.engine, MakeImageCodec());
    Open();
  }
  void TearDown() override { ::unsetenv("XDG_PICTURES_DIR"); }

  // Also called again in mid-test, to load the screen afresh after a deck was added without its
  // panels.
  void Open() {
    world.engine.scenes().Open("M_Deck");
    world.run.Frames(3);
  }
  // Clicks an object's button, wherever the list has scrolled.
  void Click(const std::string& path) {
    // A failed ASSERT in this helper returns from the helper alone; the calling test goes on to
    // its own checks.
    GameObject* o = world.engine.Find(path);
    if (!o) {  // a tile out of the list's view is inactive
      GameObject* content = world.engine.Find("MainCanvas/ListaDecks/Contenido");
      ASSERT_TRUE(content);
      // This search is relative to Contenido, so the fallback serves bare tile names such as a
      // deck's key, not full paths from MainCanvas.
      if (Transform* t = content->transform().Find(path)) o = &t->gameObject();
    }
    ASSERT_TRUE(o) << path;
    Button* b = o->GetComponent<Button>();
    ASSERT_TRUE(b) << path;
    b->OnClick();
    world.run.Frames(2);
  }
  // A missing object and one without a Text both give "(none)", so a comparison fails with a
  // readable value instead of dereferencing null.
  std::string TextOf(const std::string& path) {
    GameObject* o = world.engine.Find(path);
    return o && o->GetComponent<Text>() ? o->GetComponent<Text>()->text : "(none)";
  }
  bool Showing(const std::string& path) { return world.engine.Find(path) != nullptr; }
};

TEST_F(DeckScreen, NewDeckMakesADeckOfTheFolderPickedAndItsTilePlaysRenamesAndDeletesIt) {
  Click("NuevoMazo");
  ASSERT_TRUE(Showing("MainCanvas/PanelNuevoMazo"));
  EXPECT_EQ(TextOf("MainCanvas/PanelNuevoMazo/Panel/Carpeta0/Texto"), "Playa");
  EXPECT_FALSE(Showing("MainCanvas/PanelNuevoMazo/Panel/Carpeta1")) << "a folder without pictures is not offered";

  Click("MainCanvas/PanelNuevoMazo/Panel/Carpeta0");
  ASSERT_TRUE(Showing("MainCanvas/PanelResultadoMazo"));
  EXPECT_NE(TextOf("MainCanvas/PanelResultadoMazo/Panel/txtResultado").find("Playa"), std::string::npos);
  EXPECT_NE(TextOf("MainCanvas/PanelResultadoMazo/Panel/txtMotivos").find("notes.png: MisDecks.NoEsImagen"), std::string::npos)
      << TextOf("MainCanvas/PanelResultadoMazo/Panel/txtMotivos");
  const auto decks = mydecks::OwnDecksOf(world.engine).List();
  ASSERT_EQ(decks.size(), 1u);
  // Four files were in Playa; notes.png was refused, which leaves 3.
  EXPECT_EQ(decks[0].pictures, 3);
  const std::string key = decks[0].key;

  // Closing shows the list again, with the new deck's tile.
  Click("MainCanvas/PanelResultadoMazo/Panel/btnCerrar");
  world.run.Frames(3);
  Click(key);
  ASSERT_TRUE(Showing("MainCanvas/PanelMazoPropio"));
  Click("MainCanvas/PanelMazoPropio/Panel/btnRenombrar");
  ASSERT_TRUE(Showing("MainCanvas/PanelRenombrarMazo"));
  EXPECT_TRUE(world.engine.input().textEntry());
  // Takes "Playa" down to "Pl", with a frame run after each key so that the presses are handled
  // one by one.
  for (int i = 0; i < 3; ++i) {
    world.engine.input().FeedKey(Key::Backspace);
    world.run.Frames(1);
  }
  world.engine.input().FeedText(" de Cádiz");
  world.run.Frames(2);
  // The closing bar belongs to the field's display while typing; the saved name checked below has
  // none.
  EXPECT_EQ(TextOf("MainCanvas/PanelRenombrarMazo/Panel/Campo/txtEntrada"), "Pl de Cádiz|");
  world.engine.input().FeedKey(Key::Backspace);  // a whole two-byte character
  world.run.Frames(1);
  world.engine.input().FeedKey(Key::Backspace);
  world.run.Frames(1);
  world.engine.input().FeedText("iz");
  world.run.Frames(1);
  Click("MainCanvas/PanelRenombrarMazo/Panel/btnGuardar");
  EXPECT_FALSE(world.engine.input().textEntry());
  // Renaming keeps the key, so the key read before still finds the deck and its tile.
  EXPECT_EQ(mydecks::OwnDecksOf(world.engine).Find(key)->name, "Pl de Cádiz");
  world.run.Frames(3);

  // The back key closes a panel before it leaves the screen.
  Click(key);
  world.engine.input().FeedBack();
  world.run.Frames(2);
  EXPECT_FALSE(Showing("MainCanvas/PanelMazoPropio"));
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "M_Deck");

  // Delete asks first.
  Click(key);
  // The first press only changes the button's label to the question; the deck must still exist
  // until the second.
  Click("MainCanvas/PanelMazoPropio/Panel/btnBorrar");
  EXPECT_TRUE(mydecks::OwnDecksOf(world.engine).Find(key));
  EXPECT_EQ(TextOf("MainCanvas/PanelMazoPropio/Panel/btnBorrar/Texto"), "MisDecks.BorrarSeguro");
  Click("MainCanvas/PanelMazoPropio/Panel/btnBorrar");
  EXPECT_FALSE(mydecks::OwnDecksOf(world.engine).Find(key));
  world.run.Frames(3);
  GameObject* content = world.engine.Find("MainCanvas/ListaDecks/Contenido");
  ASSERT_TRUE(content);
  // Searched under Contenido because a tile that is merely scrolled out of view is still found
  // there, so its absence means it was removed.
  EXPECT_FALSE(content->transform().Find(key)) << "the deleted deck's tile is gone";
}

TEST_F(DeckScreen, AnOwnDeckIsPlayedWithItsOwnPictures) {
  const fs::path dir = pictures / "Playa";
  std::ostringstream out, err;
  // Imports straight into the data folder, past the panels. The name "Mar" differs from the
  // folder's "Playa", so the title checked at the end can only match the name given here.
  ASSERT_EQ(ImportDeckFolder(world.folder / "data", dir, "Mar", out, err), 0) << err.str();
  const std::string key = mydecks::OwnDecksOf(world.engine).List().at(0).key;
  Open();
  Click(key);
  Click("MainCanvas/PanelMazoPropio/Panel/btnJugar");
  world.run.Frames(3);
  EXPECT_EQ(world.engine.scenes().activeSceneName(), "M_Nivel");
  EXPECT_EQ(SceneParam::Get(world.engine, SceneParam::kTema), key);
  EXPECT_EQ(TextOf("txtDeck"), "Mar");
}

}  // namespace
}  // namespace memoria
