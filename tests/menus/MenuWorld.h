/*
 * Gives the menu tests a running engine with recorded services, two languages and a menu scene
 * built in code. The constructor prepares the assets, preferences, services and scenes; a test
 * then sets its icons and games, and OpenMenu() loads the scene, which calls Build() and lets
 * MenuManager start. Datos() has to run before ServicesUp(), because its first call marks Firebase
 * as unavailable. Restarts are imitated by building a second world from the data folder of the
 * first.
 */
#pragma once
// A headless world with a bare main menu: every panel MenuManager knows, as plain objects, and
// the scenes the menu loads registered empty so a load can be seen by name.
#include <gtest/gtest.h>

#include <fstream>

#include "common/SceneParam.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "menus/Logros.h"
#include "menus/MenuHooks.h"
#include "menus/MenuManager.h"
#include "menus/Prompts.h"
#include "menus/Settings.h"
#include "platform/services/Localization.h"
#include "platform/services/Services.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "support/RecordingServices.h"
#include "support/World.h"

namespace memoria::testing {

// The folders are made first because an ofstream does not create them, and binary mode keeps the
// text byte for byte.
inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The "Menu" scene's loader holds a pointer to this object, so it must stay where it was
// constructed for as long as the engine can load that scene.
struct MenuWorld {
  std::filesystem::path assets = MakeTempDir() / "assets";
  std::unique_ptr<World> world;
  // Null until OpenMenu() has run, and set again at each call because loading the scene builds a
  // new manager.
  MenuManager* menu = nullptr;
  // The play of a menu start: what the test sets before the scene opens.
  int icons = 3;

  // With dataFrom the world starts from a copy of another world's saved files, so changes here do
  // not touch the source.
  explicit MenuWorld(const std::filesystem::path& dataFrom = {}) {
    std::filesystem::create_directories(assets / "Datos");
    // The position in the list is the promotion number: 0 is OV, 1 is PB, 2 is DS. PB's campaign
    // differs from its id on purpose of the checks, so a link built from the wrong field is
    // noticed.
    WriteText(assets / "Config/store.json", R"({"host": "https://store.example",
      "product": "tilvora", "games": [{"key": "OV", "id": "com.tilvora.orvallo", "campaign": "orvallo"},
      {"key": "PB", "id": "com.tilvora.pembrisk", "campaign": "ulmagrove"},
      {"key": "DS", "id": "com.tilvora.dastreel", "campaign": "dastreel"}]})");
    // The reward list is the real one from the source tree, so the tests follow its current
    // contents.
    std::filesystem::copy_file(std::filesystem::path(MEMORIA_SOURCE_DIR) / "assets/Datos/RewardList.json",
                               assets / "Datos/RewardList.json");
    world = std::make_unique<World>(Vec2{1080, 1920}, std::vector<std::filesystem::path>{assets});
    // The saved files must be in place before Load() below, or the preferences of the earlier run
    // would not be read.
    if (!dataFrom.empty()) std::filesystem::copy(dataFrom, world->folder / "data", std::filesystem::copy_options::recursive);
    engine().prefs().Load();
    InstallRecordingServices(engine());
    auto loc = std::make_shared<TableLocalization>();
    loc->AddLanguage({"es", "Español"}, R"({"Share.Text": "Juega a Memoria"})");
    loc->AddLanguage({"en", "English"}, R"({"Share.Text": "Play Memoria"})");
    loc->SetDefaultLanguage("es");
    loc->SetLanguage("es");
    ServicesOf(engine()).localization = loc;
    // These scenes hold nothing. A mode button is checked by the name of the active scene alone.
    for (const char* scene : {"M_Deck", "Menu_Niveles", "M_Deck_Multi", "Progresivo", "Vacia"})
      engine().scenes().Register(scene, {nullptr, {}});
    // The icon count is read when the scene loads and not here, so a test can still change it
    // after construction.
    engine().scenes().Register("Menu", {[this](Engine& e) { Build(e); }, {}});
  }

  Engine& engine() { return world->engine; }
  GlobalDataManager& datos() { return GlobalDataManager::Instance(engine()); }
  void Frames(int n) { world->run.Frames(n); }

  // The data manager and its records, in the empty scene, before any menu start.
  GlobalDataManager& Datos() {
    // Only the first call does the set-up; once a scene is active, later calls just return the
    // manager and leave the Firebase state alone.
    if (engine().scenes().activeSceneName().empty()) {
      engine().scenes().Open("Vacia");
      GlobalDataManager::Instance(engine());
      FirebaseManager::Instance(engine()).SetEstadoForTesting(enmEstadoFirebase::NoDisponible);
      Frames(1);
    }
    return datos();
  }
  // Each finished local game counts towards the thresholds of the popups and of the rate prompt.
  void PlayGames(int n) {
    for (int i = 0; i < n; ++i) Datos().FinNivelVsLocal(20001);
  }
  void SetSound(bool on) { Datos().SetGameSound(on); }

