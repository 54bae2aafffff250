// The online scenes as the player meets them: the menu's online button, the lobby with its
// characters and tickets, and the match scene's search screen giving way to the computer.
#include "scenes/GameSceneFixture.h"

#include "data/EventIds.h"
#include "engine/Animator.h"
#include "engine/ui/Graphic.h"
#include "menus/Barra.h"
#include "menus/MenuManager.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "online/OnlineScreens.h"
#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "scenes/BoardFocus.h"
#include "support/RecordingServices.h"
#include "support/ServiceStandIns.h"

namespace memoria {
namespace {

struct OnlineSceneTest : testing::WithOnlineStore<testing::GameSceneTest> {
  // Online play needs a network and a signed-in player.
  void SignIn() {
    if (auto network = std::dynamic_pointer_cast<SwitchNetwork>(ServicesOf(engine()).network)) network->SetReachable(true);
    // The scripted sign-in has to be installed before SignInAnonymously is called below, so that
    // the request is made with it in place.
    ServicesOf(engine()).auth = std::make_shared<testing::ScriptedAuth>();
    auto& firebase = FirebaseManager::Instance(engine());
    firebase.SignInAnonymously();
    // Sign-in completes over later frames, hence the wait. A failed ASSERT here leaves only
    // SignIn, not the test that called it.
    ASSERT_TRUE(world->run.Until([&] { return firebase.AuthState() == enmEstadoFirebase::Disponible; }, 3));
  }
};

// The ticket screen and the results screen with a rewarded-video network the test answers.
struct OnlineScreensTest : OnlineSceneTest {
  // The fixture keeps its own pointer to the network it gives the services, so a test can raise
  // callbacks on the same ads the screens created.
  std::shared_ptr<testing::ScriptedAdNetwork> ads = std::make_shared<testing::ScriptedAdNetwork>();
  void SetUp() override {
    OnlineSceneTest::SetUp();
    ServicesOf(engine()).ads = ads;
    // Short frames matter to the reward bar checks: one frame after the results show, the bar may
    // have moved by no more than 0.1 from its starting value.
    world->run.SetDt(1.0 / 60.0);
  }
  GlobalDataManager& datos() { return GlobalDataManager::Instance(engine()); }
  // Plays the ticket screen's video to its end, rewarded or not.
  void WatchVideo(MenuTickets& tickets, bool rewarded) {
    // An ad must already have been requested, so the ticket screen has to be open before this is
    // called; otherwise Last() would have nothing to return.
    ASSERT_FALSE(ads->created.empty());
    // The callback comes from another thread, so its effect on the screen is checked only after
    // the main loop has run two frames.
    testing::OnAnotherThread([&] { ads->Last().RaiseLoaded(); });
    Frames(2);
    ASSERT_TRUE(tickets.BotonReward->activeSelf());
    EXPECT_FALSE(tickets.wait->activeSelf());
    // Counted before the press because the same ad object may have been shown earlier; only the
    // increase by one matters.
    const int shows = ads->Last().shows;
    tickets.VerVideo();
    world->run.Seconds(0.3);
    ASSERT_EQ(ads->Last().shows, shows + 1);
    // The reward is raised between opening and closing. A cancelled video differs only in lacking
    // that middle callback, so the screen must tell the two apart by it.
    testing::OnAnotherThread([&] {
      ads->Last().RaiseOpening();
      if (rewarded) ads->Last().RaiseEarnedReward();
      ads->Last().RaiseClosed();
    });
    Frames(3);
  }
  // The results screen of the online scene, with two rewards to win: a character after 3
  // wins, then a deck after 5.
  UIGameOverOnLine* Results(bool rewards = true) {
    // The list is emptied first, so calling with false leaves no reward to win, which is the case
    // where the bar stays hidden.
    datos().rewardDB.rewardList.clear();
    if (rewards) {
      // As in the game's list, whose pictures are not among our assets: the figure stands in.
      datos().rewardDB.rewardList.push_back({3, enmRewardType::Skin, "Sprites/Personajes/personaje_4", "", 4});
      testing::WritePng(assets / "Sprites/Personaje4.png");
      datos().rewardDB.rewardList.push_back({5, enmRewardType::Deck, "Temas/Animales/0", "c_animales", 0});
    }
    datos().SetTickets(2);
    Open("JuegoOnline", {});
    Frames(1);
    // The results screen stays inactive until Mostrar, so the search has to include inactive
    // objects.
    return engine().FindObjectOfType<UIGameOverOnLine>(true);
  }
  // Records `wins` won games, as the match's end does.
  void Win(int wins) {
    for (int i = 0; i < wins; ++i) datos().FinNivelVsOnline(1002, 0, true, 0);
  }
  // A match's end as the controller hands it over: noted before, recorded, then shown.
  ResultadoOnline End(bool tecnico, int mine, int theirs, bool gana) {
    ResultadoOnline r;
    r.tecnico = tecnico;
    r.gana = gana;
    // A technical end is never a draw, even on equal points; otherwise equal points decide it.
    r.empate = !tecnico && mine == theirs;
    r.puntosJugador = mine;
    r.puntosOponente = theirs;
    // Both values are read before FinNivelVsOnline below changes them. With 2 of 3 wins counted,
    // the bar must start at 2 of 3; read afterwards, the finished reward would already have given
    // way to the next one.
    r.premioAntes = datos().GetCantNextReward();
    r.cuentaAntes = datos().GetCantReward();
    datos().FinNivelVsOnline(1002, 0, gana, tecnico ? 1 : 0);
    return r;
  }
  // The fill is a fraction of the whole bar, so 1 win of 3 reads about 0.333.
  static float Fill(EvolucionPremioOnline& e) { return e.BarraProgreso->Content->fillAmount; }
};

TEST_F(OnlineSceneTest, TheMenuButtonOpensTheLobbyWhosePlaySpendsATicketOrOffersTickets) {
  Open("Menu", {});
  auto* menu = engine().FindObjectOfType<MenuManager>();
  ASSERT_NE(menu, nullptr);
  menu->LoadSceneGameOnline();
  // The menu changes scene some frames after the press, so the test waits for the new name, then
  // gives the lobby a frame before looking into it.
  ASSERT_TRUE(world->run.Until([&] { return engine().scenes().activeSceneName() == "JuegoOnline_Menu"; }, 3));
  Frames(1);
  auto* lobby = engine().FindObjectOfType<MenuOnlineManager>();
  ASSERT_NE(lobby, nullptr);
  auto& datos = GlobalDataManager::Instance(engine());
  // The stored character (the second, for a new player) is the one selected and shown.
  ASSERT_TRUE(datos.isCharacterUnlock(1));
  EXPECT_EQ(datos.CodPersonaje(), 1);
  // Two values are kept in step here: CodPersonaje() is the stored choice and CodPersonajeOnline
  // the one selected for online play.
  EXPECT_EQ(datos.CodPersonajeOnline, 1);

  // A new player has the two characters of a new record and no other, the first included: a
  // locked one does nothing.
  for (int i = 0; i < 8; ++i) {
    const bool mine = i == 1 || i == 5;
    EXPECT_EQ(datos.isCharacterUnlock(i), mine) << i;
    EXPECT_EQ(lobby->personajes[static_cast<std::size_t>(i)]->candado->activeSelf(), !mine) << i;
  }
  // One locked character from each end of the list: choosing either must leave both the stored and
  // the selected value at 1.
  for (int locked : {0, 7}) {
    lobby->personajes[static_cast<std::size_t>(locked)]->Elegir();
    EXPECT_EQ(datos.CodPersonajeOnline, 1) << locked;
    EXPECT_EQ(datos.CodPersonaje(), 1) << locked;
  }
  // The same call on an owned character does change the stored choice, which shows that the lock,
  // not the call, stopped the two above.
  lobby->personajes[5]->Elegir();
  EXPECT_EQ(datos.CodPersonaje(), 5);

  // Nobody signed in, then no network: the notice, and nothing spent.
  datos.SetTickets(2);
  auto& firebase = FirebaseManager::Instance(engine());
  // A precondition for the first notice: if the player were already signed in, the press below
  // would not test the missing sign-in.
  ASSERT_NE(firebase.AuthState(), enmEstadoFirebase::Disponible);
  auto network = std::dynamic_pointer_cast<SwitchNetwork>(ServicesOf(engine()).network);
  ASSERT_TRUE(network);
  // With the network on, the missing sign-in is the only obstacle. The second half swaps them:
  // signed in, network off.
  network->SetReachable(true);
  lobby->Jugar();
  Frames(1);
  EXPECT_TRUE(Active("NoInternetMenu"));
  EXPECT_EQ(datos.Tickets(), 2);
  // The notice is closed and seen closed before the next attempt, so the second check cannot pass
  // on a panel left over from the first.
  lobby->CloseNoInternetMenu();
  Frames(1);
  EXPECT_FALSE(Active("NoInternetMenu"));
  SignIn();
  network->SetReachable(false);
  lobby->Jugar();
  Frames(1);
  EXPECT_TRUE(Active("NoInternetMenu"));
  EXPECT_EQ(datos.Tickets(), 2);
  lobby->CloseNoInternetMenu();
  network->SetReachable(true);

  // Network and sign-in are both in order by now, so the missing ticket is the only thing that can
  // stop the search.
  datos.SetTickets(0);
  lobby->Jugar();
  Frames(1);
  EXPECT_TRUE(lobby->TicketMenu->gameObject().activeSelf());
  EXPECT_EQ(engine().scenes().activeSceneName(), "JuegoOnline_Menu");
  lobby->CerrarTickets();
  datos.SetTickets(4);
  lobby->Jugar();
  // Read with no frame in between: the ticket goes at the press itself, 4 to 3, before the scene
  // changes.
  EXPECT_EQ(datos.Tickets(), 3);
  // The scene once the click has played.
  ASSERT_TRUE(world->run.Until([&] { return engine().scenes().activeSceneName() == "JuegoOnline"; }, 2));
}

TEST_F(OnlineSceneTest, TheLobbyReportsItsScreenAndAMatchStartedWithTheClickHeard) {
  // The cast is unchecked and relies on the fixture having installed a RecordingAnalytics. The
  // pointer is taken once and stays good for all cases because this test does not call SetUp
  // again.
  auto* analytics = static_cast<RecordingAnalytics*>(ServicesOf(engine()).analytics.get());
  auto count = [&](const std::string& name) {
    return std::count_if(analytics->events.begin(), analytics->events.end(), [&](const auto& e) { return e.name == name; });
  };
  struct Case {
    const char* name;
    bool services;
    bool sound;
    bool screenView, started;
  } cases[] = {
      {"services and sound", true, true, true, true},
      {"services, sound off", true, false, true, false},
      {"no services", false, true, false, false},
  };
  // The cases share one world, so each sets the services, sound, tickets and character it needs
  // instead of relying on what the previous case left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open("JuegoOnline_Menu", {});
    Frames(1);
    SignIn();
    // This is separate from the sign-in made just before: in the case without services the lobby
    // still spends a ticket and starts the search, and only the events are missing.
    FirebaseManager::Instance(engine()).SetEstadoForTesting(c.services ? enmEstadoFirebase::Disponible : enmEstadoFirebase::NoDisponible);
    // Drops what the first opening and the sign-in reported, so the counts below cover only the
    // second opening and the match started from it.
    analytics->events.clear();
    // The scene again, now that the services are as the case wants them.
    Open("JuegoOnline_Menu", {});
    Frames(1);
    // The lambda builds the failure message, listing the text parameters of the events seen;
    // parameters of other types are skipped.
    ASSERT_EQ(count(EventIds::event_screen_view), c.screenView ? 1 : 0) << [&] {
      std::string all;
      for (const auto& e : analytics->events)
        for (const auto& p : e.params)
          if (auto* v = std::get_if<std::string>(&p.second)) all += e.name + ":" + *v + " ";
      return all;
    }();
    if (c.screenView) {
      // front() is valid because the count above found an event. The check also expects the screen
      // view to come first, with its parameters in this order: scene, then class.
      const auto& params = analytics->events.front().params;
      ASSERT_EQ(params.size(), 2u);
      EXPECT_EQ(std::get<std::string>(params[0].second), "JuegoOnline_Menu");
      EXPECT_EQ(std::get<std::string>(params[1].second), "MenuOnlineManager");
    }
    auto& datos = GlobalDataManager::Instance(engine());
    datos.SetGameSound(c.sound);
    datos.SetTickets(3);
    // Character 5 is what the start event must carry as its avatar further down.
    datos.SetCodPersonaje(5);
    auto* lobby = engine().FindObjectOfType<MenuOnlineManager>();
    ASSERT_NE(lobby, nullptr);
    lobby->Jugar();
    // The first press takes the count from 3 to 2; a second one that was not ignored would leave
    // 1.
    lobby->Jugar();  // pressed twice while the click plays
    EXPECT_EQ(datos.Tickets(), 2) << "one ticket for one search";
    Frames(1);
    // With the sound off a single frame is enough to reach the match; with it on, the lobby must
    // still be there after that frame.
    if (!c.sound) {
      EXPECT_EQ(engine().scenes().activeSceneName(), "JuegoOnline") << "no click to wait for";
    } else {
      EXPECT_EQ(engine().scenes().activeSceneName(), "JuegoOnline_Menu") << "the click plays first";
      ASSERT_TRUE(world->run.Until([&] { return engine().scenes().activeSceneName() == "JuegoOnline"; }, 2));
    }
    ASSERT_EQ(count(EventIds::event_juego_online), c.started ? 1 : 0);
    if (c.started) {
      const auto it = std::find_if(analytics->events.begin(), analytics->events.end(),
                                   [](const auto& e) { return e.name == EventIds::event_juego_online; });
      ASSERT_EQ(it->params.size(), 1u);
      EXPECT_EQ(it->params[0].first, EventIds::param_avatar);
      // std::get throws on any other type, so this also checks that the character number is sent
      // as a 64-bit integer.
      EXPECT_EQ(std::get<std::int64_t>(it->params[0].second), 5);
    }
  }
}

TEST_F(OnlineSceneTest, TheFirstCharacterIsUnlockedByItsRewardAndSelectableOnlyThen) {
  auto& datos = GlobalDataManager::Instance(engine());
  // The order of the passes matters: both use the same player data, and the unlock made for the
  // second would spoil the first.
  for (bool won : {false, true}) {
    SCOPED_TRACE(won ? "after its reward" : "a new player");
    if (won) datos.UnlockCharacter(0);
    // Stored under an older lock that let everyone have it: a new player gets the first they own.
    datos.SetCodPersonaje(0);
    // The stored 0 is written before the lobby opens because opening it is what corrects the
    // choice: a new player ends on 1, the owner of character 0 stays on 0.
    Open("JuegoOnline_Menu", {});
    Frames(1);
    auto* lobby = engine().FindObjectOfType<MenuOnlineManager>();
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->personajes[0]->candado->activeSelf(), !won);
    EXPECT_EQ(datos.CodPersonajeOnline, won ? 0 : 1);
    EXPECT_EQ(datos.CodPersonaje(), won ? 0 : 1) << "the queue entry names the one selected";
  }
}

