// Loading and saving the two files: what is logged, what is kept, what replaces what.
#include <gtest/gtest.h>

#include "HostileStreams.h"
#include "SampleRecords.h"
#include "TestFolder.h"
#include "data/RecordCodec.h"
#include "data/RecordFiles.h"
#include "engine/AtomicFile.h"

namespace memoria {
namespace {

class RecordFiles : public ::testing::Test {
 protected:
  CargaDatosContext Context() { return {logger_, nullptr}; }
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
  EXPECT_EQ(log_.Count(LogLevel::Warning) + log_.Count(LogLevel::Error), 0u);
}

class DamagedGameData : public RecordFiles, public ::testing::WithParamInterface<testing::HostileStream> {};

TEST_P(DamagedGameData, GivesANewRecordAndKeepsTheFileAside) {
  Put(game_, GetParam().bytes);
  const DatosAGuardar d = CargarDatosLocal(game_, Context());
  EXPECT_EQ(d, DatosAGuardar{});  // characters 1 and 5, layout 7
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Error de serialización: Se crean datos nuevos del JUEGO"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "gamedata.bin.bad"));
  EXPECT_FALSE(std::filesystem::exists(game_));
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.bad"), GetParam().bytes);

  // The next save cannot destroy what was set aside.
  ASSERT_TRUE(GuardarDatosLocal(game_, d, logger_));
  EXPECT_EQ(ReadWholeFile(folder_ / "gamedata.bin.bad"), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedGameData, ::testing::ValuesIn(testing::HostileStreams()),
                         testing::HostileStreamName);

TEST_F(RecordFiles, DamagedSettingsGiveDefaults) {
  for (const std::string& bytes : {std::string(), EncodeDatosConfig(DatosConfig{}).substr(0, 150),
                                   EncodeDatosAGuardar(DatosAGuardar{})}) {
    Put(settings_, bytes);
    EXPECT_EQ(CargarDatosConfig(settings_, logger_), DatosConfig{});
    EXPECT_EQ(ReadWholeFile(folder_ / "settings.bin.bad"), bytes);
  }
  EXPECT_EQ(log_.Count(LogLevel::Error), 3u);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "ERROR DE SERIALIZACIÓN DE DATOS: Se cargan valores default"));
}

TEST_F(RecordFiles, AFileThatCannotBeReadIsTreatedAsDamaged) {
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

TEST_F(RecordFiles, AnOversizedFileIsTreatedAsDamagedWithoutReadingIt) {
  Put(game_, EncodeDatosAGuardar(testing::ReferenceDatos()));
  std::filesystem::resize_file(game_, 17u << 20);  // a valid start, then a sparse tail
  EXPECT_EQ(CargarDatosLocal(game_, Context()), DatosAGuardar{});
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Se crean datos nuevos del JUEGO"));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "demasiado grande"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "gamedata.bin.bad"));
}

TEST_F(RecordFiles, WriteFailuresAreLoggedAndLeaveTheOldFile) {
  Put(game_, EncodeDatosAGuardar(testing::ReferenceDatos()));
  const auto missingFolder = folder_ / "no-such-folder";
  EXPECT_FALSE(GuardarDatosLocal(missingFolder / "gamedata.bin", DatosAGuardar{}, logger_));
  EXPECT_FALSE(GuardarDatosConfig(missingFolder / "settings.bin", DatosConfig{}, logger_));
  const auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_TRUE(lines[0].text.starts_with("Error saving game data: ")) << lines[0].text;
  EXPECT_GT(lines[0].text.size(), std::string_view("Error saving game data: ").size());
  EXPECT_TRUE(lines[1].text.starts_with("Error saving config data: ")) << lines[1].text;

  // A save over an existing file replaces it whole.
  ASSERT_TRUE(GuardarDatosLocal(game_, DatosAGuardar{}, logger_));
  EXPECT_EQ(ReadWholeFile(game_), EncodeDatosAGuardar(DatosAGuardar{}));
}

}  // namespace
}  // namespace memoria
