/*
 * Drives the deck catalogue, the sound manager and the menu music, each test in a World of its
 * own. The deck tests follow a deck from its first status to being unlocked through the data
 * manager, and its pictures from a content system supplied by the test into the catalogue's cache.
 * The sound tests flip the music and effects switches and read the outcome as mixer decibels, ad
 * volume and stored settings. Managers are reached through Instance(engine), and frames have to
 * run before anything that depends on components starting, such as loaded settings or a duplicate
 * object removing itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "data/GlobalDataManager.h"
#include "data/RecordFiles.h"
#include "platform/services/Services.h"
#include "services/ContentManager.h"
#include "services/SoundManager.h"
#include "support/World.h"

namespace memoria {
namespace {

using testing::World;

// Answers inside the call, so no frame is needed between a request and its result. Failed requests
// are counted as well, and the 36 pictures all share one sprite.
struct CountingContent : IContentSystem {
  int loads = 0;
  bool fail = false;
  void LoadPictures(const std::string& key, std::function<void(std::optional<Pictures>)> done) override {
    ++loads;
    if (fail) return done(std::nullopt);
    done(Pictures(36, std::make_shared<Sprite>(Sprite{key, 0, 10, 10, 100})));
  }
};

TEST(ContentManagerTest, CatalogStatusesAndTheWonDeck) {
  World world;
  world.OpenEmptyScene();
  ContentManager& catalog = ContentManager::Instance(world.engine);
  ASSERT_EQ(catalog.Decks().size(), 19u);
  EXPECT_EQ(catalog.Decks()[7].key, "c_ropa");
  EXPECT_EQ(catalog.Decks()[18].key, "c_formas");
  EXPECT_EQ(catalog.Deck("c_formas")->Estado, enmDeckStatus::Disponible);
  EXPECT_EQ(catalog.Decks()[8].key, "c_lugares");
  EXPECT_EQ(catalog.Deck("c_animales")->Estado, enmDeckStatus::Disponible);
  EXPECT_EQ(catalog.Deck("c_retro")->Estado, enmDeckStatus::DescargaPendiente);
  EXPECT_EQ(catalog.Deck("c_lugares")->Estado, enmDeckStatus::NoDisponible);
  EXPECT_FALSE(catalog.IsDeckAvailable("c_lugares"));

  // Won online through the data manager's ladder.
  GlobalDataManager::Instance(world.engine).EnableLocalDeck("c_lugares");
  EXPECT_EQ(catalog.Deck("c_lugares")->Estado, enmDeckStatus::Disponible);
  EXPECT_TRUE(catalog.IsDeckAvailable("c_lugares"));
  EXPECT_FALSE(world.engine.prefs().dirty()) << "flushed at once: a deck won survives the process dying";
  // A second Preferences object over the same file sees what reached the disk, not what the engine
  // holds in memory.
  Preferences onDisk(world.engine.prefs().file(), world.engine.log());
  onDisk.Load();
  EXPECT_EQ(onDisk.GetInt("deck.c_lugares"), 1);
  catalog.BuildCatalog();
  EXPECT_EQ(catalog.Deck("c_lugares")->Estado, enmDeckStatus::Disponible) << "stays unlocked when built again";
}

TEST(ContentManagerTest, PicturesAreLoadedOnceThenCached) {
  World world;
  world.OpenEmptyScene();
  auto content = std::make_shared<CountingContent>();
  ServicesOf(world.engine).content = content;
  ContentManager& catalog = ContentManager::Instance(world.engine);
  int answers = 0;
  // The first round goes to the content system and the second is answered from the cache: two
  // answers, one load.
  for (int i = 0; i < 2; ++i)
    catalog.LoadDeckPictures("c_frutas", [&](auto pictures) { answers += pictures && pictures->size() == 36; });
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(content->loads, 1);
  EXPECT_EQ(catalog.Deck("c_frutas")->Estado, enmDeckStatus::EnCache);

  content->fail = true;
  bool failed = false;
  // This needs a deck not asked for before: c_frutas is already cached and would be answered
  // without reaching the failing content system.
  catalog.LoadDeckPictures("c_musica", [&](auto pictures) { failed = !pictures; });
  EXPECT_TRUE(failed);
  EXPECT_EQ(catalog.Deck("c_musica")->Estado, enmDeckStatus::Disponible) << "a failed load changes nothing";
}

TEST(SoundManagerTest, SettingsDriveTheMixerAndVideosMuteIt) {
  World world;
  world.OpenEmptyScene();
  GlobalDataManager& datos = GlobalDataManager::Instance(world.engine);
  SoundManager& sound = SoundManager::Instance(world.engine);
  world.run.Frame();
  ASSERT_TRUE(datos.DatosInicializados());
  auto db = [&](const char* p) {
    float v = 1;
    EXPECT_TRUE(world.engine.mixer().GetFloat(p, v));
    return v;
  };
  // The ad volume follows the effects switch alone: music off with effects on gives 0.5, music on
  // with effects off gives 0.
  struct Case {
    bool music, effects;
    float musicDb, fxDb, adVolume;
  } cases[] = {{true, true, 0, 0, 0.5f}, {false, true, -80, 0, 0.5f}, {true, false, 0, -80, 0}, {false, false, -80, -80, 0}};
  for (const auto& c : cases) {
    sound.SetGameMusic(c.music);
    sound.SetGameSound(c.effects);
    EXPECT_FLOAT_EQ(db("MusicVolume"), c.musicDb);
    EXPECT_FLOAT_EQ(db("FxVolume"), c.fxDb);
    EXPECT_FLOAT_EQ(sound.adVolume, c.adVolume);
    EXPECT_EQ(datos.GameMusic(), c.music) << "stored in the settings";
  }
  sound.SetGameMusic(true);
  sound.SetGameSound(true);
  sound.MuteStartAd();
  EXPECT_FLOAT_EQ(db("MusicVolume"), -80);
  // Goes to the data manager and not through the sound manager. Unmuting therefore has to read the
  // settings again; putting back the levels from before the video would bring the effects back at
  // 0 dB.
  datos.SetGameSound(false);  // changed in memory during the video
  sound.UnMuteFinishAd();
  EXPECT_FLOAT_EQ(db("MusicVolume"), 0);
  EXPECT_FLOAT_EQ(db("FxVolume"), -80) << "back to exactly the saved settings";

  GameObject* second = world.engine.CreateObject("OtroSonido");
  second->AddComponent<SoundManager>();
  world.run.Frame();
  EXPECT_EQ(world.engine.Find("OtroSonido"), nullptr) << "a second manager removes itself";
  EXPECT_EQ(&SoundManager::Instance(world.engine), &sound);
}

}  // namespace
}  // namespace memoria

namespace memoria {
namespace {

// A silent mono 8 kHz 16-bit WAV of two seconds.
void WriteWav(const std::filesystem::path& file) {
  // 8000 samples a second, 2 bytes each, for 2 seconds: 32000 bytes.
  const std::uint32_t bytes = 8000 * 2 * 2;
  // WAV numbers are stored low byte first: 32000 is 0x7D00 and becomes 00 7D 00 00.
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples, so 32036.
  std::string w = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16);
  // PCM, one channel, 8000 samples and 16000 bytes a second, 2 bytes a frame, 16 bits. The braces
  // keep the zero bytes, at which a string literal would end.
  w += std::string{1, 0, 1, 0} + le32(8000) + le32(16000) + std::string{2, 0, 16, 0};
  w += "data" + le32(bytes) + std::string(bytes, '\0');
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << w;
}

TEST(SoundManagerTest, SwitchesAreSavedWhenTheyChangeAndTheMusicKeepsPlaying) {
  const auto assets = testing::MakeTempDir() / "assets";
  WriteWav(assets / "Sounds/Musica.wav");
  World world({1080, 1920}, {assets});
  world.OpenEmptyScene();
  GlobalDataManager& datos = GlobalDataManager::Instance(world.engine);
  SoundManager& sound = SoundManager::Instance(world.engine);
  world.run.Frame();
  sound.SetGameMusic(false);
  sound.SetGameSound(false);
  // Read back from the file with no frame or explicit save after the switches, so each switch has
  // to write the settings itself.
  const DatosConfig saved = CargarDatosConfig(datos.rutaSettings(), world.engine.log());
  EXPECT_FALSE(saved.musica);
  EXPECT_FALSE(saved.sonido);

  // The first music object stays and keeps playing; one arriving with a later scene goes.
  GameObject* music = world.engine.CreateObject("MusicaMenu");
  music->AddComponent<MusicaMenu>();
  world.run.Frame();
  world.OpenEmptyScene("Otra");
  world.engine.CreateObject("MusicaMenu2")->AddComponent<MusicaMenu>();
  world.run.Frames(2);
  EXPECT_EQ(world.engine.Find("MusicaMenu2"), nullptr);
  // Has to stop the test on failure: the music pointer used next is valid only while the object
  // has outlived the scene change.
  ASSERT_NE(world.engine.Find("MusicaMenu"), nullptr);
  EXPECT_TRUE(music->GetComponent<MusicaMenu>()->playing());
  ASSERT_FALSE(world.engine.mixer().history().empty());
  EXPECT_EQ(world.engine.mixer().history().back().group, AudioGroup::Music);
}

}  // namespace
}  // namespace memoria