TEST_F(OnlineSceneTest, TheSearchScreenShowsUntilTheComputerStandsInAndTheResultsComeUp) {
  GlobalDataManager::Instance(engine()).SetTickets(5);
  Open("JuegoOnline", {});
  auto* lm = engine().FindObjectOfType<LevelManagerVsOnline>();
  ASSERT_NE(lm, nullptr);
  // The queue stage is awaited first, so the search screen is checked while the search is still
  // going on; the long wait after it lets the search end with the computer as opponent.
  ASSERT_TRUE(StepUntil([&] { return lm->stage() == enmEstadoMultijugador::EnCola; }, 5));
  EXPECT_TRUE(Active("MenuSearchGame"));
  ASSERT_TRUE(StepUntil([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 200));
  EXPECT_TRUE(lm->vsComputer());
  EXPECT_FALSE(Active("MenuSearchGame"));
  EXPECT_FALSE(Active("GameOverUI_Online"));
  // The player leaves a match against the computer: nothing written, straight to the lobby.
  lm->LeaveMatch();
  EXPECT_TRUE(Active("LeaveMatchMenu"));
  // Leaving takes two steps: LeaveMatch only opens the question, and LeaveOK confirms it and leads
  // back to the lobby.
  lm->LeaveOK();
  ASSERT_TRUE(StepUntil([&] { return engine().scenes().activeSceneName() == "JuegoOnline_Menu"; }, 30));
  // An abandoned match against the computer must not count as played.
  EXPECT_EQ(GlobalDataManager::Instance(engine()).datos().cantJugadasTot, 0);
}

TEST_F(OnlineSceneTest, TheMatchIsPlayedFromTheKeyboardOnThePlayersTurn) {
  GlobalDataManager::Instance(engine()).SetTickets(5);
  Open("JuegoOnline", {});
  auto* lm = engine().FindObjectOfType<LevelManagerVsOnline>();
  ASSERT_NE(lm, nullptr);
  ASSERT_TRUE(StepUntil([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 300));
  auto* board = engine().FindObjectOfType<TableroFichas>();
  ASSERT_NE(board, nullptr);
  // The computer may begin: the keyboard waits for the player's turn like a finger.
  ASSERT_TRUE(StepUntil([&] { return board->Estado == enmEstadoTablero::Activo; }, 2000));
  // Counts every card lying face up, pairs already found included, so the test compares before and
  // after instead of expecting a fixed number. Empty cells are skipped.
  auto turned = [&] {
    int n = 0;
    for (int f = 0; f < board->CantidadFilas(); ++f)
      for (int c = 0; c < board->CantidadColumnas(); ++c)
        if (MemoryCard* card = board->Carta(f, c); card && card->isTurned) ++n;
    return n;
  };
  const int before = turned();
  // The condition never holds, so StepUntil runs to its limit and the key has time to take effect
  // before the next one.
  auto press = [&](Key k) {
    engine().input().FeedKey(k);
    StepUntil([] { return false; }, 1);
  };
  press(Key::Right);  // the first key shows the mark
  auto* mark = engine().FindObjectOfType<BoardFocus>();
  ASSERT_NE(mark, nullptr);
  // Along the rows to a card still face down (the computer may have found pairs).
  for (int i = 0; i < 200 && mark->enfocada() && mark->enfocada()->isTurned; ++i) {
    // Sweeps the board in a zigzag: presses 0 to 19 go right, 20 to 39 left, and so on. When a
    // press leaves the mark on the same card it is at an edge, so it moves down. The limit of 200
    // ends the search if no card is found.
    MemoryCard* was = mark->enfocada();
    press((i / 20) % 2 ? Key::Left : Key::Right);
    if (mark->enfocada() == was) press(Key::Down);
  }
  ASSERT_TRUE(mark->enfocada() && !mark->enfocada()->isTurned);
  engine().input().FeedKey(Key::Enter);
  StepUntil([] { return false; }, 2);
  // Exactly one more card than before the first key, so moving the mark must not have turned any.
  EXPECT_EQ(turned(), before + 1) << "Enter turns the marked card";
}

TEST_F(OnlineScreensTest, AVideoOnTheTicketScreenSetsTheCountToThreeAndTheLobbyShowsIt) {
  struct Case {
    int before;
    bool rewarded;
    int after;
  };
  // The second case shows that the video sets the count and does not add to it: 2 tickets become
  // 3, not 5.
  for (const Case c : {Case{0, true, 3}, Case{2, true, 3}, Case{0, false, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.before << (c.rewarded ? " rewarded" : " cancelled"));
    SetUp();
    // A new network for each case, put in the fixture and the services alike, so ads from the
    // previous case are not counted. It goes in before the lobby opens and asks for its first
    // video.
    ServicesOf(engine()).ads = ads = std::make_shared<testing::ScriptedAdNetwork>();
    Open("JuegoOnline_Menu", {});
    Frames(1);
    SignIn();
    auto* lobby = engine().FindObjectOfType<MenuOnlineManager>();
    ASSERT_NE(lobby, nullptr);
    datos().SetTickets(c.before);
    MenuTickets& tickets = *lobby->TicketMenu;
    if (c.before == 0)
      lobby->Jugar();  // no ticket: the ticket screen instead of a search
    else
      tickets.gameObject().SetActive(true);
    Frames(1);
    ASSERT_TRUE(tickets.gameObject().activeSelf());
    EXPECT_EQ(engine().scenes().activeSceneName(), "JuegoOnline_Menu");
    EXPECT_FALSE(tickets.BotonReward->activeSelf()) << "no video ready yet";
    EXPECT_TRUE(tickets.wait->activeSelf());
    // Adds the ads created to the loads of the last one, so the later check accepts either way of
    // asking for the next video: a new ad object or another load on the same one.
    const std::size_t loads = ads->created.size() + static_cast<std::size_t>(ads->Last().loads);
    WatchVideo(tickets, c.rewarded);
    // A failed ASSERT inside WatchVideo returns only from that helper, so the test has to stop
    // itself.
    if (HasFatalFailure()) return;
    EXPECT_EQ(datos().Tickets(), c.after);
    if (c.rewarded) {
      EXPECT_EQ(lobby->txtTickets->text, "3");
      EXPECT_TRUE(tickets.AnimReward->activeSelf());
      EXPECT_FALSE(tickets.Panel->activeSelf());
      // Time for the reward display to finish; the ticket screen then closes by itself.
      world->run.Seconds(1.6);
      EXPECT_FALSE(tickets.gameObject().activeSelf()) << "the reward shown, the screen closes";
    } else {
      EXPECT_GT(ads->created.size() + static_cast<std::size_t>(ads->Last().loads), loads) << "a cancelled video asks for the next";
      EXPECT_TRUE(tickets.gameObject().activeSelf());
    }
  }
}

TEST_F(OnlineScreensTest, TheRewardBarStepsOnAWinAndTheCompletedRewardIsAnnounced) {
  struct Case {
    const char* name;
    bool rewards;
    int counted;  // wins towards the first reward (3 needed) before the match
    bool tecnico;
    int mine, theirs;
    bool gana;
    float before, after;  // the bar's value; -1: hidden
    bool popup;
  };
  const std::vector<Case> cases = {
      {"the win that completes the reward", true, 2, false, 6, 4, true, 2, 3, true},
      {"a first win", true, 0, false, 6, 4, true, 0, 1, false},
      {"a technical win", true, 1, true, 3, 1, true, 1, 2, false},
      {"a technical loss while ahead", true, 1, true, 3, 1, false, 1, 1, false},
      {"a technical win while behind", true, 1, true, 1, 4, true, 1, 2, false},
      {"a draw", true, 1, false, 5, 5, false, 1, 1, false},
      {"a loss", true, 1, false, 4, 6, false, 1, 1, false},
      {"no reward left", false, 0, false, 6, 4, true, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    UIGameOverOnLine* over = Results(c.rewards);
    ASSERT_NE(over, nullptr);
    // Wins are recorded after the scene is open and before End, which reads them as the progress
    // before the match and then records the match itself.
    Win(c.counted);
    EvolucionPremioOnline& bar = *over->EvolucionOnline;
    over->Mostrar(End(c.tecnico, c.mine, c.theirs, c.gana));
    Frames(1);
    ASSERT_TRUE(over->gameObject().activeSelf());
    // The points both made, whoever won and however the match ended.
    EXPECT_EQ(over->txtPuntosJugador->text, std::to_string(c.mine));
    EXPECT_EQ(over->txtPuntosOponente->text, std::to_string(c.theirs));
    EXPECT_EQ(bar.gameObject().activeSelf(), c.before >= 0);
    if (c.before >= 0) {
      EXPECT_FLOAT_EQ(bar.BarraProgreso->Maximo, 3);
      // One frame has already passed since Mostrar, so a rising bar may be slightly past its
      // start; a bar with nothing to gain must not have moved at all.
      EXPECT_NEAR(bar.BarraProgreso->Valor, c.before, c.after > c.before ? 0.1 : 1e-6) << "the progress before the match";
    }
    world->run.Seconds(0.5);
    if (c.after > c.before) {
      EXPECT_GT(bar.BarraProgreso->Valor, c.before + 0.2f) << "half way in half a second";
    }
    // About 1.2 s in all since the results were shown: the bar has reached its final value and the
    // popup, if one is due, is up.
    world->run.Seconds(0.7);
    EXPECT_EQ(over->MenuPremioOnline->activeSelf(), c.popup);
    if (c.popup) {
      EXPECT_FALSE(bar.gameObject().activeSelf()) << "the popup takes the bar's place";
      auto* popup = over->MenuPremioOnline->GetComponent<UIPremioOnline>();
      EXPECT_EQ(popup->txtTipoRecompensa->text, ServicesOf(engine()).localization->Text("Premio02.ganado")) << "a character";
      ASSERT_TRUE(popup->IconoRecompensa->sprite);
      EXPECT_EQ(popup->IconoRecompensa->sprite->name, "Personaje4");
      popup->CloseMenu();
      Frames(1);
      EXPECT_FALSE(over->MenuPremioOnline->activeSelf());
      ASSERT_TRUE(bar.gameObject().activeSelf()) << "the next reward's progress";
      // The third win used up the first reward, so the count starts again at 0, now towards the 5
      // wins of the second.
      EXPECT_FLOAT_EQ(bar.BarraProgreso->Valor, 0);
      EXPECT_FLOAT_EQ(bar.BarraProgreso->Maximo, 5);
      EXPECT_EQ(bar.txtProgreso->text, "0 / 5");
    } else if (c.after >= 0) {
      EXPECT_FLOAT_EQ(bar.BarraProgreso->Valor, c.after);
      EXPECT_NEAR(Fill(bar), c.after / 3, 1e-4) << "the fill follows the value";
      EXPECT_EQ(bar.txtProgreso->text, std::to_string(static_cast<int>(c.after)) + " / 3");
    }
    // The figures: the winner cheers and the loser cries; a draw leaves both standing.
    const bool draw = !c.tecnico && c.mine == c.theirs;
    // The figures follow gana, not the points: in the technical win while behind, 1 to 4, the
    // player still cheers.
    const std::string mine = draw ? "Reposo" : c.gana ? kPersonajeFesteja : kPersonajeLlora;
    const std::string theirs = draw ? "Reposo" : c.gana ? kPersonajeLlora : kPersonajeFesteja;
    EXPECT_EQ(over->animPlayer->currentClip(), mine);
    EXPECT_EQ(over->animOpponent->currentClip(), theirs);
    EXPECT_TRUE(over->animPlayer->GetBool(kFinJuego));
  }
}

TEST_F(OnlineScreensTest, EveryRewardShowsAPictureAndAMissingOneIsLoggedOnce) {
  // The game's list names pictures the build does not ship: each reward falls back on its own.
  for (int i = 0; i < 3; ++i) testing::WritePng(assets / "Temas/c_lugares" / (std::to_string(i) + ".png"));
  testing::WritePng(assets / "Sprites/Personaje3.png");
  struct Case {
    const char* name;
    RewardItem premio;
    std::string expected;  // the resource the picture comes from
  } cases[] = {
      {"a deck", {1, enmRewardType::Deck, "Sprites/Decks/c_lugares", "c_lugares", 0}, "Temas/c_lugares/0"},
      {"a deck naming no picture", {1, enmRewardType::Deck, "", "c_lugares", 0}, "Temas/c_lugares/0"},
      {"a character", {1, enmRewardType::Skin, "Sprites/Personajes/personaje_3", "", 3}, "Sprites/Personaje3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Installed after SetUp, and before the scene opens, so that loading is covered too. It is
    // made anew in each case.
    LogCapture log(engine().log());
    UIGameOverOnLine* over = Results(false);
    ASSERT_NE(over, nullptr);
    // The same reward twice, each needing one win, so the popup shows the same missing picture
    // twice in one run.
    datos().rewardDB.rewardList = {c.premio, c.premio};
    auto* popup = over->MenuPremioOnline->GetComponent<UIPremioOnline>();
    ASSERT_NE(popup, nullptr);
    for (int shown = 0; shown < 2; ++shown) {
      Win(1);
      // The claimed reward goes up with each win: 0 after the first, 1 after the second.
      ASSERT_EQ(datos().ClaimReward, shown);
      // Switched off and on again so that the popup becomes active anew and fills itself in for
      // the reward just won.
      over->MenuPremioOnline->SetActive(false);
      over->MenuPremioOnline->SetActive(true);
      Frames(2);
      ASSERT_TRUE(popup->IconoRecompensa->sprite) << "shown " << shown;
      EXPECT_EQ(popup->IconoRecompensa->sprite, engine().resources().LoadSprite(c.expected));
    }
    std::size_t mentions = 0;
    // An empty name would be found in every line, so a reward that names no picture is left out of
    // the count.
    for (const auto& line : log.Lines())
      if (!c.premio.Imagen.empty() && line.text.find(c.premio.Imagen) != std::string::npos) ++mentions;
    EXPECT_EQ(mentions, c.premio.Imagen.empty() ? 0u : 1u) << "the missing picture, once";
  }
}

TEST_F(OnlineScreensTest, ARematchWithoutATicketOpensTheTicketScreenAndAVideoShowsTheNewCount) {
  UIGameOverOnLine* over = Results();
  ASSERT_NE(over, nullptr);
  over->Mostrar(End(false, 4, 6, false));
  Frames(1);
  // Emptied only once the results are up, so the rematch finds no ticket.
  datos().SetTickets(0);
  over->Rematch();
  Frames(1);
  ASSERT_TRUE(over->TicketMenu->gameObject().activeSelf());
  EXPECT_EQ(datos().Tickets(), 0) << "nothing spent";
  WatchVideo(*over->TicketMenu, true);
  if (HasFatalFailure()) return;
  EXPECT_EQ(datos().Tickets(), 3);
  EXPECT_EQ(over->txtTickets->text, "3");
  // Time enough for a scene change to show itself: the rewarded video must refill the tickets
  // without starting the rematch on its own.
  world->run.Seconds(2);
  EXPECT_EQ(engine().scenes().activeSceneName(), "JuegoOnline") << "the controller loaded nothing";
  // With a ticket the rematch is a new search: one spent.
  over->Rematch();
  world->run.Seconds(1);
  // One of the 3 tickets from the video is gone, this time through the same Rematch call that
  // opened the ticket screen before.
  EXPECT_EQ(datos().Tickets(), 2);
}

}  // namespace
}  // namespace memoria
