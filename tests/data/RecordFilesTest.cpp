// Loading and saving the two files: what is logged, what is kept, what replaces what.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "HostileStreams.h"
#include "SampleRecords.h"
#include "TestFolder.h"
#include "data/RecordCodec.h"
#include "data/RecordFiles.h"
#include "engine/AtomicFile.h"

namespace memoria {
namespace {

// Members are built in the order written here and destroyed in reverse, so folder_ has to stay
// above the two paths made from it, and logger_ above the capture that holds on to it. GoogleTest
// builds a new fixture for each test, which gives each one its own folder and an empty log.
class RecordFiles : public ::testing::Test {
 protected:
  CargaDatosContext Context() { return {logger_, nullptr}; }
  // ASSERT_EQ leaves only this helper when a write fails; the calling test carries on and fails at
  // its next check.
  void Put(const std::filesystem::path& path, const std::string& bytes) { ASSERT_EQ(WriteFileAtomically(path, bytes), ""); }

  std::filesystem::path folder_ = testing::MakeTestFolder();
  std::filesystem::path game_ = folder_ / "gamedata.bin";
  std::filesystem::path settings_ = folder_ / "settings.bin";
  Logger logger_;
  LogCapture log_{logger_};
};

TEST_F(RecordFiles, AbsentFilesGiveNewRecordsSilently) {
  EXPECT_EQ(CargarDatosLocal(game_, Context()), DatosAGuardar{});
  EXPECT_EQ(CargarDatosConfig(settings_, logger_), DatosConfig{});
  EXPECT_TRUE(log_.Lines().empty());
  // Loading must not create the files as a side effect, so both paths are looked at again after
  // the loads.
  EXPECT_FALSE(std::filesystem::exists(game_));  // nothing written until the first change
  EXPECT_FALSE(std::filesystem::exists(settings_));
}

TEST_F(RecordFiles, SavedRecordsLoadBack) {
  ASSERT_TRUE(GuardarDatosLocal(game_, testing::ReferenceDatos(), logger_));
  DatosConfig config;
  config.idioma = "en";
  config.sonido = false;
  ASSERT_TRUE(GuardarDatosConfig(settings_, config, logger_));

  EXPECT_EQ(CargarDatosLocal(game_, Context()), testing::ReferenceDatos());
  EXPECT_EQ(CargarDatosConfig(settings_, logger_), config);
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Se cargan los datos del JUEGO"));
  // Adding the two counts demands that both be zero: a clean round trip may log at Info but
  // nothing higher.
  EXPECT_EQ(log_.Count(LogLevel::Warning) + log_.Count(LogLevel::Error), 0u);
}

// Joins the fixture with a parameter, so each damaged stream runs as a separate test. The slashes
// GoogleTest puts into such names are turned into underscores by MakeTestFolder, which keeps each
// case to a single folder.
class DamagedGameData : public RecordFiles, public ::testing::WithParamInterface<testing::HostileStream> {};

TEST_P(DamagedGameData, GivesANewRecordAndKeepsTheFileAside) {
  Put(game_, GetParam().bytes);
  const DatosAGuardar d = CargarDatosLocal(game_, Context());
  EXPECT_EQ(d, DatosAGuardar{});  // characters 1 and 5, layout 7
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Error de serialización: Se crean datos nuevos del JUEGO"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "gamedata.bin.bad"));
  // The damaged file is moved, not copied: its old name is free, and its bytes turn up unchanged
  // under the .bad name.
  EXPECT_FALSE(std::filesystem::exists(game_));
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.bad"), GetParam().bytes);

  // The next save cannot destroy what was set aside.
  ASSERT_TRUE(GuardarDatosLocal(game_, d, logger_));
  // Saving uses the freed name, so the copy set aside must still hold the original bytes.
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.bad"), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedGameData, ::testing::ValuesIn(testing::HostileStreams()),
                         testing::HostileStreamName);

TEST_F(RecordFiles, DamagedSettingsGiveDefaults) {
  // The first free name is taken: plain .bad, then .2.bad, then .3.bad. No name contains another,
  // so a log line from an earlier round cannot satisfy the check of a later one.
  const char* asides[] = {"settings.bin.bad", "settings.bin.2.bad", "settings.bin.3.bad"};
  // Three kinds of damage: an empty file, a settings record cut off at 150 bytes, and a complete
  // stream that holds the other record type.
  const std::string damaged[] = {std::string(), EncodeDatosConfig(DatosConfig{}).substr(0, 150),
                                 EncodeDatosAGuardar(DatosAGuardar{})};
  for (int i = 0; i < 3; ++i) {
    // Each load moves the file away, so it has to be written again before the next round.
    Put(settings_, damaged[i]);
    EXPECT_EQ(CargarDatosConfig(settings_, logger_), DatosConfig{});
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, asides[i]));
  }
  // Each damaged file keeps its own copy: a later one never replaces an earlier one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadWholeFile(folder_ / asides[i]), damaged[i]) << asides[i];
  // One error for each of the three loads; the names of the files set aside are logged separately,
  // as warnings.
  EXPECT_EQ(log_.Count(LogLevel::Error), 3u);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "ERROR DE SERIALIZACIÓN DE DATOS: Se cargan valores default"));
}

TEST_F(RecordFiles, AFileThatCannotBeReadIsTreatedAsDamaged) {
  // A directory exists at the path, so this is not the silent case of an absent file, yet its
  // contents cannot be read as a file's.
  std::filesystem::create_directory(game_);
  std::filesystem::create_directory(settings_);
  EXPECT_EQ(CargarDatosLocal(game_, Context()), DatosAGuardar{});
  EXPECT_EQ(CargarDatosConfig(settings_, logger_), DatosConfig{});
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Se crean datos nuevos del JUEGO"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Se cargan valores default"));
  // Set aside, so saving works again.
  EXPECT_TRUE(GuardarDatosLocal(game_, DatosAGuardar{}, logger_));
  EXPECT_TRUE(GuardarDatosConfig(settings_, DatosConfig{}, logger_));
}

