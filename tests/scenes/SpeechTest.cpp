// Speech with a recording stand-in for the service: a quick game played from the keyboard
// alone is announced step by step, in order; the menus say what the focus reaches; an online
// match's every ending and an achievement row's state are said in words.
#include "scenes/GameSceneFixture.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "engine/SpriteRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "menus/Logros.h"
#include "menus/MenuManager.h"
#include "online/DatabaseAPI.h"
#include "online/LevelManagerVsOnline.h"
#include "data/AchievementIds.h"
#include "platform/services/Device.h"
#include "platform/services/EmbeddedDocumentStore.h"
#include "platform/services/EmbeddedGameServices.h"
#include "platform/services/Localization.h"
#include "scenes/BoardFocus.h"
#include "scenes/Announcer.h"
#include "stats/Statistics.h"
#include "stats/StatsScreen.h"
#include "support/RecordingSpeech.h"

namespace memoria {
namespace {

// Drives the game scenes frame by frame and compares the texts a RecordingSpeech collects in
// `said` with ones built from a language table or the live board. SetUp installs the recorder and
// turns the setting on before each test. A test then presses keys or taps cards, and clears `said`
// just before the step it cares about, so that front, back and counts refer to that step. Texts
// for a focused control or a card start with "! "; results and endings do not. The online fixture
// further down adds the embedded store and plays whole matches through the same recorder.
struct SpeechTest : testing::GameSceneTest {
  std::shared_ptr<testing::RecordingSpeech> voz = std::make_shared<testing::RecordingSpeech>();
  void SetUp() override {
    GameSceneTest::SetUp();
    ServicesOf(engine()).speech = voz;
    engine().prefs().SetInt(Announcer::kPrefVoz, 1);
    InstallAnnouncer(engine());
  }
  // The game's own table for `code`, as the player would hear it.
  nlohmann::json UseTable(const std::string& code) {
    // Reads the table from the source tree. When the file cannot be opened the text stays empty
    // and the parse at the end throws, so the test fails there and not on a comparison.
    std::ifstream in(std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Idiomas" / (code + ".json"));
    std::stringstream text;
    text << in.rdbuf();
    auto* local = dynamic_cast<TableLocalization*>(ServicesOf(engine()).localization.get());
    EXPECT_NE(local, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure above does not
    // stop it; this check keeps the null pointer from being used.
    if (local) {
      EXPECT_TRUE(local->LoadTable(text.str()));
    }
    // The caller gets its own parsed table and looks keys up with `at`, which throws on a missing
    // key. A text dropped from the table therefore fails the test by itself.
    return nlohmann::json::parse(text.str());
  }
  void Press(Key k) {
    engine().input().FeedKey(k);
    Frames(1);
  }
  // Moves the board's mark onto a card with the arrow keys, as a player listening would.
  void MoveTo(int fila, int columna) {
    auto* marca = engine().FindObjectOfType<BoardFocus>();
    ASSERT_NE(marca, nullptr);
    // Each pass takes one step that brings the mark nearer, counted in rows plus columns. From
    // fila 0, columna 0 to fila 1, columna 2 the distance is 3: three passes step closer, the
    // fourth finds the card and returns. When the mark is already there no key is pressed.
    for (int i = 0; i < 20; ++i) {
      MemoryCard* at = marca->enfocada();
      ASSERT_NE(at, nullptr);
      if (at->fila == fila && at->columna == columna) return;
      bool moved = false;
      for (Key k : {Key::Right, Key::Left, Key::Up, Key::Down}) {
        const int before = std::abs(at->fila - fila) + std::abs(at->columna - columna);
        Press(k);
        MemoryCard* now = marca->enfocada();
        // Compared with the distance from the card where this pass began. A step that does not
        // help is undone before the next key is tried, so each arrow starts from that same card;
        // at an edge the mark has not moved and there is nothing to undo.
        if (std::abs(now->fila - fila) + std::abs(now->columna - columna) < before) {
          moved = true;
          break;
        }
        // Back where it was, when it moved the wrong way.
        if (now != at) Press(k == Key::Right ? Key::Left : k == Key::Left ? Key::Right : k == Key::Up ? Key::Down : Key::Up);
      }
      ASSERT_TRUE(moved) << "the arrows cannot reach " << fila << "," << columna << " from " << at->fila << "," << at->columna << " now "
                         << marca->enfocada()->fila << "," << marca->enfocada()->columna;
    }
  }
};

TEST_F(SpeechTest, AKeyboardOnlyQuickGameIsAnnouncedStepByStepInOrder) {
  const auto table = UseTable("en");
  auto en = [&](const std::string& key) { return table.at(key).get<std::string>(); };
  Open("Progresivo",
       {{SceneParam::kNivel, "1"}, {SceneParam::kTipoJuego, SceneParam::kRapido}, {SceneParam::kTema, "c_animales"}});
  LevelManager* lm = Single();
  ASSERT_NE(lm, nullptr);
  // The game must be running before its board is asked for, and the board must itself be active
  // before it takes keys, hence two waits in this order.
  world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Activo; }, 5);
  TableroFichas* board = Board(lm);
  ASSERT_NE(board, nullptr);
  world->run.Until([&] { return board->Estado == enmEstadoTablero::Activo; }, 5);
  Frames(2);  // the board has taken the arrows
  // Drops whatever opening the level said, so the comparison below can demand exactly one text.
  voz->said.clear();
  Press(Key::Right);  // the first key shows the mark
  Frames(1);
  EXPECT_EQ(voz->said, std::vector<std::string>{"! Row 1, column 1"}) << "the mark's place is said";

