// Startup loading on two background threads, published through one release/acquire flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SampleRecords.h"
#include "TestFolder.h"
#include "data/DataLoader.h"
#include "data/RecordCodec.h"
#include "engine/AtomicFile.h"

namespace memoria {
namespace {

// Fixture that writes real record files into a test folder before each test, so the loads go
// through actual disk reads and decoding.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    DatosAGuardar old = testing::ReferenceDatos();
    // An old version number makes the load migrate the record: the first test writes 1 here and
    // expects 7 back.
    old.VERSION = 1;
    ASSERT_EQ(WriteFileAtomically(game_, EncodeDatosAGuardar(old)), "");
    DatosConfig config;
    config.idioma = "fr";
    ASSERT_EQ(WriteFileAtomically(settings_, EncodeDatosConfig(config)), "");
  }

  static void WaitReady(const DataLoader& loader) {
    // The deadline turns a load that never finishes into a failure. The assertion below leaves
    // only this helper, so the calling test still runs on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!loader.Ready() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(loader.Ready());
  }

  // Members initialise in declaration order: both paths need folder_, and log_ needs logger_.
  std::filesystem::path folder_ = testing::MakeTestFolder();
  std::filesystem::path game_ = folder_ / "gamedata.bin";
  std::filesystem::path settings_ = folder_ / "settings.bin";
  Logger logger_;
  LogCapture log_{logger_};
};

TEST_F(Loader, BackgroundLoadGivesWhatALoadNowGives) {
  // Atomic because the callback runs on a loading thread. It is captured by reference, so it is
  // declared before the loader and outlives it.
  std::atomic<int> askedOnMainThread{0};
  const auto mainThread = std::this_thread::get_id();
  CargaDatosContext context{logger_, [&]() -> std::optional<std::int32_t> {
                              if (std::this_thread::get_id() == mainThread) ++askedOnMainThread;
                              return 11;
                            }};
  DataLoader loader;
  EXPECT_FALSE(loader.Ready());
  loader.StartAsync(settings_, game_, context);
  EXPECT_TRUE(loader.Started());
  WaitReady(loader);
  const DataLoader::Results async = loader.TakeResults();
  // Checked before LoadNow, which is called from this thread and could add to the count.
  EXPECT_EQ(askedOnMainThread.load(), 0);

  EXPECT_EQ(async.config.idioma, "fr");
  EXPECT_EQ(async.datos.partidasHastaRate, 11);
  EXPECT_EQ(async.datos.VERSION, 7);
  // The migration wrote the file back on the loading thread; loading now reads it as it is.
  const DataLoader::Results now = DataLoader::LoadNow(settings_, game_, context);
  EXPECT_EQ(now.datos, async.datos);
  EXPECT_EQ(now.config, async.config);
}

TEST_F(Loader, MissingFilesGiveNewRecords) {
  DataLoader loader;
  loader.StartAsync(folder_ / "none.bin", folder_ / "nada.bin", {logger_, nullptr});
  WaitReady(loader);
  const auto results = loader.TakeResults();
  EXPECT_EQ(results.datos, DatosAGuardar{});
  EXPECT_EQ(results.config, DatosConfig{});
}

TEST_F(Loader, StartsOnceAndHandsResultsOutOnce) {
  DataLoader loader;
  EXPECT_THROW(loader.TakeResults(), std::logic_error);
  loader.StartAsync(settings_, game_, {logger_, nullptr});
  // These paths hold no files, so reading "fr" below shows that the first call's paths were the
  // ones loaded.
  loader.StartAsync(folder_ / "other.bin", folder_ / "other2.bin", {logger_, nullptr});
  WaitReady(loader);
  EXPECT_EQ(loader.TakeResults().config.idioma, "fr");
  EXPECT_THROW(loader.TakeResults(), std::logic_error);
}

TEST_F(Loader, DestroyingBeforeTheLoadsEndWaitsForThem) {
  // Nothing waits for Ready, so the destructor at the end of each pass can meet loads still
  // running; repeating varies the timing.
  for (int i = 0; i < 20; ++i) {
    DataLoader loader;
    loader.StartAsync(settings_, game_, {logger_, nullptr});
  }
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace memoria