TEST_F(RecordFiles, ASecondDamagedGameFileKeepsTheFirstCopy) {
  Put(game_, "first damage");
  // The returned record is dropped on purpose; the load is called here for its effect of moving
  // the file to gamedata.bin.bad.
  CargarDatosLocal(game_, Context());
  // Occupies the next name in the series. The second damaged file must then skip to .3.bad, which
  // shows that the name is chosen by what is in the folder and not by counting earlier loads.
  Put(folder_ / "gamedata.bin.2.bad", "someone else's copy");
  Put(game_, "second damage");
  CargarDatosLocal(game_, Context());
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.bad"), "first damage");
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.2.bad"), "someone else's copy");
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.3.bad"), "second damage");
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "gamedata.bin.3.bad"));
}

// What stands in place of a saved file is refused unread: a pipe would block the load forever
// (no writer ever comes) and a link to an endless device would be read until memory runs out.
TEST_F(RecordFiles, OnlyRegularFilesAreRead) {
  // Each case puts one kind of non-regular file at the given path. The makers are std::function
  // because one of them captures the fixture to reach folder_.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"endless device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"link to a pipe",
       [this](const std::filesystem::path& p) {
         // The pipe is named after the link, so the two record files do not share one, and it sits
         // in the test folder, where the sweep after each round removes it.
         const auto target = folder_ / (p.filename().string() + ".fifo");
         ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
         std::filesystem::create_symlink(target, p);
       }},
  };
  for (const Case& c : cases) {
    // Both loaders meet each obstacle, which makes six loads: three cases for each of two paths.
    for (const auto& path : {game_, settings_}) {
      c.make(path);
      // The load runs on its own thread so that a blocked one can be noticed after ten seconds
      // instead of hanging the whole test run.
      auto load = std::async(std::launch::async, [&] {
        // Either branch reduces to one bool, whether the loader gave a new record, so both record
        // types fit the same future.
        return path == game_ ? CargarDatosLocal(game_, Context()) == DatosAGuardar{}
                             : CargarDatosConfig(settings_, logger_) == DatosConfig{};
      });
      // Reporting the failure is not enough: get(), and the destructor of a future from
      // std::async, both wait for the thread, so a blocked reader has to be let go first.
      if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << c.name << ": the load of " << path.filename() << " blocked";
        // Release the reader so the test can end.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // Opening a pipe for writing with O_NONBLOCK fails at once when nobody is reading, so fd
        // may be -1. Otherwise the open and close give the waiting reader an end of file.
        if (fd >= 0) ::close(fd);
      }
      // get() waits until the load has finished, so the checks and the clean-up below do not race
      // with it.
      EXPECT_TRUE(load.get()) << c.name << ": a new record";
      // symlink_status looks at the link itself. A plain exists(path) would follow it and could
      // call a dangling link absent.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.name << ": set aside";
      // Empties the folder for the next round, since mkfifo and create_symlink fail on a name
      // already taken. Removing a link leaves its target alone, so /dev/zero is not touched.
      for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(entry.path());
    }
    EXPECT_TRUE(log_.Contains(LogLevel::Info, "no es un archivo normal")) << c.name;
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Se crean datos nuevos del JUEGO")) << c.name;
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "Se cargan valores default")) << c.name;
  }
}

TEST_F(RecordFiles, AnOversizedFileIsTreatedAsDamagedWithoutReadingIt) {
  Put(game_, EncodeDatosAGuardar(testing::ReferenceDatos()));
  // 17u << 20 is 17 * 1,048,576 = 17,825,792 bytes. The record at the start is complete, so it is
  // the size, not the opening bytes, that has to get the file refused.
  std::filesystem::resize_file(game_, 17u << 20);  // a valid start, then a sparse tail
  EXPECT_EQ(CargarDatosLocal(game_, Context()), DatosAGuardar{});
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Se crean datos nuevos del JUEGO"));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "demasiado grande"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "gamedata.bin.bad"));
}

TEST_F(RecordFiles, WriteFailuresAreLoggedAndLeaveTheOldFile) {
  Put(game_, EncodeDatosAGuardar(testing::ReferenceDatos()));
  // This folder is not created, so both saves below must fail and report it by returning false.
  const auto missingFolder = folder_ / "no-such-folder";
  EXPECT_FALSE(GuardarDatosLocal(missingFolder / "gamedata.bin", DatosAGuardar{}, logger_));
  EXPECT_FALSE(GuardarDatosConfig(missingFolder / "settings.bin", DatosConfig{}, logger_));
  const auto lines = log_.Lines();
  // One line for each failed save, in call order: lines[0] belongs to the game data and lines[1]
  // to the settings. ASSERT stops the test before a missing line is indexed.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_TRUE(lines[0].text.starts_with("Error saving game data: ")) << lines[0].text;
  // The text must be longer than its fixed prefix, so some reason for the failure follows it.
  EXPECT_GT(lines[0].text.size(), std::string_view("Error saving game data: ").size());
  EXPECT_TRUE(lines[1].text.starts_with("Error saving config data: ")) << lines[1].text;

  // A save over an existing file replaces it whole.
  ASSERT_TRUE(GuardarDatosLocal(game_, DatosAGuardar{}, logger_));
  // Compares the whole file, so any bytes left over from the reference record would show up as a
  // difference.
  EXPECT_EQ(ReadWholeFile(game_), EncodeDatosAGuardar(DatosAGuardar{}));
}

}  // namespace
}  // namespace memoria
