// Every file the game reads from its data folder, each damaged or made hostile in every way a
// disk or a player can: the game still starts and reaches its menu, and each case gives its
// documented result (README "Damaged and hostile files"): a file that cannot be the file it
// should be is set aside as "<name>.bad" and started afresh; a link that leads nowhere counts as
// absent; the player hears of it (the save notice) when it held their own progress, settings
// or trophies; and the next save writes a plain, whole file in its place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "app/EmbeddedServices.h"
#include "data/GlobalDataManager.h"
#include "data/RecordCodec.h"
#include "engine/AtomicFile.h"
#include "platform/services/Services.h"
#include "scenes/Scenes.h"
#include "stats/Statistics.h"
#include "support/SdlSupport.h"
#include "support/World.h"

namespace memoria {
namespace {

namespace fs = std::filesystem;

enum class Damage { Empty, Garbage, Huge, Directory, DanglingLink, LinkToDevice, WrongTypes };
const char* Name(Damage d) {
  switch (d) {
    case Damage::Empty: return "Empty";
    case Damage::Garbage: return "Garbage";
    case Damage::Huge: return "Huge";
    case Damage::Directory: return "Directory";
    case Damage::DanglingLink: return "DanglingLink";
    case Damage::LinkToDevice: return "LinkToDevice";
    case Damage::WrongTypes: return "WrongTypes";
  }
  return "?";
}

struct File {
  const char* name;
  bool players;            // the player's own progress, settings or trophies: they are told
  std::string wrongTypes;  // well-formed, of the wrong kind or with members of the wrong type
};

const std::vector<File>& Files() {
  static const std::vector<File> files = {
      {"prefs.json", true, R"({"hints": {"t": "i", "v": "many"}})"},
      {"gamedata.bin", true, EncodeDatosConfig(DatosConfig{})},  // a settings record
      {"settings.bin", true, EncodeDatosAGuardar(DatosAGuardar{})},
      {"statistics.json", true, R"({"modes": [1, 2, 3]})"},
      {"achievements.json", true, R"({"achievements": [true, 3]})"},
      {"identity.json", false, R"({"uid": 42})"},
      {"remote_config.json", false, R"([{"hint_reward": 5}])"},
  };
  return files;
}

struct Case {
  std::size_t file;
  Damage damage;
};

// What the documented result says of one case.
struct Expected {
  bool setAside;
  bool told;
};
Expected ExpectedOf(const File& file, Damage damage) {
  // A link to nothing is an absent file, except for the statistics, which look at the link
  // itself and set it aside.
  const bool aside = damage != Damage::DanglingLink || std::string(file.name) == "statistics.json";
  return {aside, aside && file.players};
}

void Damage_(const fs::path& file, Damage damage, const File& info) {
  switch (damage) {
    case Damage::Empty: std::ofstream(file, std::ios::binary).flush(); break;
    case Damage::Garbage: {
      std::string bytes;
      for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 151 + 7) & 0xFF);
      std::ofstream(file, std::ios::binary) << bytes;
      break;
    }
    case Damage::Huge:  // sparse: costs no disk, yet bigger than any file the game reads whole
      std::ofstream(file, std::ios::binary).flush();
      fs::resize_file(file, 80u << 20);
      break;
    case Damage::Directory:
      fs::create_directories(file / "inside");
      std::ofstream(file / "inside" / "x") << "x";
      break;
    case Damage::DanglingLink: fs::create_symlink(file.parent_path() / "nowhere", file); break;
    case Damage::LinkToDevice: fs::create_symlink("/dev/zero", file); break;
    case Damage::WrongTypes: std::ofstream(file, std::ios::binary) << info.wrongTypes; break;
  }
}

struct DataFolderMatrixTest : ::testing::TestWithParam<Case> {};

TEST_P(DataFolderMatrixTest, StartsAndGivesItsDocumentedResult) {
  const File& info = Files()[GetParam().file];
  const Damage damage = GetParam().damage;
  const Expected expected = ExpectedOf(info, damage);

  testing::World world({1080, 1920}, {testing::AssetsDir()});
  const fs::path data = world.engine.dataFolder();
  const fs::path file = data / info.name;
  Damage_(file, damage, info);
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
  stats::Statistics::Instance(world.engine).record();  // read on first use

  std::error_code ec;
  fs::path aside = file;
  aside += ".bad";
  EXPECT_EQ(fs::exists(fs::symlink_status(aside, ec)), expected.setAside) << "set aside as " << aside;
  EXPECT_EQ(world.engine.saveFaults().count(SaveFaults::Kind::SetAside) > 0, expected.told) << "the player is told";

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
  if (info.name != std::string("identity.json") && info.name != std::string("remote_config.json")) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file, ec))) << file << " is a plain file again";
    const auto bytes = ReadWholeFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->size(), 0u);
    EXPECT_LT(bytes->size(), 1u << 20);
  }
  // The identity and the remote values are written by the start itself.
  if (info.name == std::string("identity.json") && damage != Damage::WrongTypes) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file, ec))) << "a new identity was kept";
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (std::size_t f = 0; f < Files().size(); ++f)
    for (Damage d : {Damage::Empty, Damage::Garbage, Damage::Huge, Damage::Directory, Damage::DanglingLink,
                     Damage::LinkToDevice, Damage::WrongTypes})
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
