// A process killed at any moment while saving leaves a file that decodes and holds at least
// the last save it had completed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "SampleRecords.h"
#include "TestFolder.h"
#include "data/RecordCodec.h"
#include "data/RecordFiles.h"
#include "engine/AtomicFile.h"

namespace memoria {
namespace {

// Saves with an increasing cantJugadasTot forever, reporting each completed save on `report`.
[[noreturn]] void SaveForever(const std::filesystem::path& path, DatosAGuardar datos, int report) {
  Logger quiet;
  quiet.SetSink(nullptr);
  for (;;) {
    ++datos.cantJugadasTot;
    if (GuardarDatosLocal(path, datos, quiet)) {
      const std::int32_t done = datos.cantJugadasTot;
      if (::write(report, &done, sizeof done) != sizeof done) ::_exit(3);
    }
  }
}

TEST(CrashSafety, KilledWhileSavingNeverLosesACompletedSave) {
  const auto path = testing::MakeTestFolder() / "gamedata.bin";
  DatosAGuardar datos = testing::BusyDatos();
  for (int code = 100; code < 400; ++code) datos.datosNiveles[code].cantJugadasHistoricas = code;
  datos.cantJugadasTot = 0;
  Logger logger;
  ASSERT_TRUE(GuardarDatosLocal(path, datos, logger));

  std::mt19937 rng(20240517);
  int roundsWithProgress = 0;
  for (int round = 0; round < 200; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      SaveForever(path, datos, fds[1]);
    }
    ::close(fds[1]);
    // Half the rounds kill at once (often before any save ends), half once a save has ended, so
    // the kills land at every point of a save.
    std::int32_t first = 0;
    if (round % 2 == 1 && ::read(fds[0], &first, sizeof first) != sizeof first) first = 0;
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own in round " << round;

    std::int32_t lastReported = first > 0 ? first : datos.cantJugadasTot;
    std::int32_t n;
    while (::read(fds[0], &n, sizeof n) == sizeof n) lastReported = n;
    ::close(fds[0]);

    const auto bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes) << "round " << round;
    auto loaded = DecodeDatosAGuardar(*bytes);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error;
    const std::int32_t inFile = loaded.record->cantJugadasTot;
    ASSERT_GE(inFile, lastReported) << "round " << round;
    ASSERT_LE(inFile, lastReported + 1) << "round " << round;  // at most the save in flight
    loaded.record->cantJugadasTot = datos.cantJugadasTot;
    ASSERT_EQ(*loaded.record, datos) << "round " << round;  // nothing else changed or got mixed

    if (lastReported > datos.cantJugadasTot) ++roundsWithProgress;
    datos.cantJugadasTot = inFile;
  }
  // The kills must have landed both between and during saves for this to mean anything.
  EXPECT_GT(roundsWithProgress, 20);
}

}  // namespace
}  // namespace memoria
