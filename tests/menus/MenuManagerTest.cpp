// The main menu's start: session count, the popups nobody asked for, the first-run language
// question, the rate prompt's showings, the back key and the mode buttons.
#include <gtest/gtest.h>

#include "MenuWorld.h"
#include "data/PrefKeys.h"

namespace memoria {
namespace {

using testing::MenuWorld;

// Each case builds its own world, which stands for one process: the first menu start counts a
// session, and the second must not.
TEST(MenuSessions, FifthAndTenthStartsLogOnceAndLaterStartsInTheProcessDoNotCount) {
  struct Case {
    int before;
    const char* event;  // logged at this start, or nullptr
    int after;
  };
  // The count goes up by one per process, and only the starts that reach 5 or 10 log an event. It
  // stops at 50: 49 becomes 50, and 50 stays 50.
  const Case cases[] = {{3, nullptr, 4}, {4, "Session_5", 5}, {8, nullptr, 9}, {9, "Session_10", 10},
                        {49, nullptr, 50}, {50, nullptr, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    MenuWorld w;
    // The first Datos() call marks Firebase as unavailable, so it has to come before ServicesUp().
    // In the other order the events would have no service to go to.
    w.Datos();
    w.ServicesUp();
    w.engine().prefs().SetInt(PrefKeys::CantSession, c.before);
    w.OpenMenu();
    EXPECT_EQ(w.engine().prefs().GetInt(PrefKeys::CantSession), c.after);
    EXPECT_EQ(w.Count("Session_5") + w.Count("Session_10"), c.event ? 1 : 0);
    if (c.event) {
      EXPECT_EQ(w.Count(c.event), 1);
    }
    // The menu opened again in the same process counts nothing.
    w.engine().prefs().SetInt(PrefKeys::CantSession, c.before);
    // The counter was put back to its old value, so a second count would show. With 4 it would
    // become 5 again and log a second Session_5.
    w.OpenMenu();
    EXPECT_EQ(w.engine().prefs().GetInt(PrefKeys::CantSession), c.before);
    EXPECT_EQ(w.Count("Session_5") + w.Count("Session_10"), c.event ? 1 : 0);
  }
}

// The popup needs at least 20 finished games and an icon for the promotion, while the button needs
// only the icon. The row with 25 games shows that 20 is a threshold and not an exact match.
TEST(MenuPopups, MoreGamesAtTwentyGamesOnceNotAtNineteenAndNeverWithoutItsIcon) {
  struct Case {
    int played;
    int icons;
    bool button, popup;
  };
  // Services down: promotion 0, the first icon.
  const Case cases[] = {{19, 3, true, false}, {20, 3, true, true}, {25, 3, true, true}, {20, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.played << " games, " << c.icons << " icons");
    MenuWorld w;
    // Build() reads the icon count while the scene loads, so it must be set before OpenMenu().
    w.icons = c.icons;
    w.PlayGames(c.played);
    w.datos().RateLater();  // keep the rate prompt out of the way
    w.OpenMenu();
    EXPECT_EQ(w.Showing("btnMasJuegos"), c.button);
    EXPECT_EQ(w.Showing("MasJuegos"), c.popup);
    if (c.button) {
      EXPECT_EQ(w.engine().Find("MainCanvas/btnMasJuegos/promIcon")->GetComponent<Image>()->sprite->name, "icon0");
    }
    // The preference is the once-only mark. It must stay 0 when the popup was not shown, as with
    // 20 games and no icon, or the popup would be used up unseen.
    EXPECT_EQ(w.engine().prefs().GetInt(PrefKeys::MasJuegosPopup), c.popup ? 1 : 0);
    if (c.popup) {
      // The popup is closed by hand first, so that finding it open afterwards could only mean the
      // second start opened it.
      w.menu->MoreGames->CloseMenu();
      w.OpenMenu();
      EXPECT_FALSE(w.Showing("MasJuegos")) << "shown once per installation";
    }
  }
}

// With the default three icons the valid promotions are 0, 1 and 2, so -1 and 3 are the nearest
// values outside on either side.
TEST(MenuPopups, PromotionOutOfTheIconsHidesTheButton) {
  for (int promotion : {-1, 3}) {
    MenuWorld w;
    w.PlayGames(20);
    w.datos().RateLater();
    w.OpenMenu();
    // What step 6 decides, for a promotion the remote configuration could send.
    w.menu->gamePromotion = promotion;
    // The first start has already shown the popup and set its mark. Both are undone here, so that
    // the popup staying hidden is due to the promotion number and not to the once-only rule.
    w.engine().prefs().SetInt(PrefKeys::MasJuegosPopup, 0);
    w.menu->MoreGames->CloseMenu();
    w.menu->Start();
    EXPECT_FALSE(w.Showing("btnMasJuegos")) << promotion;
    EXPECT_FALSE(w.Showing("MasJuegos")) << promotion;
  }
}

// The first row meets every condition at exactly ten games, and each other row breaks one of them.
TEST(MenuPopups, OnlineInvitationOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* name;
    int played;
    bool onlineWin, alreadyShown, moreGamesDue;
    bool shown;
  };
  // In the last row 20 games make the more-games popup due as well. A start shows one of the two,
  // and the invitation gives way.
  const Case cases[] = {
      {"ten games", 10, false, false, false, true},
      {"nine games", 9, false, false, false, false},
      {"reward progress", 12, true, false, false, false},
      {"already shown", 12, false, true, false, false},
      {"more games shown this start", 20, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWorld w;
    w.PlayGames(c.played);
    // One online game recorded as won is enough progress to make the invitation pointless, even
    // with 12 local games.
    if (c.onlineWin) w.datos().FinNivelVsOnline(30001, 0, true, 0);
    w.datos().RateLater();
    if (c.alreadyShown) w.engine().prefs().SetInt(PrefKeys::OnlinePopup, 1);
    // Marking the more-games popup as already shown keeps it from taking this start in the rows
    // that are not about it.
    if (!c.moreGamesDue) w.engine().prefs().SetInt(PrefKeys::MasJuegosPopup, 1);
    w.OpenMenu();
    EXPECT_EQ(w.Showing("PopUpOnline"), c.shown);
    // When the invitation gives way its mark stays 0, which is what lets it come up at a later
    // start.
    EXPECT_EQ(w.engine().prefs().GetInt(PrefKeys::OnlinePopup), c.shown || c.alreadyShown ? 1 : 0);
    if (c.moreGamesDue) {
      // It waits for a later start.
      MenuWorld later(w.world->folder / "data");
      later.OpenMenu();
      EXPECT_TRUE(later.Showing("PopUpOnline"));
    }
  }
}

// The number of showings has to survive restarts, so each showing runs in its own world and the
// data folder is handed from one to the next.
TEST(MenuRate, NeverAgainIsOfferedFromTheThirdShowing) {
  MenuWorld first;
  first.OpenMenu();    // the first run is behind us
  first.PlayGames(5);  // the countdown with the services down
  const auto data = first.world->folder / "data";
  // The next world copies files, so preferences still in memory would be lost without this save.
  first.engine().prefs().Save();
  for (int showing = 1; showing <= 4; ++showing) {
    SCOPED_TRACE(showing);
    MenuWorld w(data);
    w.OpenMenu();
    ASSERT_TRUE(w.Showing("PanelRate"));
    EXPECT_EQ(w.engine().prefs().GetInt(PrefKeys::cantIniciosRate), showing);
    // The button is hidden at showings 1 and 2 and visible at 3 and 4.
    EXPECT_EQ(w.Showing("MainCanvas/PanelRate/btnDontRate"), showing >= 3);
    w.engine().prefs().Save();
    // The old folder is removed first because a plain recursive copy fails on files that already
    // exist.
    std::filesystem::remove_all(data);
    std::filesystem::copy(w.world->folder / "data", data, std::filesystem::copy_options::recursive);
  }
}

// The world starts without earlier data, so this is a first launch. The saved language is the
// default of the table, as nobody has answered the question yet.
TEST(MenuFirstRun, LanguagePanelShowsWithTheDefaultSaved) {
  MenuWorld w;
  w.OpenMenu();
  EXPECT_TRUE(w.Showing("PanelIdioma"));
  EXPECT_TRUE(w.Showing("PanelEdad")) << "the first open asks the age too";
  EXPECT_EQ(w.datos().Idioma(), "es");
  // The settings file holds it.
  MenuWorld again(w.world->folder / "data");
  again.OpenMenu();
  EXPECT_FALSE(again.Showing("PanelIdioma"));
  EXPECT_FALSE(again.Showing("PanelEdad")) << "only on the first open";
  EXPECT_EQ(again.datos().Idioma(), "es");
}

// One press does one thing: it closes the open panel, or opens the quit panel when nothing is
// open. A second press on the quit panel closes it.
TEST(MenuBackKey, ClosesWhatIsOpenFirstAndOtherwiseTogglesTheQuitPanel) {
  struct Case {
    const char* open;        // panel open before the press, or nullptr
    const char* stillOpen;   // what stays open after it
  };
  const Case cases[] = {
      {nullptr, "MenuSalir"},        {"MenuSalir", nullptr},      {"PanelIdioma", nullptr},
      {"MenuConfiguracion", nullptr}, {"PanelRate", nullptr},      {"MasJuegos", nullptr},
      {"PopUpOnline", nullptr},       {"Logros", nullptr},          {"No_Internet_Master", nullptr},
      {"PanelEdad", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open ? c.open : "nothing");
    MenuWorld w;
    w.OpenMenu();
    // A first launch leaves the language and age panels open, and they would take the key press
    // meant for the panel of the case.
    w.menu->PanelIdioma->Hide();
    w.menu->PanelEdad->gameObject().SetActive(false);
    if (c.open) {
      // The quit panel is opened through the key's own handler, while the others are simply
      // switched on by name among the canvas's children.
      if (std::string(c.open) == "MenuSalir") {
        w.menu->BackKey();
      } else {
        for (Transform* child : w.engine().Find("MainCanvas")->transform().children())
          if (child->gameObject().name() == c.open) child->gameObject().SetActive(true);
      }
      w.Frames(1);
    }
    w.world->backend.InjectBack();
    w.Frames(1);
    // Looking at all nine panels also catches a press that closes one panel and opens the quit
    // panel as well.
    for (const char* panel : {"MenuSalir", "PanelIdioma", "MenuConfiguracion", "PanelRate", "MasJuegos", "PopUpOnline", "Logros",
                              "No_Internet_Master", "PanelEdad"})
      EXPECT_EQ(w.Showing(panel), c.stillOpen && std::string(panel) == c.stillOpen) << panel;
  }
}

// The language panel lies above the settings, so the first press must close only that one and the
// second the settings.
TEST(MenuBackKey, LanguagePanelOverSettingsClosesAloneAndSettingsClosedByBackAreSaved) {
  MenuWorld w;
  w.OpenMenu();
  w.menu->OpenSettings();
  w.Frames(1);
  ASSERT_TRUE(w.Showing("MenuConfiguracion"));
  EXPECT_TRUE(w.Showing("PanelIdioma"));  // the first-run question is still up
  w.world->backend.InjectBack();
  w.Frames(1);
  EXPECT_FALSE(w.Showing("PanelIdioma"));
  EXPECT_TRUE(w.Showing("MenuConfiguracion"));
  // The setting is changed while the settings are open, so that closing them has something new to
  // write.
  w.datos().SetGameMusic(false);
  w.world->backend.InjectBack();
  w.Frames(1);
  EXPECT_FALSE(w.Showing("MenuConfiguracion"));
  // This world reads a copy of the files, so it sees the music switched off only if the change
  // reached the disk.
  MenuWorld next(w.world->folder / "data");
  next.Datos();
  EXPECT_FALSE(next.datos().GameMusic()) << "the back key wrote the settings file";
}

// With effects on, the scene change waits until the button's beep has been heard; with effects off
// it happens on the next frame.
TEST(MenuButtons, ModeButtonsLoadAtOnceWithEffectsOffAndAfterTheClickWithThemOn) {
  struct Case {
    void (MenuManager::*button)();
    const char* scene;
    enmTipoJuego tipo;
  };
  const Case cases[] = {{&MenuManager::LoadSceneGame, "M_Deck", enmTipoJuego::JuegoRapido},
                        {&MenuManager::LoadSceneGameNiveles, "Menu_Niveles", enmTipoJuego::Normal},
                        {&MenuManager::LoadSceneGameVs, "M_Deck_Multi", enmTipoJuego::Multiplayer}};
  for (bool effects : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.scene << (effects ? " with effects" : " without effects"));
      MenuWorld w;
      // Without a clip there would be no sound to wait for, so the beep is put in place before the
      // menu opens.
      SoundManager::Instance(w.engine()).sonidoBoton = std::make_shared<AudioClip>(AudioClip{"BotonBeep", 0, 0.5f});
      w.OpenMenu();
      w.SetSound(effects);
      (w.menu->*c.button)();
      w.Frames(1);
      if (effects) {
        // A frame lasts 0.1 s of game time, so after one frame the beep is still playing.
        EXPECT_EQ(w.engine().scenes().activeSceneName(), "Menu") << "waits for the click";
        w.Frames(6);  // 0.6 s of game time
      }
      EXPECT_EQ(w.engine().scenes().activeSceneName(), c.scene);
      EXPECT_EQ(w.datos().TipoJuegoSeleccionado, c.tipo);
    }
  }
}

// The game type is set to online even though the scene does not change, so the choice is recorded
// before the lobby is looked for.
TEST(MenuButtons, OnlineShowsTheNoConnectionPanelUntilTheLobbyExists) {
  MenuWorld w;
  w.OpenMenu();
  // With effects off the button acts at once, and one frame is enough to see the result.
  w.SetSound(false);
  w.menu->LoadSceneGameOnline();
  w.Frames(1);
  EXPECT_EQ(w.engine().scenes().activeSceneName(), "Menu");
  EXPECT_TRUE(w.Showing("No_Internet_Master"));
  EXPECT_EQ(w.datos().TipoJuegoSeleccionado, enmTipoJuego::Online);
}

TEST(MenuButtons, ShareSendsTheTextAndTheStorePage) {
  MenuWorld w;
  w.OpenMenu();
  w.menu->Share();
  ASSERT_EQ(MenuHooksOf(w.engine()).shared.size(), 1u);
  // The text comes from the Spanish table, the world's default language, followed by a space and
  // the app's store page.
  EXPECT_EQ(MenuHooksOf(w.engine()).shared[0], "Juega a Memoria " + ServicesOf(w.engine()).app.storeUrl);
}

}  // namespace
}  // namespace memoria
