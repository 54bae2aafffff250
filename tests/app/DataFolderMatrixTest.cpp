// Every file the game reads from its data folder, each damaged or made hostile in every way a
// disk or a player can, while the other six hold good content: the game still starts and
// reaches its menu, and each case gives its documented result (README "Damaged and hostile
// files"): a file that is there but cannot be the file it should be (unreadable to this user, a
// folder, a device, garbled, well-formed content of another file or with members of the wrong
// type) is set aside as "<name>.bad" and started afresh; a link that leads nowhere (to nothing,
// or round in a loop) counts as absent; the player hears of it (the data notice) when it held
// their own progress, settings, trophies or identity; no other file changes; and the next save
// writes a plain, whole file in its place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/EmbeddedServices.h"
#include "data/GlobalDataManager.h"
#include "data/HostileStreams.h"
#include "data/RecordCodec.h"
#include "engine/AtomicFile.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "stats/Statistics.h"
#include "stats/StatsRecord.h"
#include "support/SdlSupport.h"
#include "support/UnreadableFile.h"
#include "support/World.h"

namespace memoria {
namespace {

namespace fs = std::filesystem;

enum class Damage {
  Empty, Garbage, Huge, Directory, DanglingLink, LinkLoop, LinkToDevice, WrongKind, WrongTypes, Unreadable
};
const char* Name(Damage d) {
  switch (d) {
    case Damage::Empty: return "Empty";
    case Damage::Garbage: return "Garbage";
    case Damage::Huge: return "Huge";
    case Damage::Directory: return "Directory";
    case Damage::DanglingLink: return "DanglingLink";
    case Damage::LinkLoop: return "LinkLoop";
    case Damage::LinkToDevice: return "LinkToDevice";
    case Damage::WrongKind: return "WrongKind";
    case Damage::WrongTypes: return "WrongTypes";
    case Damage::Unreadable: return "Unreadable";
  }
  return "?";
}

std::string GoodStatistics() {
  stats::Record r;
  stats::AddQuick(r, "4x4", true, 41, 520, 3);
  return stats::Encode(r);
}

struct File {
  const char* name;
  bool players;            // the player's own progress, settings, trophies or identity: they are told
  std::string good;        // what it holds in the folder the other rows start from
  std::string wrongKind;   // well-formed, another file's content
  std::string wrongTypes;  // well-formed, the right file with a member of the wrong type in an entry
  bool rewrittenAtStart;   // the start itself saves it (so its bytes may change)
};

const std::vector<File>& Files() {
  static const std::vector<File> files = [] {
    DatosAGuardar progress;
    progress.cantJugadasTot = 12;
    // A returning player's: a language chosen and the first start behind them.
    DatosConfig settings;
    settings.sonido = false;
    settings.idioma = "en";
    settings.primeraCorrida = false;
    // A settings record whose first member is a whole number instead of a flag.
    const std::string settingsWrongTypes = testing::StreamBytes()
                                               .Header()
                                               .Library(2, testing::kLib)
                                               .U8(5).I32(1).Str("DatosConfig").I32(1).Str("sonido").U8(0)
                                               .U8(8).I32(2).I32(7)
                                               .End()
                                               .Bytes();
    return std::vector<File>{
        {"prefs.json", true, R"({"matrix": {"t": "i", "v": 7}})", R"({"achievements": {}})",
         R"({"hints": {"t": "i", "v": "many"}})", true},
        {"gamedata.bin", true, EncodeDatosAGuardar(progress), EncodeDatosConfig(DatosConfig{}),
         testing::RootWithOneMember("VERSION", 0).U8(9).I32(2).U64(7).End().Bytes(), true},
        {"settings.bin", true, EncodeDatosConfig(settings), EncodeDatosAGuardar(DatosAGuardar{}), settingsWrongTypes, false},
        {"statistics.json", true, GoodStatistics(), R"({"achievements": {"x": {"percent": 100}}})",
         R"({"version": 1, "modes": {"quick": {"played": "many"}}})", false},
        {"achievements.json", true,
         R"({"achievements": {"matrix": {"percent": 100.0, "steps": 0, "revealed": true, "unlocked": true, "unlockedOn": "2026-12-23"}}})",
         R"({"uid": "MatrixPlayer"})", R"({"achievements": {"x": {"percent": "half"}}})", false},
        {"identity.json", true, R"({"uid": "MatrixPlayer0000000000000000"})", GoodStatistics(), R"({"uid": 42})", false},
        {"remote_config.json", false, R"({"hint_reward": 5})", R"({"achievements": {"x": {"percent": 100}}})",
         R"({"hint_reward": [5]})", true},
    };
  }();
  return files;
}

struct Case {
  std::size_t file;
  Damage damage;
};

// A link that leads nowhere is an absent file; anything else in the file's place is set aside,
// and the player is told when the file was theirs.
struct Expected {
  bool setAside;
  bool told;
};
Expected ExpectedOf(const File& file, Damage damage) {
  const bool aside = damage != Damage::DanglingLink && damage != Damage::LinkLoop;
  return {aside, aside && file.players};
}

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

void Damage_(const fs::path& file, Damage damage, const File& info) {
  fs::remove(file);
  switch (damage) {
    case Damage::Empty: Write(file, ""); break;
    case Damage::Garbage: {
      std::string bytes;
      for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 151 + 7) & 0xFF);
      Write(file, bytes);
      break;
    }
    case Damage::Huge:  // sparse: costs no disk, yet bigger than any file the game reads whole
      Write(file, "");
      fs::resize_file(file, 80u << 20);
      break;
    case Damage::Directory:
      fs::create_directories(file / "inside");
      Write(file / "inside" / "x", "x");
      break;
    case Damage::DanglingLink: fs::create_symlink(file.parent_path() / "nowhere", file); break;
    case Damage::LinkLoop: fs::create_symlink(file.filename(), file); break;
    case Damage::LinkToDevice: fs::create_symlink("/dev/zero", file); break;
    case Damage::WrongKind: Write(file, info.wrongKind); break;
    case Damage::WrongTypes: Write(file, info.wrongTypes); break;
    case Damage::Unreadable: Write(file, info.good); break;  // made unreadable by the test
  }
}