  // Opens "Menu" and lets its start run.
  void OpenMenu() {
    Datos();
    SceneParam::LoadScene(engine(), "Menu");
    // The load and the manager's start happen over frames, so the manager can only be looked up
    // after them.
    Frames(3);
    menu = engine().FindObjectOfType<MenuManager>();
    ASSERT_NE(menu, nullptr);
  }

  // Panels start hidden, so one that is showing was opened by the menu or by the test.
  static GameObject* Panel(Engine& e, Transform& parent, const std::string& name) {
    GameObject* o = e.CreateObject(name, &parent);
    o->AddComponent<RectTransform>();
    o->SetActive(false);
    return o;
  }

  void Build(Engine& e) {
    GameObject* canvas = e.CreateObject("MainCanvas");
    canvas->AddComponent<RectTransform>();
    Transform& root = canvas->transform();
    auto* m = e.CreateObject("MenuManager")->AddComponent<MenuManager>();
    m->menuSalir = Panel(e, root, "MenuSalir");
    GameObject* settings = Panel(e, root, "MenuConfiguracion");
    settings->AddComponent<SettingsManager>();
    m->menuConfiguracion = settings;
    GameObject* idioma = Panel(e, root, "PanelIdioma");
    m->PanelIdioma = idioma->AddComponent<UIIdioma>();
    GameObject* edad = Panel(e, root, "PanelEdad");
    m->PanelEdad = edad->AddComponent<FirstOpenMenu>();
    GameObject* rate = Panel(e, root, "PanelRate");
    auto* rateApp = rate->AddComponent<UIRateApp>();
    GameObject* dont = e.CreateObject("btnDontRate", &rate->transform());
    rateApp->btnDontRate = dont;
    m->PanelRateApp = rateApp;
    m->PopUpOnline = Panel(e, root, "PopUpOnline")->AddComponent<UIOnLineInvitation>();
    m->MoreGames = Panel(e, root, "MasJuegos")->AddComponent<MenuMoreGames>();
    m->PanelLogros = Panel(e, root, "Logros")->AddComponent<UILogros>();
    // Unlike the panels, this button starts visible, so finding it hidden proves that the menu hid
    // it.
    GameObject* mas = e.CreateObject("btnMasJuegos", &root);
    mas->AddComponent<RectTransform>();
    e.CreateObject("promIcon", &mas->transform())->AddComponent<Image>();
    m->botonMasJuegos = mas;
    GameObject* logros = e.CreateObject("btnLogros", &root);
    logros->AddComponent<RectTransform>();
    m->BotonLogros = logros->AddComponent<Button>();
    // With three icons the names are icon0, icon1 and icon2, which lets a test tell which one was
    // chosen.
    for (int i = 0; i < icons; ++i) m->pormIcons.push_back(std::make_shared<Sprite>(Sprite{"icon" + std::to_string(i)}));
    GameObject* noNet = Panel(e, root, "No_Internet_Master");
    m->PanelSinConexion = noNet->AddComponent<MenuNoInternet>();
  }

  // Takes a name or a path. An object inside a closed panel does not count as showing, and neither
  // does a name that is not found.
  bool Showing(const char* name) {
    GameObject* o = engine().Find(name);
    return o && o->activeInHierarchy();
  }
  // The cast is not checked, so it holds only while the recording analytics installed by the
  // constructor stay in place.
  RecordingAnalytics& analytics() { return *std::static_pointer_cast<RecordingAnalytics>(ServicesOf(engine()).analytics); }
  std::vector<std::string> Events() {
    std::vector<std::string> names;
    for (const auto& e : analytics().events) names.push_back(e.name);
    return names;
  }
  // Each comparison adds 1 for a match and 0 otherwise.
  int Count(const std::string& event) {
    int n = 0;
    for (const auto& e : analytics().events) n += e.name == event;
    return n;
  }
  // Analytics count as available from now on.
  void ServicesUp() {
    // Both the service status and the Firebase state are switched on, so that events are logged.
    ServicesOf(engine()).status->SetAvailable(true);
    FirebaseManager::Instance(engine()).SetEstadoForTesting(enmEstadoFirebase::Disponible);
  }
};

}  // namespace memoria::testing
