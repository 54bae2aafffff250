// The prompts, the store links and the language panel.
#include <gtest/gtest.h>

#include "MenuWorld.h"
#include "menus/StoreLinks.h"

namespace memoria {
namespace {

using testing::MenuWorld;

// The whole address is compared, including the referrer, which is escaped so that it stays one
// parameter: %3D stands for = and %26 for &.
TEST(StoreLinks, PromotionsOpenTheirGameWithItsReferrer) {
  struct Case {
    int promotion;
    const char* key;
    const char* url;
  };
  // The campaign comes from the configuration with _cp added, so PB gives ulmagrove_cp although
  // its id ends in pembrisk. Promotion 7 is past the list and falls back to the last game, number
  // 2.
  const Case cases[] = {
      {0, "OV", "https://store.example/store/apps/details?id=com.tilvora.orvallo&referrer="
                "utm_source%3Dtilvora%26utm_medium%3Dcrosspromotion%26utm_campaign%3Dorvallo_cp"},
      {1, "PB", "https://store.example/store/apps/details?id=com.tilvora.pembrisk&referrer="
                "utm_source%3Dtilvora%26utm_medium%3Dcrosspromotion%26utm_campaign%3Dulmagrove_cp"},
      {2, "DS", "https://store.example/store/apps/details?id=com.tilvora.dastreel&referrer="
                "utm_source%3Dtilvora%26utm_medium%3Dcrosspromotion%26utm_campaign%3Ddastreel_cp"},
      {7, "DS", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.promotion);
    MenuWorld w;
    w.OpenMenu();
    // Analytics are switched on after the menu has opened, so the events checked below are the
    // ones of the popup.
    w.ServicesUp();
    // With effects off the popup closes at once, so no frames are needed before the check.
    w.SetSound(false);
    MenuMoreGames& more = *w.menu->MoreGames;
    more.SetGame(c.promotion, "porm_button");
    more.Show();
    more.LoadMasJuegos();
    EXPECT_FALSE(more.Showing());
    const auto& opened = MenuHooksOf(w.engine()).opened;
    ASSERT_EQ(opened.size(), 1u);
    if (c.url) EXPECT_EQ(opened[0], c.url);
    else EXPECT_EQ(opened[0], StoreConfig::Of(w.engine())->PromotionPage(2));
    const auto& events = w.analytics().events;
    ASSERT_GE(events.size(), 2u);
    // The events are read from the end, so earlier ones do not matter: the opening comes first and
    // the choice of the game last.
    EXPECT_EQ(events[events.size() - 2].name, "OpenMasJuegosPop");
    EXPECT_EQ(events.back().name, "MasJuegos");
    EXPECT_EQ(events.back().params, (AnalyticsParams{{"prom_juego", std::string(c.key)}}));
  }
}

// Each text breaks one rule: a host without https, a host with a path and query, a product with an
// ampersand, an empty game list, an id with a hash sign, and text that is not JSON.
TEST(StoreLinks, UnsafeConfigurationIsRefusedAndValuesAreEscaped) {
  const char* bad[] = {
      R"({"host": "http://store.example", "product": "p", "games": [{"key": "K", "id": "i", "campaign": "c"}]})",
      R"({"host": "https://store.example/evil?x=", "product": "p", "games": [{"key": "K", "id": "i", "campaign": "c"}]})",
      R"({"host": "https://store.example", "product": "a&id=b", "games": [{"key": "K", "id": "i", "campaign": "c"}]})",
      R"({"host": "https://store.example", "product": "p", "games": []})",
      R"({"host": "https://store.example", "product": "p", "games": [{"key": "K", "id": "i#x", "campaign": "c"}]})",
      "not json",
  };
  for (const char* text : bad) EXPECT_FALSE(StoreConfig::Parse(text)) << text;
  // Escaping works on UTF-8 bytes, so é becomes the two codes %C3%A9. A space becomes %20 and not
  // a plus sign, and ~ is left as it is.
  EXPECT_EQ(UrlEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
}

// With both buttons the row of 840 is split into two of 408 with a gap of 24. The left one is
// centred at -216, so its edge is at -216 - 204 = -420, the same as that of the full-width button.
TEST(RatePrompt, LaterTakesTheWholeRowWhileNeverAgainIsHidden) {
  MenuWorld w;
  w.OpenMenu();
  UIRateApp& rate = *w.menu->PanelRateApp;
  GameObject* later = w.engine().CreateObject("btnRateLater", &rate.transform());
  rate.btnLater = later->AddComponent<RectTransform>();
  // The two states are repeated in turn, so that the layout is shown to go back as well as forth.
  struct Case {
    bool dontRate;
    float width, x;
  } cases[] = {{false, 840, 0}, {true, 408, -216}, {false, 840, 0}, {true, 408, -216}};
  for (const Case& c : cases) {
    rate.setDontRate(c.dontRate);
    EXPECT_EQ(rate.btnDontRate->activeSelf(), c.dontRate);
    EXPECT_FLOAT_EQ(rate.btnLater->sizeDelta.x, c.width) << c.dontRate;
    EXPECT_FLOAT_EQ(rate.btnLater->anchoredPosition.x, c.x) << c.dontRate;
  }
}

// Five games make the prompt due. Answering later keeps it quiet for this run and leaves a
// countdown of five games, while answering now ends the prompt for good and opens the store page.
TEST(RatePrompt, AnswersEndOrRestartTheCycle) {
  MenuWorld w;
  w.OpenMenu();
  w.PlayGames(5);
  ASSERT_TRUE(w.datos().MuestraRate());
  UIRateApp& rate = *w.menu->PanelRateApp;
  rate.RateLater();
  EXPECT_FALSE(w.datos().MuestraRate()) << "not again in this run";
  EXPECT_EQ(w.datos().datos().partidasHastaRate, 5);
  rate.RateNow();
  EXPECT_FALSE(w.datos().RateApp());
  ASSERT_EQ(MenuHooksOf(w.engine()).opened.size(), 1u);
  EXPECT_EQ(MenuHooksOf(w.engine()).opened[0], ServicesOf(w.engine()).app.storeUrl);
}

// The stars and the button are connected before the first frame, in which the row starts and turns
// the send button off.
TEST(RateStars, ChoosingStarsLightsThatManyAndEnablesSend) {
  MenuWorld w;
  w.Datos();
  GameObject* row = w.engine().CreateObject("Estrellas");
  auto* stars = row->AddComponent<RateStars>();
  GameObject* send = w.engine().CreateObject("Enviar");
  stars->BotonEnviar = send->AddComponent<Button>();
  for (int i = 0; i < 5; ++i) {
    GameObject* s = w.engine().CreateObject("E" + std::to_string(i));
    s->AddComponent<Image>();
    stars->Estrellas.push_back(s->AddComponent<ToggleButton>());
  }
  w.Frames(1);
  EXPECT_FALSE(stars->BotonEnviar->interactable);
  stars->SetValor(3);
  EXPECT_TRUE(stars->BotonEnviar->interactable);
  EXPECT_EQ(stars->ValorEstrellas, 3);
  // A value of 3 lights the stars at 0, 1 and 2 and leaves 3 and 4 dark.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stars->Estrellas[static_cast<std::size_t>(i)]->Valor(), i < 3) << i;
}

// Zero means that no age has been chosen, so it shows dashes and keeps the OK button off. 65 is
// the end of the slider and stands for that age and above, while 64 is still shown as a plain
// number.
TEST(AgePrompt, ShowsDashesAtZeroAndSixtyFivePlusOnlyAtSixtyFive) {
  MenuWorld w;
  w.Datos();
  auto* prompt = w.engine().CreateObject("FirstOpen")->AddComponent<FirstOpenMenu>();
  prompt->AgeText = w.engine().CreateObject("Edad")->AddComponent<Text>();
  prompt->AgeSlider = w.engine().CreateObject("Slider")->AddComponent<Slider>();
  prompt->AgeSlider->maxValue = 65;
  prompt->AgeSlider->wholeNumbers = true;
  prompt->OKButton = w.engine().CreateObject("OK")->AddComponent<Button>();
  w.Frames(1);
  EXPECT_EQ(prompt->AgeText->text, "--");
  EXPECT_FALSE(prompt->OKButton->interactable);
  struct Case {
    float value;
    const char* text;
    bool ok;
  };
  for (const Case& c : {Case{0, "--", false}, Case{1, "1", true}, Case{64, "64", true}, Case{65, "65+", true}}) {
    prompt->AgeSlider->SetValue(c.value, false);
    // The text is refreshed by a direct call here, so the test does not depend on the slider
    // reporting its change.
    prompt->UpdateAgeText();
    EXPECT_EQ(prompt->AgeText->text, c.text);
    EXPECT_EQ(prompt->OKButton->interactable, c.ok);
  }
  GameObject* label = w.engine().CreateObject("AgeLabel");
  label->AddComponent<Text>();
  // This separate label component writes to the Text on its own object and follows the same rule
  // for zero.
  auto* age = label->AddComponent<AgeSlider>();
  prompt->AgeSlider->SetValue(0, false);
  age->SetTextValue(*prompt->AgeSlider);
  EXPECT_EQ(label->GetComponent<Text>()->text, "--");
  prompt->AgeSlider->SetValue(30, false);
  age->SetTextValue(*prompt->AgeSlider);
  EXPECT_EQ(label->GetComponent<Text>()->text, "30");
}

// A game scene with the no-connection panel, a network that can be switched, and a download that
// the test controls through the fields below.
struct NoInternet {
  MenuWorld w;
  MenuNoInternet* panel = nullptr;
  // The network starts unreachable, so a retry has to wait until a test switches it on.
  std::shared_ptr<SwitchNetwork> net = std::make_shared<SwitchNetwork>(false);
  int runs = 0;
  // When false, the download starts but never reports its end, as a hung one would.
  bool finishRun = true;
  bool runUnderWay = false;

  NoInternet() {
    // The scene's loader stores the new panel each time, so after a reload the field points to the
    // new panel and older copies of the pointer must not be used.
    w.engine().scenes().Register("M_Deck", {[this](Engine& e) {
                                              GameObject* p = e.CreateObject("No_Internet_Master");
                                              panel = p->AddComponent<MenuNoInternet>();
                                              panel->RetryButton = e.CreateObject("Retry", &p->transform());
                                              panel->Wait = e.CreateObject("Wait", &p->transform());
                                            },
                                            {}});
    ServicesOf(w.engine()).network = net;
    MenuHooks& hooks = MenuHooksOf(w.engine());
    // The hooks read the fields at the moment of the call, so a test can change them while a retry
    // is running.
    hooks.downloading = [this] { return runUnderWay; };
    hooks.downloadPending = [this](std::function<void()> done) {
      ++runs;
      if (finishRun) done();
    };
    w.Datos();
    w.SetSound(false);
    SceneParam::LoadScene(w.engine(), "M_Deck");
    w.Frames(2);
  }
  // A retry shows as two changes together: the button hidden and the waiting sign visible.
  bool Retrying() { return !panel->RetryButton->activeSelf() && panel->Wait->activeSelf(); }
};

// At 0.1 s a frame, the first check comes after 96 frames or 9.6 s, just inside the ten seconds,
// and the second after 106 frames or 10.6 s, just past them.
TEST(NoInternetPanel, RetryBlocksClosingAndGivesTheButtonBackAfterTenSeconds) {
  NoInternet n;
  ASSERT_NE(n.panel, nullptr);
  EXPECT_FALSE(n.Retrying());
  n.panel->Reintentar();
  n.w.Frames(1);
  EXPECT_TRUE(n.Retrying());
  n.panel->CloseMenu();
  EXPECT_TRUE(n.panel->gameObject().activeSelf()) << "cannot be closed while a retry runs";
  n.w.Frames(95);  // 9.5 s
  EXPECT_TRUE(n.Retrying());
  n.w.Frames(10);
  EXPECT_FALSE(n.Retrying());
  EXPECT_FALSE(n.panel->block);
  // The network never came back, so no download may have been started.
  EXPECT_EQ(n.runs, 0);
  n.panel->CloseMenu();
  EXPECT_FALSE(n.panel->gameObject().activeSelf());
}

// The fake download reports its end inside the call that starts it, so two frames are enough for
// the retry and the reload.
TEST(NoInternetPanel, NetworkAtOnceDownloadsAndReloadsWithoutWaiting) {
  NoInternet n;
  n.net->SetReachable(true);
  MenuNoInternet* before = n.panel;
  n.panel->Reintentar();
  n.w.Frames(2);
  EXPECT_EQ(n.runs, 1);
  // The old pointer is only compared and never followed, as its panel went away with the old
  // scene.
  EXPECT_NE(n.panel, before) << "the scene was loaded again";
}

// Two cases: a download already running when the player retries, and one that never ends.
TEST(NoInternetPanel, JoinsTheRunUnderWayAndAHungRunNeverTrapsThePlayer) {
  {
    NoInternet n;
    n.net->SetReachable(true);
    n.runUnderWay = true;
    n.panel->Reintentar();
    n.w.Frames(5);
    EXPECT_EQ(n.runs, 0) << "no second run beside the one at start-up";
    EXPECT_TRUE(n.Retrying());
    // Once the other download has ended the retry finishes without starting its own, so the count
    // stays at 0.
    n.runUnderWay = false;
    n.w.Frames(5);
    EXPECT_EQ(n.runs, 0);
    EXPECT_EQ(n.w.engine().scenes().activeSceneName(), "M_Deck");
  }
  {
    NoInternet n;
    n.net->SetReachable(true);
    n.finishRun = false;
    n.panel->Reintentar();
    n.w.Frames(50);
    EXPECT_TRUE(n.panel->block);
    // 50 and 60 frames make 11 s, past the limit of ten. The panel is then free again and can be
    // closed although the download never reported back.
    n.w.Frames(60);
    EXPECT_FALSE(n.panel->block);
    n.panel->CloseMenu();
    EXPECT_FALSE(n.panel->gameObject().activeSelf());
  }
}

// A language panel over two entries built from a template.
struct Languages {
  // The world supplies the two languages, Spanish and English, and no menu scene is opened.
  MenuWorld w;
  UIIdioma* panel = nullptr;
  Languages() {
    w.Datos();
    w.SetSound(false);
    GameObject* root = w.engine().CreateObject("PanelIdioma");
    panel = root->AddComponent<UIIdioma>();
    panel->PanelContenedor = w.engine().CreateObject("Lista", &root->transform());
    // Makes one row of the list with the three parts that the item fills in: the name, the flag
    // and the mark.
    panel->entryTemplate = [](Engine& e, Transform& parent) {
      GameObject* entry = e.CreateObject("Entrada", &parent);
      auto* item = entry->AddComponent<ItemIdioma>();
      item->TextoIdioma = e.CreateObject("Texto", &entry->transform())->AddComponent<Text>();
      item->Flag = e.CreateObject("Bandera", &entry->transform())->AddComponent<Image>();
      item->Selected = e.CreateObject("Marca", &entry->transform())->AddComponent<Image>();
      return entry;
    };
    // The panel builds its rows when it starts, so the container and the template must be set
    // before this frame.
    w.Frames(1);
  }
  // Maps each language code to whether its mark is visible. The map sorts by code, so en comes
  // before es whatever the order on screen.
  std::map<std::string, bool> Marks() {
    std::map<std::string, bool> out;
    for (ItemIdioma* item : panel->Items()) out[item->CodigoIdioma] = item->Selected->enabled();
    return out;
  }
};

// Rows keep the order in which the languages were added, and names are written in capitals, with
// the ñ of Español included.
TEST(LanguagePanel, ListsEveryLanguageByItsNameAndMovesTheMark) {
  Languages l;
  ASSERT_EQ(l.panel->Items().size(), 2u);
  EXPECT_EQ(l.panel->Items()[0]->TextoIdioma->text, "ESPAÑOL");
  EXPECT_EQ(l.panel->Items()[1]->TextoIdioma->text, "ENGLISH");
  EXPECT_EQ(l.Marks(), (std::map<std::string, bool>{{"en", false}, {"es", true}}));
  l.w.ServicesUp();
  // A switch has to reach four places: the marks, the texts, the saved setting and the event log.
  l.panel->CambiaIdioma("en");
  EXPECT_EQ(l.Marks(), (std::map<std::string, bool>{{"en", true}, {"es", false}}));
  EXPECT_EQ(ServicesOf(l.w.engine()).localization->Text("Share.Text"), "Play Memoria");
  EXPECT_EQ(l.w.datos().Idioma(), "en");
  EXPECT_EQ(l.w.Count("CambioIdioma"), 1);
  l.panel->CambiaIdioma("en");  // again: switched, saved and logged again
  EXPECT_EQ(l.w.Count("CambioIdioma"), 2);
  EXPECT_FALSE(l.panel->Showing()) << "closes at once with effects off";
}

// There is no table for xx, so the switch fails. The saved setting, the active language and the
// mark must still agree on es, or the next launch would ask for a language that does not exist.
TEST(LanguagePanel, ARefusedSwitchIsNotStored) {
  Languages l;
  l.w.datos().SetIdioma("es");
  l.panel->CambiaIdioma("xx");
  EXPECT_EQ(l.w.datos().Idioma(), "es");
  EXPECT_EQ(ServicesOf(l.w.engine()).localization->CurrentLanguage(), "es");
  EXPECT_EQ(l.Marks(), (std::map<std::string, bool>{{"en", false}, {"es", true}}));
}

TEST(Labels, FollowTheLanguageAndUpperCaseAccents) {
  MenuWorld w;
  w.Datos();
  GameObject* o = w.engine().CreateObject("Etiqueta");
  o->AddComponent<Text>();
  auto* label = o->AddComponent<LocalizedLabel>();
  label->key = "Share.Text";
  label->upperCase = true;
  w.Frames(1);
  EXPECT_EQ(o->GetComponent<Text>()->text, "JUEGA A MEMORIA");
  // No frame runs between the switch and the check, so the label must change as part of the switch
  // itself.
  ServicesOf(w.engine()).localization->SetLanguage("en");
  EXPECT_EQ(o->GetComponent<Text>()->text, "PLAY MEMORIA");
  // The division sign sits among the small accented letters in Unicode. Shifting it by 32 as they
  // are would turn it into a multiplication sign, so it has to be left out.
  EXPECT_EQ(UpperText("français ñandú àéîõü ÷"), "FRANÇAIS ÑANDÚ ÀÉÎÕÜ ÷");
}

}  // namespace
}  // namespace memoria