  const auto pairs = Pairs(*board);
  // The expected texts below have "of 2" written into them, so the level must deal exactly two
  // pairs.
  ASSERT_EQ(pairs.size(), 2u);
  // A card turned: its place and its picture's name in the deck, in the player's language.
  auto turn = [&](int f, int c) {
    MoveTo(f, c);
    Frames(1);  // the mark's new place is said
    // Walking to the card may have said several places. They are dropped so that the first text
    // left is the one Enter causes.
    voz->said.clear();
    Press(Key::Enter);
    Frames(2);
    // The keyboard's own touch does not hide the mark: the next arrow goes on from this card.
    const auto* marca = engine().FindObjectOfType<BoardFocus>();
    EXPECT_EQ(marca->enfocada(), board->Carta(f, c));
    // (The board's last pair ends the game, and the mark goes with the board.)
    if (board->Estado == enmEstadoTablero::Activo) {
      EXPECT_TRUE(marca->gameObject().GetComponent<SpriteRenderer>()->enabled()) << "the mark stays on the card Enter turned";
    }
    // The board's data takes the column first, while Carta and MoveTo take the row first. A cell
    // holding 3 would give the key Imagen.c_animales.3.
    const std::string name = en(fmt::format("Imagen.c_animales.{}", board->board().Get(c, f)));
    EXPECT_FALSE(voz->said.empty()) << f << "," << c;
    if (!voz->said.empty()) {
      // Spoken rows count from 1 and from the opposite end to `fila`: on a board of 2 rows, f = 0
      // is said as row 2 and f = 1 as row 1. Columns only shift by one. The front is checked
      // because a second card's text is followed by the turn's result.
      EXPECT_EQ(voz->said.front(), fmt::format("! Row {}, column {}: {}", board->CantidadFilas() - f, c + 1, name));
    }
  };
  // A miss first: one card of each pair. The turn's figures follow the second card.
  turn(pairs[0].first.first, pairs[0].first.second);
  turn(pairs[1].first.first, pairs[1].first.second);
  ASSERT_FALSE(voz->said.empty());
  // Two cards make one move, so the miss counts as move 1 and leaves pairs and points at 0.
  EXPECT_EQ(voz->said.back(), "No pair. Pairs 0 of 2, Moves 1, Points 0");
  // The first card must be let go before the next turn, or the next card would be taken as the
  // second of the missed pair.
  world->run.Until([&] { return !board->isTurning() && !board->primeraCarta(); }, 3);
  Frames(70);  // the missed cards turn back
  int found = 0;
  for (const auto& [a, b] : pairs) {
    turn(a.first, a.second);
    turn(b.first, b.second);
    ++found;
    // Searched for instead of taken from the back, since the last pair is followed by the end of
    // the game. Moves is found + 1 because of the miss: the first pair is said with 2 moves, the
    // second with 3. The points are read from the board, as the score is not fixed here.
    const auto said =
        std::find(voz->said.begin(), voz->said.end(),
                  fmt::format("Pair found. Pairs {} of 2, Moves {}, Points {}", found, found + 1, board->Jugador().at(0).Puntos));
    EXPECT_NE(said, voz->said.end()) << "the pair and the header's figures are said: " << ::testing::PrintToString(voz->said);
  }
  EXPECT_GT(board->Jugador().at(0).Puntos, 0);
  world->run.Until([&] { return lm->EstadoJuego != enmEstadoJuego::Activo; }, 10);
  Frames(5);
  // The last pair, then the end, then the end screen's result, in that order.
  const std::string result =
      fmt::format("{} Total {}, {} stars", en("GameOver.Titulo"), lm->resultado.total, lm->resultado.estrellas);
  // `said` was last cleared before the final card was turned, so the only "Pair found" it can hold
  // from the loop is the last pair's.
  const auto last =
      std::find_if(voz->said.begin(), voz->said.end(), [](const std::string& s) { return s.rfind("Pair found", 0) == 0; });
  ASSERT_NE(last, voz->said.end());
  // Each search starts where the one before it ended, so the texts must come in this order and not
  // merely be present.
  const auto fin = std::find(last, voz->said.end(), "Board finished");
  ASSERT_NE(fin, voz->said.end()) << ::testing::PrintToString(voz->said);
  // rfind with position 0 matches only at the start of the text, so the end screen may add more
  // after the stars.
  const auto end = std::find_if(fin, voz->said.end(), [&](const std::string& s) { return s.rfind(result, 0) == 0; });
  EXPECT_NE(end, voz->said.end()) << "wanted \"" << result << "\" after the end in " << ::testing::PrintToString(voz->said);
  // Counts over the whole record, not from the end onwards, so a result said too early is caught
  // as well.
  EXPECT_EQ(std::count_if(voz->said.begin(), voz->said.end(), [&](const std::string& s) { return s.rfind(result, 0) == 0; }), 1)
      << "the result is said once";
}

TEST_F(SpeechTest, TwoPlayersHearBothScoresWhoseTurnItIsAndTheWinner) {
  // The expected lines below are written out in Spanish, so that table has to be the one in use.
  const auto table = UseTable("es");
  LevelManagerVs* lm = StartTwoPlayers();
  ASSERT_NE(lm, nullptr);
  TableroFichas* board = Board(lm);
  ASSERT_NE(board, nullptr);
  const auto pairs = Pairs(*board);
  ASSERT_GE(pairs.size(), 2u);
  voz->said.clear();
  // The first player misses; the turn passes to the second, who finds every pair.
  TapCard(*board, pairs[0].first.first, pairs[0].first.second);
  TapCard(*board, pairs[1].first.first, pairs[1].first.second);
  // Players are counted from 0 on the board and from 1 in speech: index 1 is heard as "Jugador 2".
  ASSERT_TRUE(world->run.Until([&] { return board->jugadorActual() == 1; }, 5));
  Frames(2);
  const std::vector<std::string> miss = {"No es pareja. Jugador 1: 0, Jugador 2: 0", "Turno: Jugador 2"};
  // Only the turn's outcome is compared, as a whole list, so an extra line or the wrong order
  // fails. The "! " texts for the cards tapped are left out.
  std::vector<std::string> heard;
  for (const auto& s : voz->said)
    if (s[0] != '!') heard.push_back(s);
  EXPECT_EQ(heard, miss) << "a miss gives both scores, then whose turn it is";
  world->run.Until([&] { return !board->primeraCarta(); }, 3);
  Frames(10);
  voz->said.clear();
  for (const auto& [a, b] : pairs) {
    TapCard(*board, a.first, a.second);
    TapCard(*board, b.first, b.second);
  }
  world->run.Until([&] { return lm->EstadoJuego == enmEstadoJuego::Terminado; }, 5);
  Frames(3);
  // More pairs and the ending follow the first pair's line, so it is looked for anywhere in the
  // record.
  EXPECT_NE(std::find(voz->said.begin(), voz->said.end(), "Pareja encontrada. Jugador 1: 0, Jugador 2: 1"), voz->said.end());
  ASSERT_FALSE(voz->said.empty());
  // The second player found every pair, so the final score equals the number of pairs: with two
  // pairs the text ends in "Jugador 1: 0, Jugador 2: 2".
  EXPECT_EQ(voz->said.back(),
            fmt::format("{} Jugador 1: 0, Jugador 2: {}", table.at("GameOverVs.RedWin").get<std::string>(), pairs.size()))
      << ::testing::PrintToString(voz->said);
}

TEST_F(SpeechTest, ARoundMenuButtonIsSaidByTheCaptionUnderIt) {
  Open("Menu", {});
  Frames(3);
  // A first start's prompt may cover the menu: close what is open.
  for (int i = 0; i < 3 && !engine().Find("MainCanvas/btnAjustes"); ++i) Frames(1);
  for (const char* panel : {"MainCanvas/PanelIdioma", "MainCanvas/PanelRate", "MainCanvas/MasJuegos", "MainCanvas/PanelEdad"})
    if (GameObject* o = engine().Find(panel)) o->SetActive(false);
  Frames(1);
  // Stops as soon as the button has the focus, so the last text said belongs to it. If 30 presses
  // do not reach it, the comparison below fails on some other control's text.
  for (int i = 0; i < 30; ++i) {
    Press(Key::Tab);
    const Selectable* f = engine().Service<EventSystem>().focused();
    if (f && f->gameObject().name() == "btnAjustes") break;
  }
  ASSERT_FALSE(voz->said.empty());
  // This test loads no table, and the expected text is the caption's key itself.
  EXPECT_EQ(voz->said.back(), "! Menu.Ajustes");
}

TEST_F(SpeechTest, TheMenusSayWhatTheFocusReachesAndNothingIsSaidWithTheSettingOff) {
  Open("M_Deck", {});
  Frames(2);
  Press(Key::Tab);
  ASSERT_FALSE(voz->said.empty());
  const std::string first = voz->said.back();
  // Only the "! " mark is checked here, and below that the text changes; the wording of the
  // controls does not matter to this test.
  EXPECT_EQ(first.rfind("! ", 0), 0u);
  Press(Key::Tab);
  EXPECT_NE(voz->said.back(), first) << "the next control is said";

  engine().prefs().SetInt(Announcer::kPrefVoz, 0);
  // One count serves both silent cases: neither the setting turned off nor the missing service may
  // add to it.
  const std::size_t before = voz->said.size();
  Press(Key::Tab);
  EXPECT_EQ(voz->said.size(), before);
  // No service: nothing is said even with the setting on.
  engine().prefs().SetInt(Announcer::kPrefVoz, 1);
  // The setting has just been turned on again, so the service is the only thing left that can keep
  // the announcer quiet.
  voz->unavailable = "no service";
  Press(Key::Tab);
  EXPECT_EQ(voz->said.size(), before);
}

// The online match against the computer, on the embedded store.
struct OnlineSpeechTest : testing::WithOnlineStore<SpeechTest> {
  // A new match, on the player's turn with the board taking touches.
  LevelManagerVsOnline* Start() {
    // Set again at every start, so a test that plays several matches does not depend on what the
    // earlier ones left.
    GlobalDataManager::Instance(engine()).SetTickets(5);
    Open("JuegoOnline", {});
    auto* lm = engine().FindObjectOfType<LevelManagerVsOnline>();
    // Gives null when the match does not get going in time, and the tests assert on that. The
    // board is part of the condition because CanMove and the callers need it.
    if (!lm || !StepUntil([&] { return lm->EstadoJuego == enmEstadoJuego::Activo && lm->tablero; }, 400)) return nullptr;
    if (!StepUntil([&] { return CanMove(*lm); }, 2000)) return nullptr;
    return lm;
  }
  bool CanMove(LevelManagerVsOnline& lm) {
    // The board is tested for null first, and the rest is read only if it exists. No card may be
    // turning or held as the first of a pair, so the next tap is sure to open a new pair.
    TableroFichas* t = lm.tablero.get();
    return t && lm.EstadoJuego == enmEstadoJuego::Activo && t->Estado == enmEstadoTablero::Activo && lm.TurnoLocal() &&
           !t->isTurning() && !t->primeraCarta();
  }
  // The player turns both cards of the pairs still open, `count` of them (all with -1).
  void FindPairs(LevelManagerVsOnline& lm, int count) {
    TableroFichas& board = *lm.tablero;
    for (const auto& [a, b] : Pairs(board)) {
      // The count is compared before it is lowered. With 1 the first pair passes and the second
      // time round sees 0 and returns; with -1 it only moves further from 0, so the loop runs
      // through all the pairs.
      if (count-- == 0) return;
      // The list of pairs is taken once at the start, so a pair may have been found by the time
      // its place comes.
      if (board.Carta(a.first, a.second)->matchFound) continue;
      // The end of the match also ends the wait, since the player's turn would then not come
      // again.
      ASSERT_TRUE(StepUntil([&] { return CanMove(lm) || lm.EstadoJuego == enmEstadoJuego::Terminado; }, 600));
      if (lm.EstadoJuego == enmEstadoJuego::Terminado) return;
      TapCard(board, a.first, a.second);
      TapCard(board, b.first, b.second);
      // Waits for the match to register, so a caller that ends the game right after one pair does
      // so with that pair already found.
      ASSERT_TRUE(StepUntil([&] { return board.Carta(b.first, b.second)->matchFound; }, 120)) << "the pair is found";
    }
  }
};

TEST_F(OnlineSpeechTest, EveryEndingOfAnOnlineMatchIsSaidWithBothScoresAndWhy) {
  const auto table = UseTable("en");
  auto en = [&](const std::string& key) { return table.at(key).get<std::string>(); };
  // One row for each ending: `end` brings a fresh match to its close, and `said` builds the
  // expected text from the points the player then has.
  struct Case {
    const char* name;
    std::function<void(OnlineSpeechTest&, LevelManagerVsOnline&)> end;
    // What is said, from the player's points at the end.
    std::function<std::string(int)> said;
  };
  const Case cases[] = {
      {"the board completed",
       [](OnlineSpeechTest& t, LevelManagerVsOnline& lm) { t.FindPairs(lm, -1); },
       [&](int mine) { return fmt::format("{} You: {}, Opponent: 0", en("Winner.OnlineTitle"), mine); }},
      {"the opponent silent",
       [](OnlineSpeechTest& t, LevelManagerVsOnline& lm) {
         // One pair first, so that the player has something on the score and cannot be confused
         // with the opponent's 0.
         t.FindPairs(lm, 1);
         lm.FinTableroError(true, 2);
       },
       [&](int mine) { return fmt::format("{} You: {}, Opponent: 0. {}", en("Technical.Win"), mine, en("Voz.RivalCallado")); }},
      {"the player declared gone",
       [](OnlineSpeechTest& t, LevelManagerVsOnline& lm) {
         t.FindPairs(lm, 1);
         // With false the match is announced as the player's loss, where true in the case above
         // announces a win.
         lm.FinTableroError(false, 9);
       },
       [&](int mine) { return fmt::format("{} You: {}, Opponent: 0. {}", en("Loser.OnlineTitle"), mine, en("Voz.SinRespuestaTuya")); }},
      {"the network lost on the opponent's turn",
       [](OnlineSpeechTest& t, LevelManagerVsOnline& lm) {
         // The opponent waited for like a person (the computer never runs out of time), with no network.
         lm.SetOpponentIsPersonForTesting();
         TableroFichas& board = *lm.tablero;
         const auto pairs = t.Pairs(board);
         // One card from each of two pairs is a sure miss, which passes the turn to the opponent.
         t.TapCard(board, pairs[0].first.first, pairs[0].first.second);
         t.TapCard(board, pairs[1].first.first, pairs[1].first.second);
         ASSERT_TRUE(t.StepUntil([&] { return !lm.TurnoLocal(); }, 300));
         // Nothing ends this match by hand: the limit of 60 * 20 = 1200 has to be long enough for
         // the opponent's turn to run out.
         ASSERT_TRUE(t.StepUntil([&] { return lm.EstadoJuego == enmEstadoJuego::Terminado; }, 60 * 20)) << "the turn's time runs out";
       },
       [&](int) { return en("Online.SinConexion"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelManagerVsOnline* lm = Start();
    ASSERT_NE(lm, nullptr);
    voz->said.clear();
    c.end(*this, *lm);
    // An ASSERT inside a callback or FindPairs only leaves that function, so the test has to look
    // for the failure here before it goes on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StepUntil([&] { return lm->EstadoJuego == enmEstadoJuego::Terminado; }, 600));
    // The condition is never true, so this simply runs its 5 steps and gives the ending time to be
    // said.
    StepUntil([] { return false; }, 5);
    // The player's seat is not fixed, so the points are looked up by playerNumber. Without a board
    // they count as 0.
    const int mine = lm->tablero ? lm->tablero->Jugador().at(static_cast<std::size_t>(lm->playerNumber())).Puntos : 0;
    const std::string want = c.said(mine);
    // Exactly one: an ending left unsaid and one said twice both fail.
    EXPECT_EQ(std::count(voz->said.begin(), voz->said.end(), want), 1)
        << "wanted \"" << want << "\" once in " << ::testing::PrintToString(voz->said);
  }
}

TEST_F(OnlineSpeechTest, TheRematchLineIsSaidEachTimeItChanges) {
  const auto table = UseTable("en");
  auto en = [&](const std::string& key) { return table.at(key).get<std::string>(); };
  LevelManagerVsOnline* lm = Start();
  ASSERT_NE(lm, nullptr);
  // The match is brought to an end first, and what that says is cleared below, so only the rematch
  // lines are compared.
  lm->FinTableroError(true, 1);
  StepUntil([] { return false; }, 5);
  voz->said.clear();
  // Esperando is sent twice in a row but expected once: four changes give three lines, because a
  // line that stays the same is not repeated.
  for (auto vista : {rematch::Vista::RivalPide, rematch::Vista::Esperando, rematch::Vista::Esperando, rematch::Vista::RivalSeFue}) {
    lm->RevanchaCambio.Invoke(vista);
    StepUntil([] { return false; }, 3);
  }
  EXPECT_EQ(voz->said, (std::vector<std::string>{en("Online.RevanchaPide"), en("Online.RevanchaEsperando"), en("Online.RivalSeFue")}))
      << "each line once, in order";
}

TEST_F(SpeechTest, AnAchievementRowIsSaidWithItsStateAndProgress) {
  // Three rows are prepared: one reported at 100 and so unlocked, one at 400 steps and still
  // pending, and one left untouched, which is said as pending with no figures.
  auto account = std::make_shared<EmbeddedGameServices>(world->folder / "achievements.json", engine().mainThread(), engine().log());
  for (const auto& [key, steps] : Logros::PasosTotales()) account->totalSteps[Logros::Id(key)] = steps;
  // A fixed day, so the unlocking date in the expected text does not depend on when the test runs.
  account->today = [] { return std::string("2026-12-23"); };
  ServicesOf(engine()).gameServices = account;
  auto done = [](bool) {};
  account->SignIn(SignInMode::Silent, done);
  account->ReportProgress(Logros::Id(Logros::achievement_warming_up), 100, done);
  account->Increment(Logros::Id(Logros::achievement_flipped), 400, done);
  Frames(1);
  const auto table = UseTable("en");
  auto en = [&](const std::string& key) { return table.at(key).get<std::string>(); };
  OpenMenuPastFirstStart();
  MenuManager* menu = engine().FindObjectOfType<MenuManager>();
  ASSERT_TRUE(menu && menu->PanelLogros);
  menu->PanelLogros->Show();
  Frames(30);
  voz->said.clear();
  // Down the list from the keyboard, as far as the step achievement.
  for (int i = 0; i < 20; ++i) Press(Key::Down);
  // A row is said as its name, its description and its state, and is looked for anywhere in the
  // record, since the walk down the list says its neighbours too.
  auto said = [&](const std::string& key, const std::string& state) {
    const std::string want = fmt::format("! {}. {}. {}", en("Logro." + key), en("Logro." + key + ".Desc"), state);
    return std::find(voz->said.begin(), voz->said.end(), want) != voz->said.end();
  };
  const int total = Logros::PasosTotales(Logros::achievement_flipped);
  EXPECT_TRUE(said(Logros::achievement_warming_up, en("Voz.DesbloqueadoEl") + " 2026-12-23")) << ::testing::PrintToString(voz->said);
  EXPECT_TRUE(said(Logros::achievement_flipped, fmt::format("{}, 400 of {}", en("Logros.Pendiente"), total)))
      << ::testing::PrintToString(voz->said);
  EXPECT_TRUE(said(Logros::achievement_rookie, en("Logros.Pendiente"))) << ::testing::PrintToString(voz->said);
}

// Round icon buttons have no words on screen: each is said by what it does, never by its name.
TEST_F(SpeechTest, IconButtonsAreSaidByWhatTheyDoAndTheStatisticsArrowsByTheModeTheyReach) {
  const auto table = UseTable("en");
  auto en = [&](const std::string& key) { return table.at(key).get<std::string>(); };
  struct Case {
    const char* scene;
    SceneParam::Map params;
    std::vector<std::string> keys;  // of the icon buttons the Tab key must reach
  };
  const Case cases[] = {
      {"M_Nivel", {{SceneParam::kTema, "c_animales"}}, {"Voz.Volver", "Voz.Inicio"}},
      {"M_Deck", {}, {"Voz.Inicio"}},
      {"Menu_Niveles", {}, {"Voz.Anterior", "Voz.Siguiente", "Voz.Inicio"}},
      {"Progresivo", {{SceneParam::kNivel, "1"}, {SceneParam::kTipoJuego, SceneParam::kNormal}}, {"Voz.Pausa"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Open(c.scene, c.params);
    Frames(3);
    voz->said.clear();
    // Enough presses to go past the controls of each scene; the order in which the buttons are
    // reached is not checked.
    for (int i = 0; i < 40; ++i) Press(Key::Tab);
    for (const auto& key : c.keys)
      EXPECT_NE(std::find(voz->said.begin(), voz->said.end(), "! " + en(key)), voz->said.end())
          << key << " in " << ::testing::PrintToString(voz->said);
    // A control with no words of its own must not fall back on its object name, which for these
    // buttons starts with "btn".
    for (const auto& s : voz->said) EXPECT_NE(s.rfind("! btn", 0), 0u) << "said by its name: " << s;
  }

  // The statistics: Enter on an arrow is heard as the mode it reached, with its figures.
  stats::Statistics::Instance(engine()).AddLadder(1, true, 3, 900, 2);
  OpenMenuPastFirstStart();
  auto* panel = engine().FindObjectOfType<stats::StatisticsPanel>(true);
  ASSERT_NE(panel, nullptr);
  panel->Show();
  Frames(30);
  GameObject* arrow = engine().Find("MainCanvas/Estadisticas/Panel/Modo/btnSiguiente");
  ASSERT_NE(arrow, nullptr);
  Selectable* next = arrow->GetComponent<Selectable>();
  // Enter acts on the control that has the focus, so the arrow must be reached with Tab before it
  // is pressed.
  for (int i = 0; i < 20 && engine().Service<EventSystem>().focused() != next; ++i) Press(Key::Tab);
  ASSERT_EQ(engine().Service<EventSystem>().focused(), next);
  voz->said.clear();
  Press(Key::Enter);
  Frames(1);
  // The mode is checked before the words, so a failure tells a wrong mode from a wrong text.
  ASSERT_EQ(panel->mode(), stats::Mode::Ladder);
  ASSERT_FALSE(voz->said.empty());
  const std::string heard = voz->said.back();
  // The one ladder game added above was won, so both played and won are 1. Only the start is
  // compared; further figures may follow.
  EXPECT_EQ(heard.rfind(fmt::format("! {}: {}. {}: 1, {}: 1. ", en("Voz.Siguiente"), en("Menu.Niveles"), en("Estadisticas.Jugadas"),
                                    en("Estadisticas.Ganadas")),
                        0),
            0u)
      << heard;
  // The figures must reach the voice as one running line, without the line breaks of a layout on
  // screen.
  EXPECT_EQ(heard.find('\n'), std::string::npos) << heard;
}

}  // namespace
}  // namespace memoria
