/*
 * Checks the pause screen: its music and sound toggles, its three buttons and the analytics event
 * sent when it opens. The fixture waits until the saved settings are loaded, then builds the
 * screen but leaves it hidden, so a test can change settings or freeze time before calling Show.
 * Effects are read from the toggles, the saved settings, the mixer's parameters and its history of
 * started sounds, and the recording controller. Most behaviour hangs on activation, so a test that
 * needs a second showing must call Hide in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/GlobalDataManager.h"
#include "engine/ui/Selectable.h"
#include "modes/UIPauseGame.h"
#include "platform/services/Services.h"
#include "support/RecordingServices.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "ScreenTestSupport.h"

namespace memoria {
namespace {

using testing::ScreenWorld;

struct UIPauseGameTest : ::testing::Test {
  ScreenWorld w;
  UIPauseGame* screen = nullptr;
  GlobalDataManager* datos = nullptr;
  SoundManager* sound = nullptr;

  // The managers are created and given two frames before the screen is built, because the toggles
  // take their first state from the loaded settings. The ASSERT stops the test here if loading has
  // not finished.
  void SetUp() override {
    datos = &GlobalDataManager::Instance(w.engine());
    sound = &SoundManager::Instance(w.engine());
    sound->sonidoBoton = std::make_shared<AudioClip>(AudioClip{"BotonBeep", 0, 0.1f});
    w.world.run.Frames(2);  // the saved settings are loaded and applied
    ASSERT_TRUE(datos->DatosInicializados());
    screen = BuildPauseScreen(w.engine(), w.canvasTransform());
    screen->ObjetoLevelManager = w.controller;
  }
  void Show() {
    screen->gameObject().SetActive(true);
    w.world.run.Frame();
  }
  void Hide() {
    screen->gameObject().SetActive(false);
    w.world.run.Frame();
  }
  // Counts button clips in the mixer's history of started sounds. A click counts even when the
  // effects group is muted, which the sound toggle test relies on.
  std::size_t Clicks() {
    const auto& h = w.world.engine.mixer().history();
    return static_cast<std::size_t>(std::count_if(h.begin(), h.end(), [](const auto& r) { return r.clip == "BotonBeep"; }));
  }
  float Db(const char* parameter) {
    float db = 1;
    EXPECT_TRUE(w.engine().mixer().GetFloat(parameter, db));
    return db;
  }
  std::size_t OpenPauseEvents() {
    auto* rec = dynamic_cast<RecordingAnalytics*>(ServicesOf(w.engine()).analytics.get());
    // gtest's ASSERT macros can only be used in functions returning void, so the failure is noted
    // with EXPECT and the null pointer is then handled by returning 0.
    EXPECT_NE(rec, nullptr);
    if (!rec) return 0;
    return static_cast<std::size_t>(
        std::count_if(rec->events.begin(), rec->events.end(), [](const auto& e) { return e.name == "OpenPause"; }));
  }
};

TEST_F(UIPauseGameTest, TogglesStartFromTheSavedSettingsWithoutActing) {
  datos->SetGameMusic(false);
  datos->SetGameSound(true);
  // Read after the settings are changed and before the screen is shown, so the comparison at the
  // end isolates what showing does to the mixer, which must be nothing.
  const float musicBefore = Db(SoundManager::kMusicVolume);
  Show();
  EXPECT_FALSE(screen->BotonMusica->isOn());
  EXPECT_TRUE(screen->BotonSonido->isOn());
  EXPECT_EQ(Clicks(), 0u) << "setting the toggles must not fire their events";
  EXPECT_FALSE(datos->GameMusic());
  EXPECT_EQ(Db(SoundManager::kMusicVolume), musicBefore);
}

TEST_F(UIPauseGameTest, SoundToggleStartsOffWhenEffectsAreOff) {
  datos->SetGameSound(false);
  Show();
  EXPECT_TRUE(screen->BotonMusica->isOn());
  EXPECT_FALSE(screen->BotonSonido->isOn());
  EXPECT_EQ(Clicks(), 0u);
}

TEST_F(UIPauseGameTest, MusicToggleActsOnTheMixerAtOnceWhilePaused) {
  // Time is frozen as in a paused game, so a change that waited for game time to pass would not
  // reach the mixer. No frame runs between a toggle and its checks, so the effect has to be
  // immediate.
  w.engine().time().SetTimeScale(0);
  Show();
  ASSERT_TRUE(screen->BotonMusica->isOn());
  screen->ToggleMusica();
  EXPECT_FALSE(screen->BotonMusica->isOn());
  EXPECT_FALSE(datos->GameMusic());
  EXPECT_EQ(Db(SoundManager::kMusicVolume), SoundManager::kOff);
  EXPECT_EQ(Db(SoundManager::kFxVolume), SoundManager::kOn) << "effects untouched";
  EXPECT_EQ(Clicks(), 1u);
  screen->ToggleMusica();
  EXPECT_TRUE(screen->BotonMusica->isOn());
  EXPECT_TRUE(datos->GameMusic());
  EXPECT_EQ(Db(SoundManager::kMusicVolume), SoundManager::kOn);
  EXPECT_EQ(Clicks(), 2u);
  EXPECT_EQ(w.engine().time().timeScale(), 0) << "the game stays paused";
}

TEST_F(UIPauseGameTest, SoundToggleActsOnTheMixerAtOnceAndStillClicks) {
  w.engine().time().SetTimeScale(0);
  Show();
  screen->ToggleSonido();
  EXPECT_FALSE(screen->BotonSonido->isOn());
  EXPECT_FALSE(datos->GameSound());
  EXPECT_EQ(Db(SoundManager::kFxVolume), SoundManager::kOff);
  EXPECT_EQ(Db(SoundManager::kMusicVolume), SoundManager::kOn) << "music untouched";
  // The sound toggle also drives SoundManager's own volume field, not just the mixer parameter.
  EXPECT_FLOAT_EQ(sound->adVolume, 0);
  EXPECT_EQ(Clicks(), 1u) << "issued even though the effects group is now silent";
  screen->ToggleSonido();
  EXPECT_EQ(Db(SoundManager::kFxVolume), SoundManager::kOn);
  EXPECT_TRUE(datos->GameSound());
}

TEST_F(UIPauseGameTest, TappingATogglePassesThroughTheSameRoute) {
  w.engine().time().SetTimeScale(0);
  Show();
  w.world.run.Frames(3);  // the panel has slid into place
  // Goes through real input instead of calling the toggle method. If the path were not found,
  // Centre would give (-1, -1), the tap would miss and the checks below would fail.
  w.Tap(ScreenWorld::Centre(screen->gameObject(), "Panel/tglMusica"));
  EXPECT_FALSE(screen->BotonMusica->isOn());
  EXPECT_EQ(Db(SoundManager::kMusicVolume), SoundManager::kOff);
  EXPECT_EQ(Clicks(), 1u);
  w.Tap(ScreenWorld::Centre(screen->gameObject(), "Panel/tglSonido"));
  EXPECT_FALSE(screen->BotonSonido->isOn());
  EXPECT_EQ(Db(SoundManager::kFxVolume), SoundManager::kOff);
  EXPECT_EQ(Clicks(), 2u);
  EXPECT_FALSE(datos->GameMusic());
  EXPECT_FALSE(datos->GameSound());
}

TEST_F(UIPauseGameTest, OpenPauseLoggedEachShowingOnlyWithServices) {
  auto& firebase = FirebaseManager::Instance(w.engine());
  // Only the state Disponible lets the event through; the two others must stay silent. The count
  // then grows by one per activation, 1 and then 2, which is why each Show is preceded by a Hide.
  firebase.SetEstadoForTesting(enmEstadoFirebase::NoDisponible);
  Show();
  EXPECT_EQ(OpenPauseEvents(), 0u);
  Hide();
  firebase.SetEstadoForTesting(enmEstadoFirebase::NoInicializado);
  Show();
  EXPECT_EQ(OpenPauseEvents(), 0u);
  Hide();
  firebase.SetEstadoForTesting(enmEstadoFirebase::Disponible);
  Show();
  EXPECT_EQ(OpenPauseEvents(), 1u);
  Hide();
  Show();
  EXPECT_EQ(OpenPauseEvents(), 2u);
}

TEST_F(UIPauseGameTest, BuildingTheHiddenScreenLogsNothing) {
  FirebaseManager::Instance(w.engine()).SetEstadoForTesting(enmEstadoFirebase::Disponible);
  // A second screen is built while the service is available and is not activated. Building and
  // idle frames alone must not count as opening the pause.
  BuildPauseScreen(w.engine(), w.canvasTransform());
  w.world.run.Frames(2);
  EXPECT_EQ(OpenPauseEvents(), 0u);
}

TEST_F(UIPauseGameTest, ButtonsClickThenSteerTheControllerAsAnUnfinishedGame) {
  Show();
  screen->Continuar();
  screen->Reintentar();
  screen->MenuPrincipal();
  EXPECT_EQ(w.controller->calls, (std::vector<std::string>{"Continuar", "Reintentar(false)", "MenuPrincipal(false)"}));
  // The size is asserted first because the lines below index the list, which would be out of range
  // if a call had not arrived.
  ASSERT_EQ(w.controller->soundsAtCall.size(), 3u);
  // Each call arrives with its own click already started.
  EXPECT_EQ(w.controller->soundsAtCall[0], 1u);
  EXPECT_EQ(w.controller->soundsAtCall[1], 2u);
  EXPECT_EQ(w.controller->soundsAtCall[2], 3u);
}

TEST_F(UIPauseGameTest, GoneControllerIsReported) {
  Show();
  // The controller is destroyed while the screen is showing, and the frame lets that take effect.
  // Each button must then log one error in place of its call.
  w.engine().Destroy(&w.controller->gameObject());
  w.world.run.Frame();
  LogCapture log(w.engine().log());
  screen->Continuar();
  screen->Reintentar();
  screen->MenuPrincipal();
  EXPECT_EQ(log.Count(LogLevel::Error), 3u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "UIPauseGame.Continuar"));
}

TEST_F(UIPauseGameTest, AToggleHandedOverLaterIsHeardFromTheNextShowing) {
  Show();
  auto* otro = w.engine().CreateObject("OtroToggle", &w.canvasTransform());
  otro->AddComponent<RectTransform>();
  auto* toggle = otro->AddComponent<Toggle>();
  // Kept as a raw pointer because BotonMusica is about to refer to the new toggle, and the old one
  // has to be clicked later on.
  Toggle* viejo = screen->BotonMusica.get();
  screen->BotonMusica = toggle;
  // Listeners are attached on showing, so the replacement is heard only after the screen has been
  // hidden and shown again.
  Hide();
  Show();
  toggle->OnClick();  // what a tap does
  EXPECT_EQ(Db(SoundManager::kMusicVolume), SoundManager::kOff);
  EXPECT_EQ(Clicks(), 1u);
  viejo->OnClick();  // the old toggle no longer speaks for the music
  EXPECT_EQ(Db(SoundManager::kMusicVolume), SoundManager::kOff);
  EXPECT_EQ(Clicks(), 1u);
}

}  // namespace
}  // namespace memoria