std::set<std::string> BadCopies(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.ends_with(".bad")) out.insert(name);
  }
  return out;
}

struct DataFolderMatrixTest : ::testing::TestWithParam<Case> {};

TEST_P(DataFolderMatrixTest, StartsAndGivesItsDocumentedResult) {
  const File& info = Files()[GetParam().file];
  const Damage damage = GetParam().damage;
  const Expected expected = ExpectedOf(info, damage);

  testing::World world({1080, 1920}, {testing::AssetsDir()});
  const fs::path data = world.engine.dataFolder();
  const fs::path file = data / info.name;
  for (const File& other : Files()) Write(data / other.name, other.good);
  Damage_(file, damage, info);
  // What a save killed half way leaves beside every file: a writer that has ended.
  const pid_t writer = ::fork();
  if (writer == 0) ::_exit(0);
  ::waitpid(writer, nullptr, 0);
  std::vector<fs::path> leftovers;
  for (const File& other : Files()) {
    leftovers.push_back(data / ("." + std::string(other.name) + ".tmp-" + std::to_string(writer) + "-5e5e"));
    Write(leftovers.back(), "half a sa");
  }
  std::optional<testing::UnreadableFile> unreadable;
  if (damage == Damage::Unreadable) {
    unreadable.emplace(file);
    if (!unreadable->ok()) GTEST_SKIP() << "cannot make a file unreadable here: " << unreadable->why();
  }
  // The preferences were read when the engine was made: read them again over the damage.
  world.engine.prefs().Load();

  InstallEmbeddedServices(world.engine);
  scenes::RegisterAll(world.engine);
  world.run.SetDt(1.0 / 30.0);
  world.engine.scenes().Open("Splash");
  // The saved data load on their own threads: give them real time as well as frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (world.engine.scenes().activeSceneName() != "Menu" && std::chrono::steady_clock::now() < deadline) {
    world.run.Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(world.engine.scenes().activeSceneName(), "Menu") << "the game starts whatever the file holds";
  world.run.Frames(5);
  for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << "removed at start: " << leftover;

  std::error_code ec;
  fs::path aside = file;
  aside += ".bad";
  EXPECT_EQ(fs::exists(fs::symlink_status(aside, ec)), expected.setAside) << "set aside as " << aside;
  const std::set<std::string> bad = BadCopies(data);
  EXPECT_EQ(bad, expected.setAside ? std::set<std::string>{aside.filename().string()} : std::set<std::string>{})
      << "no other file set aside";
  EXPECT_EQ(world.engine.saveFaults().count(SaveFaults::Kind::SetAside) > 0, expected.told) << "the player is told";
  if (expected.told) {
    // On the menu, not only on the splash that gave way to it.
    bool shown = false;
    for (int i = 0; i < 10 && !shown; ++i, world.run.Frame()) {
      GameObject* notice = world.engine.Find("AvisoDatosCanvas/AvisoDatos");
      shown = notice && notice->activeInHierarchy();
    }
    EXPECT_TRUE(shown) << "the notice shows on the menu";
  }
  // The other six files as they were: read, not replaced.
  for (const File& other : Files()) {
    if (&other == &info) continue;
    const fs::path path = data / other.name;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path, ec))) << path;
    const auto bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes) << path;
    if (!other.rewrittenAtStart) {
      EXPECT_TRUE(*bytes == other.good) << other.name << " changed";
    } else if (other.name == std::string("prefs.json")) {
      const auto doc = nlohmann::json::parse(*bytes, nullptr, false);
      EXPECT_TRUE(doc.is_object() && doc.contains("matrix") && doc["matrix"].value("v", 0) == 7) << "its values kept: " << *bytes;
    } else if (other.name == std::string("gamedata.bin")) {
      // The start refreshes a remote value in it; the progress is what was saved.
      const auto progress = DecodeDatosAGuardar(*bytes);
      ASSERT_TRUE(progress.record) << progress.error;
      EXPECT_EQ(progress.record->cantJugadasTot, 12) << "the progress kept";
    }
  }
  if (info.name == std::string("identity.json")) {
    const auto id = ReadWholeFile(file);
    if (!expected.setAside) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(aside, ec)));
    }
    ASSERT_TRUE(id) << "a new identity was kept";
    EXPECT_NE(*id, info.good);
  }

  // Every kind of save, once: each writes a plain, whole file where the damage was.
  auto& manager = GlobalDataManager::Instance(world.engine);
  manager.FinNivel(1, 500, 2, 4, 20);
  manager.GuardarDatosConfig();
  world.engine.prefs().SetInt("matrix", 1);
  world.engine.prefs().Save();
  stats::Statistics::Instance(world.engine).AddQuick("2x2", true, 20, 500, 1);
  auto& services = ServicesOf(world.engine);
  services.gameServices->SignIn(SignInMode::Silent, {});
  services.gameServices->ReportProgress("matrix", 100, {});
  world.run.Frames(5);
  EXPECT_EQ(world.engine.saveFaults().count(SaveFaults::Kind::SaveFailed), 0) << "nothing left in the way of a save";
  if (info.name != std::string("remote_config.json")) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file, ec))) << file << " is a plain file again";
    const auto bytes = ReadWholeFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->size(), 0u);
    EXPECT_LT(bytes->size(), 1u << 20);
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (std::size_t f = 0; f < Files().size(); ++f)
    for (Damage d : {Damage::Empty, Damage::Garbage, Damage::Huge, Damage::Directory, Damage::DanglingLink, Damage::LinkLoop,
                     Damage::LinkToDevice, Damage::WrongKind, Damage::WrongTypes, Damage::Unreadable})
      cases.push_back({f, d});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DataFolderMatrixTest, ::testing::ValuesIn(AllCases()), [](const auto& test) {
  std::string name = Files()[test.param.file].name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name + "_" + Name(test.param.damage);
});

}  // namespace
}  // namespace memoria
